import QtQuick
import Plimo.Theme
import Plimo.Ui

// The toast card: the kind's round icon and the message.
ShadowedRect {
    id: root

    property string message
    property string kind: "info"
    property real maximumWidth: 10000

    readonly property color kindColor: kind === "success" ? Theme.colors.success
                                       : kind === "error" ? Theme.colors.danger
                                       : kind === "warning" ? Theme.colors.warning
                                                            : Theme.colors.info
    readonly property string kindIcon: kind === "success" ? "circle-check"
                                       : kind === "error" ? "circle-alert"
                                       : kind === "warning" ? "triangle-alert" : "info"

    implicitWidth: Math.min(maximumWidth, Math.max(220, row.implicitWidth + 2 * Theme.spacings.space16))
    implicitHeight: Math.max(label.height, 20) + 2 * Theme.spacings.space12
    width: implicitWidth
    height: implicitHeight
    color: Theme.colors.surface
    radius: Theme.radii.radius12
    borderWidth: 1
    borderColor: Theme.dark ? Theme.colors.borderStrong : Theme.colors.border
    shadows: [Theme.shadows.toastShadow]

    Row {
        id: row

        x: Theme.spacings.space16
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacings.space8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: Qt.rgba(root.kindColor.r, root.kindColor.g, root.kindColor.b, Theme.dark ? 0.16 : 0.12)

            AppIcon {
                anchors.centerIn: parent
                name: root.kindIcon
                size: 12
                color: root.kindColor
            }
        }

        Text {
            id: label

            objectName: "toastMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.maximumWidth - 2 * Theme.spacings.space16 - 28)
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textPrimary
            font.pixelSize: 12
            lineHeightMode: Text.FixedHeight
            lineHeight: 18
            Accessible.name: text
        }
    }
}
