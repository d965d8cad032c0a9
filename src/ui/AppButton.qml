import QtQuick
import Plimo.Ui
import QtQuick.Controls.Basic as T
import Plimo.Theme

// The theme's buttons: "filled" (accent, or danger when destructive), "outlined" and "text".
T.Button {
    id: control

    property string variant: "filled"
    property bool destructive: false

    readonly property color fillColor: variant !== "filled" ? "transparent"
                                       : destructive ? Theme.colors.danger : Theme.colors.accent
    readonly property color labelColor: variant === "filled"
                                        ? (destructive ? "#FFFFFF" : Theme.colors.onAccent)
                                        : variant === "outlined" ? Theme.colors.textPrimary
                                                                 : Theme.colors.accent

    implicitWidth: Math.max(44, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 44
    leftPadding: Theme.spacings.space16
    rightPadding: Theme.spacings.space16
    font.pixelSize: Theme.textStyles.button.pixelSize
    font.weight: 600
    hoverEnabled: true
    // Space presses it as every button does; Enter too, as the other buttons of the app.
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.labelColor
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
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
}
