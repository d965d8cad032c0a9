pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Ui

// Accept or Reject on a waiting received card: a rounded button with an icon and a label.
Item {
    id: root

    property string icon
    property string label
    property color fill
    property color foreground
    signal clicked

    implicitHeight: Math.max(44, content.implicitHeight + 24)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.fill

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.foreground
            opacity: tap.pressed ? 0.16 : hover.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }

        FocusRing {
            shown: root.activeFocus
            controlRadius: parent.radius
        }
    }

    Row {
        id: content

        anchors.centerIn: parent
        spacing: 8

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 16
            color: root.foreground
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            color: root.foreground
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
        }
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
