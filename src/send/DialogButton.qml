import QtQuick
import Plimo.Theme
import Plimo.Ui

// A text button, or a filled one with an optional leading icon.
Item {
    id: root

    property string label
    property string icon
    property bool filled: false
    signal clicked

    readonly property color contentColor: filled ? Theme.colors.onAccent : Theme.colors.accent

    implicitWidth: content.implicitWidth + 2 * Theme.spacings.space16
    implicitHeight: 40
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radii.radius8
        color: root.filled ? Theme.colors.accent : "transparent"

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.filled ? Theme.colors.onAccent : Theme.colors.accent
            opacity: tap.pressed ? 0.14 : hover.hovered ? 0.08 : 0
        }

        FocusRing {
            shown: root.activeFocus
            controlRadius: parent.radius
        }
    }

    Row {
        id: content

        anchors.centerIn: parent
        spacing: Theme.spacings.space8

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon.length > 0
            name: root.icon
            size: 16
            color: root.contentColor
        }

        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textStyle: Theme.textStyles.button
            color: root.contentColor
        }
    }

    HoverHandler { id: hover }

    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        onTapped: root.clicked()
    }
}
