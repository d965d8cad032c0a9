import QtQuick
import Plimo.Theme
import Plimo.Ui

// The icon and title above a group of rows.
Row {
    id: root

    property string icon
    property string title

    spacing: Theme.spacings.space8
    topPadding: Theme.spacings.space12
    Accessible.role: Accessible.Heading
    Accessible.name: title

    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 16
        color: Theme.colors.textSecondary
    }

    AppText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textStyle: Theme.textStyles.captionEmphasized
        color: Theme.colors.textSecondary
    }
}
