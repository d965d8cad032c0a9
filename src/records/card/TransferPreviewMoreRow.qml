pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// The row under a card's preview list that counts the files or folders not listed.
Item {
    id: root

    property string text
    signal clicked

    implicitHeight: 36
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    // Clear while not hovered or pressed: then it has nothing to draw.
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tap.pressed || hover.hovered ? Theme.colors.hoverOverlay : "transparent"

        FocusRing {
            shown: root.activeFocus
            offset: -2
            controlRadius: parent.radius
        }
    }

    Text {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 24 - 18
        text: root.text
        textFormat: Text.PlainText
        color: Theme.colors.textSecondary
        font.pixelSize: 14
        elide: Text.ElideRight
    }

    AppIcon {
        objectName: "transfer-preview-remaining-chevron"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron-right"
        size: 18
        color: Theme.colors.textSecondary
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
