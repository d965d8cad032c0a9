import QtQuick
import Plimo.Send

// Application-wide: shows the text another device sent, over whatever page is open. A new
// text (another timestamp) builds a fresh dialog. The dialog's view loads with the first text.
Item {
    id: root

    // The application's ClipboardReceiveLayerController; without one the layer shows nothing.
    required property ClipboardReceiveLayerController controller

    Loader {
        id: dialog

        objectName: "clipboardDialogLoader"
        anchors.fill: parent
        active: false

        Connections {
            target: dialog.item
            ignoreUnknownSignals: true

            function onDismissRequested() {
                root.controller.dismiss()
            }
            function onCopyRequested() {
                root.controller.copyAndDismiss()
            }
        }
    }

    function follow() {
        dialog.active = false
        const layer = root.controller
        if (layer && layer.shown)
            dialog.setSource("ClipboardReceiveDialog.qml",
                             {senderName: layer.senderName, text: layer.text})
        dialog.active = layer !== null && layer.shown
    }

    Connections {
        target: root.controller

        function onPayloadChanged() {
            root.follow()
        }
    }

    Component.onCompleted: follow()
}
