pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records

// The last row of a card: status icon, title and subtitle, then up to two icon buttons, as
// the card's look (TransferCardViews.card) gives them.
Item {
    id: root

    property transferCardLook look
    signal commandRequested(int command)

    implicitHeight: Math.max(texts.implicitHeight, buttons.visible ? 44 : 20)

    function colorOf(role: int): color {
        return TransferCardViews.statusColor(role, Theme.colors)
    }

    AppIcon {
        id: leadingIcon

        anchors.verticalCenter: parent.verticalCenter
        name: root.look.leadingIcon
        size: 20
        color: root.colorOf(root.look.leadingColor)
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
            text: root.look.title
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
            visible: root.look.subtitle.length > 0
            width: parent.width
            text: root.look.subtitle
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

        visible: root.look.hasPrimary || root.look.hasSecondary
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        TransferCardIconButton {
            objectName: "primaryAction"
            visible: root.look.hasPrimary
            icon: root.look.primaryIcon
            color: root.look.hasPrimary ? root.colorOf(root.look.primaryColor) : "transparent"
            label: root.look.primaryLabel
            onClicked: root.commandRequested(root.look.primaryCommand)
        }

        TransferCardIconButton {
            objectName: "secondaryAction"
            visible: root.look.hasSecondary
            icon: root.look.secondaryIcon
            color: root.look.hasSecondary ? root.colorOf(root.look.secondaryColor) : "transparent"
            label: root.look.secondaryLabel
            onClicked: root.commandRequested(root.look.secondaryCommand)
        }
    }
}
