import QtQuick
import Plimo.Theme
import Plimo.Ui

// The busy line's content: a small turning ring and what is being done.
Row {
    property string text

    spacing: Theme.spacings.space8

    BusyRing {
        anchors.verticalCenter: parent.verticalCenter
        size: 16
    }

    AppText {
        objectName: "busyText"
        text: parent.text
        textStyle: Theme.textStyles.caption
        color: Theme.colors.textSecondary
    }
}
