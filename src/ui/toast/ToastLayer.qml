import QtQuick
import Plimo.Ui

// Draws the routed content and, above it and above dialogs, the process's current toast. The
// toast's layer in the window's overlay is made with the first toast, so a start without toasts
// loads no controls.
Item {
    id: root

    property real sidebarWidth: 180
    default property alias content: contentHolder.data

    Item {
        id: contentHolder

        anchors.fill: parent
    }

    Loader {
        id: overlay
    }

    function follow() {
        if (ToastController.visible && overlay.status === Loader.Null)
            overlay.setSource("ToastOverlay.qml")
    }

    Binding {
        target: overlay.item
        when: overlay.item !== null
        property: "sidebarWidth"
        value: root.sidebarWidth
    }

    Component.onCompleted: follow()

    Connections {
        target: ToastController

        function onChanged() {
            root.follow()
        }
    }
}
