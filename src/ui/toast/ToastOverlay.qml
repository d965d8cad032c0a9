import QtQuick
import QtQuick.Controls
import Plimo.Ui

// The toast card in the window's overlay, above every page and every dialog. A new toast slides
// in from half its height below while fading in (250 ms); a hidden one runs that in reverse
// (200 ms).
Item {
    id: root

    // The width of the sidebar the toast band keeps clear of.
    property real sidebarWidth: 180
    property int shownGeneration: -1

    DesktopToastLayout {
        parent: (root.Overlay.overlay as Item) ?? root
        anchors.fill: parent
        z: 1000000
        sidebarWidth: root.sidebarWidth

        Item {
            id: slot

            width: parent.width
            height: card.height

            ToastContent {
                id: card

                objectName: "toastCard"
                anchors.horizontalCenter: parent.horizontalCenter
                maximumWidth: slot.width
                message: ToastController.message
                kind: ToastController.kind || "info"
                visible: opacity > 0
                opacity: 0
                transform: Translate { id: shift; y: card.height / 2 }

                states: State {
                    name: "shown"
                    PropertyChanges { target: card; opacity: 1 }
                    PropertyChanges { target: shift; y: 0 }
                }

                transitions: [
                    Transition {
                        to: "shown"
                        NumberAnimation { target: card; property: "opacity"; duration: 250; easing.type: Easing.OutQuad }
                        NumberAnimation { target: shift; property: "y"; duration: 250; easing.type: Easing.OutCubic }
                    },
                    Transition {
                        from: "shown"
                        NumberAnimation { target: card; property: "opacity"; duration: 200; easing.type: Easing.InQuad }
                        NumberAnimation { target: shift; property: "y"; duration: 200; easing.type: Easing.InCubic }
                    }
                ]
            }
        }
    }

    function follow() {
        if (!ToastController.visible) {
            card.state = ""
            return
        }
        // A different toast replaces the one on screen at once and makes its own entrance; the
        // same toast again only stays longer.
        if (ToastController.generation !== shownGeneration) {
            shownGeneration = ToastController.generation
            card.state = ""
            card.opacity = 0
            shift.y = card.height / 2
        }
        card.state = "shown"
    }

    Component.onCompleted: follow()

    Connections {
        target: ToastController

        function onChanged() {
            root.follow()
        }
    }
}
