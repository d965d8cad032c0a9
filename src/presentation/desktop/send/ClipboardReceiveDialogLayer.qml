import QtQuick
import Plimo.Common.Clipboard

// Application-wide: shows the text another device sent, over whatever page is open. A new
// text (another timestamp) builds a fresh dialog. The dialog's view loads with the first text.
Item {
    id: root

    property alias controller: layer

    ClipboardReceiveLayerController {
        id: layer
    }

    Loader {
        id: dialog

        objectName: "clipboardDialogLoader"
        anchors.fill: parent
        active: false

        Connections {
            target: dialog.item
            ignoreUnknownSignals: true

            function onDismissRequested() {
                layer.dismiss()
            }
            function onCopyRequested() {
                layer.copyAndDismiss()
            }
        }
    }

    function follow() {
        dialog.active = false
        if (layer.shown)
            dialog.setSource("ClipboardReceiveDialog.qml",
                             {senderName: layer.senderName, text: layer.text})
        dialog.active = layer.shown
    }

    Connections {
        target: layer

        function onPayloadChanged() {
            root.follow()
        }
    }

    Component.onCompleted: follow()
}
