import QtQuick
import Plimo.Theme
import Plimo.Ui

// Cancel (outlined) and confirm (filled) side by side, equal widths.
Row {
    id: root

    property string cancelLabel
    property string confirmLabel
    property bool destructive: false
    signal cancelled
    signal confirmed

    spacing: Theme.spacings.space12

    AppButton {
        objectName: "dialogCancelButton"
        width: (root.width - root.spacing) / 2
        variant: "outlined"
        text: root.cancelLabel
        onClicked: root.cancelled()
    }

    AppButton {
        objectName: "dialogConfirmButton"
        width: (root.width - root.spacing) / 2
        variant: "filled"
        destructive: root.destructive
        text: root.confirmLabel
        onClicked: root.confirmed()
    }
}
