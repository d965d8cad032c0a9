pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// A failed load: an alert, the message and Retry.
Item {
    id: root

    property string message
    signal retry

    Column {
        anchors.centerIn: parent
        width: Math.max(0, Math.min(parent.width - 64, 420))
        spacing: 16

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "circle-alert"
            size: 48
            color: Theme.colors.textSecondary
        }

        AppText {
            objectName: "errorMessage"
            width: parent.width
            text: root.message
            textStyle: Theme.textStyles.cardTitle
            color: Theme.colors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        AppButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("common.retry")
            Accessible.name: text
            onClicked: root.retry()
        }
    }
}
