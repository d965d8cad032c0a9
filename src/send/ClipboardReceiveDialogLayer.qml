import QtQuick
import Plimo.Send

// Application-wide: shows the text another device sent, over whatever page is open. A new
// text (another timestamp) builds a fresh dialog. The dialog's view loads with the first text.
// When the dialog closes, the keyboard focus goes back where it was when it opened.
Item {
    id: root

    // The application's ClipboardReceiveLayerController; without one the layer shows nothing.
    required property ClipboardReceiveLayerController controller
    // Where the focus was when the dialog opened; null once that control is gone.
    property Item focusBefore: null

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
        const wasShown = dialog.active
        const layer = root.controller
        const shown = layer !== null && layer.shown
        if (shown && !wasShown) {
            const current = root.Window.activeFocusItem
            root.focusBefore = current !== root.Window.contentItem ? current : null
        }
        dialog.active = false
        if (shown)
            dialog.setSource("ClipboardReceiveDialog.qml",
                             {senderName: layer.senderName, text: layer.text})
        dialog.active = shown
        if (wasShown && !shown) {
            const back = root.focusBefore
            root.focusBefore = null
            if (back && back.visible && back.enabled)
                back.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    Connections {
        target: root.controller

        function onPayloadChanged() {
            root.follow()
        }
    }

    Component.onCompleted: follow()
}
