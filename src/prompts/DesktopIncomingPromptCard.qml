import QtQuick
import Plimo.Theme
import Plimo.Ui

// One incoming transfer: who sends, how much, and Accept / Reject / close. With the keyboard:
// Tab goes Accept, Reject, close; Escape closes; Tab past close or Shift+Tab before Accept asks
// to leave the prompt (focusLeft).
Item {
    id: card

    property string senderName
    property int itemCount
    property string sizeText

    signal accepted
    signal rejected
    signal dismissed
    signal focusLeft

    // Puts the keyboard focus on Accept, marked as keyboard focus.
    function takeFocus() {
        accept.forceActiveFocus(Qt.TabFocusReason)
    }

    readonly property string shownSender: senderName.length > 0
                                          ? senderName
                                          : qsTrId("desktopShell.unknownDevice")

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 2 * Theme.spacings.space16

    Accessible.role: Accessible.Dialog
    Accessible.name: title.text
    Keys.onEscapePressed: card.dismissed()

    ShadowedRect {
        anchors.fill: parent
        radius: Theme.radii.radius12
        borderWidth: 1
        borderColor: Theme.surfaces.outline
        color: Theme.surfaces.card
        shadows: Theme.surfaces.cardShadow(false, 1)
    }

    // Every press inside the card stays on it: nothing beneath reacts to its text or padding.
    MouseArea {
        objectName: "promptPressSink"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Column {
        id: column

        x: Theme.spacings.space16
        y: Theme.spacings.space16
        width: card.width - 2 * Theme.spacings.space16
        spacing: Theme.spacings.space8

        Row {
            width: parent.width
            spacing: Theme.spacings.space8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "download"
                size: 18
                color: Theme.colors.accent
            }

            AppText {
                id: title

                objectName: "promptTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 18 - 28 - 2 * parent.spacing
                text: qsTrId("desktopShell.newTransferRequest")
                font.pixelSize: 14
                font.weight: 600
                elide: Text.ElideRight
            }

            Item {
                id: close

                objectName: "promptClose"
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                activeFocusOnTab: true
                KeyNavigation.backtab: reject
                Keys.onTabPressed: card.focusLeft()
                Keys.onSpacePressed: card.dismissed()
                Keys.onReturnPressed: card.dismissed()
                Keys.onEnterPressed: card.dismissed()

                Accessible.role: Accessible.Button
                Accessible.name: qsTrId("common.close")
                Accessible.focusable: true
                Accessible.onPressAction: card.dismissed()

                FocusRing {
                    shown: close.activeFocus
                    offset: 0
                    controlRadius: close.width / 2
                }

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Theme.colors.textPrimary
                    opacity: closeArea.pressed ? 0.12 : closeArea.containsMouse ? 0.06 : 0
                }

                AppIcon {
                    anchors.centerIn: parent
                    name: "x"
                    size: 16
                    color: Theme.colors.textSecondary
                }

                MouseArea {
                    id: closeArea

                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.dismissed()
                }
            }
        }

        AppText {
            objectName: "promptSender"
            Accessible.name: text
            width: parent.width
            text: card.shownSender
            textStyle: Theme.textStyles.body
            elide: Text.ElideRight
        }

        AppText {
            objectName: "promptSummary"
            Accessible.name: text
            width: parent.width
            text: Texts.fill(qsTrId("desktopShell.itemCountAndSize", card.itemCount),
                             {size: card.sizeText})
            textStyle: Theme.textStyles.caption
            color: Theme.colors.textSecondary
            elide: Text.ElideRight
        }

        Item {
            width: parent.width
            height: 34 + Theme.spacings.space4

            Row {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: Theme.spacings.space8

                AppButton {
                    id: reject

                    objectName: "promptReject"
                    KeyNavigation.tab: close
                    KeyNavigation.backtab: accept
                    variant: "outlined"
                    text: qsTrId("desktopShell.reject")
                    implicitHeight: 34
                    width: Math.max(70, implicitWidth)
                    Accessible.name: text
                    onClicked: card.rejected()
                }

                AppButton {
                    id: accept

                    objectName: "promptAccept"
                    KeyNavigation.tab: reject
                    Keys.onBacktabPressed: card.focusLeft()
                    variant: "filled"
                    text: qsTrId("desktopShell.accept")
                    implicitHeight: 34
                    width: Math.max(86, implicitWidth)
                    Accessible.name: text
                    onClicked: card.accepted()
                }
            }
        }
    }
}
