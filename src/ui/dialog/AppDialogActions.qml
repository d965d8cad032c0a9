import QtQuick
import Plimo.Theme
import Plimo.Ui

// Cancel (outlined) and confirm (filled) side by side at equal widths, or, when either label
// does not fit in half the width, one above the other at full width: no label is cut short.
// Each time it shows, cancel (the safe choice) has the focus, so a key pressed at once keeps what
// the dialog asks about.
Item {
    id: root

    property string cancelLabel
    property string confirmLabel
    property bool destructive: false
    property real spacing: Theme.spacings.space12
    readonly property real halfWidth: (width - spacing) / 2
    readonly property bool stacked: cancel.implicitWidth > halfWidth
                                    || confirm.implicitWidth > halfWidth
    signal cancelled
    signal confirmed

    implicitWidth: cancel.implicitWidth + spacing + confirm.implicitWidth
    implicitHeight: stacked ? cancel.height + spacing + confirm.height
                            : Math.max(cancel.height, confirm.height)
    onVisibleChanged: if (visible)
        cancel.focus = true

    AppButton {
        id: cancel

        objectName: "dialogCancelButton"
        width: root.stacked ? root.width : root.halfWidth
        variant: "outlined"
        text: root.cancelLabel
        Accessible.name: text
        onClicked: root.cancelled()
    }

    AppButton {
        id: confirm

        objectName: "dialogConfirmButton"
        x: root.stacked ? 0 : root.halfWidth + root.spacing
        y: root.stacked ? cancel.height + root.spacing : 0
        width: root.stacked ? root.width : root.halfWidth
        variant: "filled"
        destructive: root.destructive
        text: root.confirmLabel
        Accessible.name: text
        onClicked: root.confirmed()
    }
}
