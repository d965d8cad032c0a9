import QtQuick
import Plimo.Theme
import Plimo.Ui

// A square button with one stroke icon, rounded press feedback and its label as tooltip.
Item {
    id: root

    property string icon
    property string label
    property real iconSize: 18
    property color iconColor: Theme.colors.textSecondary
    property real iconRotation: 0
    signal clicked

    implicitWidth: 44
    implicitHeight: 44
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: Theme.radii.radius8
        color: Theme.colors.textPrimary
        opacity: tap.pressed ? 0.10 : hover.hovered ? 0.05 : 0
    }

    // Around the 36 × 36 press area, inside the button's box.
    FocusRing {
        shown: root.activeFocus
        offset: -2
        controlRadius: Theme.radii.radius8 + 2
    }

    AppIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.iconColor
        rotation: root.iconRotation
    }

    HoverHandler { id: hover }

    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        onTapped: root.clicked()
    }

    HoverTip {
        text: root.label
        hovered: hover.hovered
    }
}
