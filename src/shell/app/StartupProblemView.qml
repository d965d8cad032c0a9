import QtQuick
import Plimo.Theme
import Plimo.Ui

// What the window shows, in place of the application, when Plimo cannot start: what is wrong
// and what to do about it.
Rectangle {
    id: root

    property string title
    property string message

    color: Theme.colors.pageBackground

    Column {
        x: (root.width - width) / 2
        y: Math.max(Theme.spacings.space24, (root.height - height) / 2)
        width: Math.min(440, Math.max(0, root.width - 2 * Theme.spacings.space32))
        spacing: 0

        AppDialogBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            circleSize: 48
            color: Theme.colors.dangerSoft
            icon: "triangle-alert"
            iconSize: 24
            iconColor: Theme.colors.danger
        }

        Item { width: 1; height: Theme.spacings.space16 }

        AppText {
            objectName: "startupProblemTitle"
            width: parent.width
            text: root.title
            textStyle: Theme.textStyles.sectionTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.name: text
        }

        Item { width: 1; height: Theme.spacings.space8 }

        AppText {
            objectName: "startupProblemMessage"
            width: parent.width
            text: root.message
            color: Theme.colors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            // The folder's path may be longer than a line and has no spaces to break at.
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Accessible.name: text
        }
    }
}
