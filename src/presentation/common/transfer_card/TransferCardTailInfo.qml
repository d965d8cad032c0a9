pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Common.TransferCard

// The last row of a card: status icon, title and subtitle, then up to two icon buttons.
// `primary` and `secondary` are {icon, color, command, label} as TransferCardViews.card gives
// them, or null.
Item {
    id: root

    property var leading: null
    property string title
    property string subtitle
    property var primary: null
    property var secondary: null
    signal commandRequested(int command)

    implicitHeight: Math.max(texts.implicitHeight, buttons.visible ? 44 : 20)

    function colorOf(role) {
        return TransferCardViews.statusColor(role, Theme.colors)
    }

    AppIcon {
        id: leadingIcon

        anchors.verticalCenter: parent.verticalCenter
        name: root.leading ? root.leading.icon : ""
        size: 20
        color: root.leading ? root.colorOf(root.leading.color) : Theme.colors.textSecondary
    }

    Column {
        id: texts

        anchors.verticalCenter: parent.verticalCenter
        x: leadingIcon.width + 8
        width: Math.max(0, (buttons.visible ? buttons.x - 8 : root.width) - x)

        Text {
            objectName: "tailTitle"
            Accessible.name: text
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: Theme.colors.textPrimary
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            objectName: "tailSubtitle"
            Accessible.name: text
            visible: root.subtitle.length > 0
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            color: Theme.colors.textSecondary
            font.pixelSize: 12
            lineHeightMode: Text.FixedHeight
            lineHeight: 18
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        id: buttons

        visible: !!root.primary || !!root.secondary
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        TransferCardIconButton {
            objectName: "primaryAction"
            visible: !!root.primary
            icon: root.primary ? root.primary.icon : ""
            color: root.primary ? root.colorOf(root.primary.color) : "transparent"
            label: root.primary ? root.primary.label : ""
            onClicked: root.commandRequested(root.primary.command)
        }

        TransferCardIconButton {
            objectName: "secondaryAction"
            visible: !!root.secondary
            icon: root.secondary ? root.secondary.icon : ""
            color: root.secondary ? root.colorOf(root.secondary.color) : "transparent"
            label: root.secondary ? root.secondary.label : ""
            onClicked: root.commandRequested(root.secondary.command)
        }
    }
}
