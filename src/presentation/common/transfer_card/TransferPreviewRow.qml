pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// One listed file or folder of a card's preview: its icon, name and size.
Item {
    id: root

    property string icon
    property string name
    property string sizeText
    property string accessibleName: name
    signal clicked

    implicitHeight: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()

    // Clear while not hovered, pressed or focused: then it has nothing to draw.
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tap.pressed || hover.hovered || root.activeFocus ? Theme.colors.hoverOverlay
                                                                : "transparent"
    }

    AppIcon {
        id: rowIcon

        x: 4
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 22
        color: Theme.colors.textSecondary
    }

    // The name over its size, centred together.
    Text {
        id: nameText

        y: (root.height - height - sizeText.height) / 2
        x: rowIcon.x + rowIcon.width + 10
        width: root.width - x - 4
        text: root.name
        textFormat: Text.PlainText
        color: Theme.colors.textPrimary
        font.pixelSize: 14
        lineHeightMode: Text.FixedHeight
        lineHeight: 20
        elide: Text.ElideMiddle
        maximumLineCount: 1
    }

    Text {
        id: sizeText

        y: nameText.y + nameText.height
        x: nameText.x
        width: nameText.width
        text: root.sizeText
        textFormat: Text.PlainText
        color: Theme.colors.textSecondary
        font.pixelSize: 12
        lineHeightMode: Text.FixedHeight
        lineHeight: 16
    }

    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        id: tap

        onTapped: root.clicked()
    }
}
