import QtQuick
import Plimo.Theme
import Plimo.Ui

// The full-width send button; while `isSending` has lasted 400 ms it shows a spinner and
// "Preparing to send..." for at least 300 ms.
Item {
    id: root

    property string label
    property bool isSending: false
    signal clicked

    height: 38
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: busy.showBusy ? qsTrId("common.preparingToSend") : root.label
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    readonly property color contentColor: enabled
                                          ? Theme.colors.onAccent
                                          : Qt.rgba(Theme.colors.textSecondary.r,
                                                    Theme.colors.textSecondary.g,
                                                    Theme.colors.textSecondary.b, 0.9)

    Rectangle {
        anchors.fill: parent
        radius: Theme.radii.radius8
        color: root.enabled ? Theme.colors.accent : Theme.colors.selectedFill

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.colors.onAccent
            opacity: !root.enabled ? 0 : tap.pressed ? 0.14 : hover.hovered ? 0.08 : 0
        }

        // Apart from the accent fill, so it shows on it in either theme.
        FocusRing {
            shown: root.activeFocus
            controlRadius: parent.radius
        }
    }

    DelayedBusyBuilder {
        id: busy

        objectName: "sendBusy"
        anchors.centerIn: parent
        busy: root.isSending
        showDelay: 400
        minimumVisible: 300

        Row {
            visible: busy.showBusy
            spacing: Theme.spacings.space8

            // The button is disabled while sending: its content colour keeps the line readable.
            BusyRing {
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                color: root.contentColor
            }

            AppText {
                objectName: "preparingText"
                text: qsTrId("common.preparingToSend")
                textStyle: Theme.textStyles.button
                color: root.contentColor
            }
        }
    }

    AppText {
        objectName: "sendLabel"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 2 * Theme.spacings.space16)
        visible: !busy.showBusy
        text: root.label
        textStyle: Theme.textStyles.button
        color: root.contentColor
        elide: Text.ElideRight
    }

    HoverHandler { id: hover }

    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        onTapped: root.clicked()
    }
}
