import QtQuick
import QtQuick.Controls
import Plimo.Theme
import Plimo.Ui

// The confirmation of a destructive action. finished(true) only for the confirm button; cancel,
// a tap outside and Escape give finished(false). Open with ask(title, message, cancel, confirm).
// A dialog to assistive technology, named by its title; the keyboard stays in it while it is open.
Dialog {
    id: root

    property string message
    property string cancelLabel
    property string confirmLabel
    property bool answered: false
    signal finished(bool confirmed)

    function ask(title, message, cancelLabel, confirmLabel) {
        root.title = title
        root.message = message
        root.cancelLabel = cancelLabel
        root.confirmLabel = confirmLabel
        answered = false
        open()
    }

    function answer(confirmed) {
        if (answered)
            return
        answered = true
        finished(confirmed)
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 440) - 2 * Theme.spacings.space20)
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: answer(false)
    // The title is shown in the body; the dialog's own header and buttons are not used.
    header: null
    footer: null

    PopupFocusReturn {
        popup: root
    }

    Overlay.modal: Rectangle {
        color: Theme.colors.scrim
    }

    background: Item {}

    contentItem: AppDialogShell {
        maximumWidth: root.width

        Column {
            width: parent.width
            spacing: 0

            AppDialogBadge {
                anchors.horizontalCenter: parent.horizontalCenter
                circleSize: 48
                color: Theme.colors.dangerSoft
                icon: "trash-2"
                iconSize: 24
                iconColor: Theme.colors.danger
            }

            Item { width: 1; height: Theme.spacings.space16 }

            AppText {
                objectName: "dangerTitle"
                width: parent.width
                text: root.title
                textStyle: Theme.textStyles.sectionTitle
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }

            Item { width: 1; height: Theme.spacings.space8 }

            AppText {
                objectName: "dangerMessage"
                width: parent.width
                text: root.message
                color: Theme.colors.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }

            Item { width: 1; height: Theme.spacings.space24 }

            AppDialogActions {
                width: parent.width
                cancelLabel: root.cancelLabel
                confirmLabel: root.confirmLabel
                destructive: true
                onCancelled: root.answer(false)
                onConfirmed: root.answer(true)
            }
        }
    }
}
