import QtQuick
import Plimo.Ui
import Plimo.Theme

// The theme's buttons: "filled" (accent, or danger when destructive), "outlined" and "text".
// Built on plain items: a view that shows one loads no controls module. Tab and a press give it
// the focus; the ring shows for the keyboard only; Space, Enter and Return press it.
Item {
    id: control

    property string text
    property string variant: "filled"
    property bool destructive: false
    property real leftPadding: Theme.spacings.space16
    property real rightPadding: Theme.spacings.space16
    // The press of a pointer, or of Space while it has the focus.
    readonly property bool down: pointer.pressed || spaceDown
    readonly property bool hovered: pointer.containsMouse
    // The focus came from the keyboard (or code), not from a press.
    readonly property bool visualFocus: activeFocus && !pressFocused

    // The label, for views that size or hide it.
    readonly property Text contentItem: label

    property bool spaceDown: false
    property bool pressFocused: false

    signal clicked

    readonly property color fillColor: variant !== "filled" ? "transparent"
                                       : destructive ? Theme.colors.danger : Theme.colors.accent
    readonly property color labelColor: variant === "filled"
                                        ? (destructive ? "#FFFFFF" : Theme.colors.onAccent)
                                        : variant === "outlined" ? Theme.colors.textPrimary
                                                                 : Theme.colors.accent

    implicitWidth: Math.max(44, label.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 44
    activeFocusOnTab: true
    onActiveFocusChanged: if (!activeFocus) {
        pressFocused = false
        spaceDown = false
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: control.clicked()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) {
            control.spaceDown = true
            event.accepted = true
        }
    }
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && control.spaceDown) {
            control.spaceDown = false
            event.accepted = true
            control.clicked()
        }
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radii.radius8
        color: control.fillColor
        border.width: control.variant === "outlined" ? 1 : 0
        border.color: Theme.colors.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.variant === "filled" ? control.labelColor : Theme.colors.textPrimary
            opacity: control.down ? 0.12 : control.hovered ? (control.variant === "filled" ? 0.12 : 0.05) : 0
        }

        FocusRing {
            shown: control.visualFocus
            controlRadius: parent.radius
        }
    }

    Text {
        id: label

        anchors.fill: parent
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        text: control.text
        font.pixelSize: Theme.textStyles.button.pixelSize
        font.weight: 600
        color: control.labelColor
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    MouseArea {
        id: pointer

        anchors.fill: parent
        hoverEnabled: true
        onPressed: {
            control.pressFocused = true
            control.forceActiveFocus(Qt.MouseFocusReason)
        }
        onClicked: control.clicked()
    }
}
