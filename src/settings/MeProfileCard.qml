pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as C
import Plimo.Theme
import Plimo.Ui

// This computer as the core knows it: its platform icon and its name, which can be edited in
// place and is saved when the field loses the focus; Escape drops the edit.
Rectangle {
    id: root

    // The page's DesktopMePageController.
    required property var logic
    // Set while the page goes away: losing the focus then saves nothing.
    property bool leaving: false

    function leaveField() {
        root.forceActiveFocus()
    }

    objectName: "profileCard"
    implicitHeight: Math.max(76, body.implicitHeight + 2 * Theme.spacings.space16)
    color: Theme.surfaces.card
    radius: Theme.radii.radius12
    border.width: 1
    border.color: Theme.surfaces.outline

    Item {
        id: body

        anchors.fill: parent
        anchors.margins: Theme.spacings.space16
        implicitHeight: root.logic.showDeviceError ? errorBox.implicitHeight : 44

        BusyRing {
            objectName: "deviceLoading"
            anchors.centerIn: parent
            visible: root.logic.loadingDevice
            size: 18
            label: qsTrId("desktopMe.reading")
        }

        Rectangle {
            id: errorBox

            objectName: "deviceError"
            visible: root.logic.showDeviceError
            width: parent.width
            implicitHeight: Math.max(errorText.implicitHeight, retry.implicitHeight)
                            + 2 * Theme.spacings.space12
            height: implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            radius: Theme.radii.radius8
            color: Theme.colors.dangerSoft
            border.width: 1
            border.color: Qt.rgba(Theme.colors.danger.r, Theme.colors.danger.g, Theme.colors.danger.b,
                                  0.28)

            AppText {
                id: errorText

                anchors.left: parent.left
                anchors.leftMargin: Theme.spacings.space12
                anchors.right: retry.left
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                text: root.logic.deviceErrorText
                color: Theme.colors.danger
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            AppButton {
                id: retry

                objectName: "retryDevice"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacings.space4
                anchors.verticalCenter: parent.verticalCenter
                variant: "text"
                implicitHeight: 36
                text: qsTrId("common.retry")
                Accessible.name: text
                onClicked: root.logic.retryDevice()
            }
        }

        Item {
            id: profile

            visible: !root.logic.loadingDevice && !root.logic.showDeviceError
            anchors.fill: parent

            AppIcon {
                id: platform

                objectName: "platformIcon"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: root.logic.platformIcon
                size: 34
                color: Theme.colors.textPrimary
            }

            AppText {
                id: nameLabel

                objectName: "deviceName"
                visible: !root.logic.editingName
                anchors.left: platform.right
                anchors.leftMargin: Theme.spacings.space16
                anchors.right: actionBox.left
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                text: root.logic.deviceName
                textStyle: Theme.textStyles.cardTitle
                elide: Text.ElideRight
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.description: qsTrId("me.editDeviceName")
                Accessible.onPressAction: root.logic.startEditDeviceName()

                MouseArea {
                    anchors.fill: parent
                    enabled: !root.logic.savingName
                    cursorShape: Qt.IBeamCursor
                    onClicked: root.logic.startEditDeviceName()
                }
            }

            C.TextField {
                id: nameField

                objectName: "deviceNameField"
                visible: root.logic.editingName
                anchors.left: platform.right
                anchors.leftMargin: Theme.spacings.space8
                anchors.right: actionBox.left
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 6
                bottomPadding: 6
                leftPadding: Theme.spacings.space8
                rightPadding: Theme.spacings.space8
                text: root.logic.nameFieldText
                color: Theme.colors.textPrimary
                selectionColor: Theme.colors.selectedFill
                selectedTextColor: Theme.colors.textPrimary
                font.pixelSize: Theme.textStyles.cardTitle.pixelSize
                font.weight: Theme.textStyles.cardTitle.weight
                inputMethodHints: Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeyDone
                Accessible.name: qsTrId("me.editDeviceName")
                Accessible.description: qsTrId("me.editDeviceNameHint")
                onTextEdited: root.logic.nameFieldText = text
                onAccepted: root.leaveField()
                onActiveFocusChanged: {
                    if (!activeFocus && root.logic.editingName && !root.leaving)
                        root.logic.nameFieldFocusLost()
                }
                Keys.onEscapePressed: {
                    root.logic.cancelEditDeviceName()
                    root.leaveField()
                }

                background: Rectangle {
                    radius: Theme.radii.radius8
                    color: Theme.colors.inputFill
                    border.width: 1
                    border.color: nameField.activeFocus ? Theme.colors.borderFocus
                                                        : Theme.colors.border
                }
            }

            Item {
                id: actionBox

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 64
                height: 36

                BusyRing {
                    objectName: "nameSaving"
                    anchors.centerIn: parent
                    visible: root.logic.savingName
                    size: 16
                }

                C.AbstractButton {
                    id: edit

                    objectName: "editDeviceName"
                    // Return and Enter press it too, as Space does.
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    visible: !root.logic.savingName && !root.logic.editingName
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTrId("me.editDeviceName")
                    onClicked: root.logic.startEditDeviceName()
                    C.ToolTip.visible: hovered
                    C.ToolTip.text: qsTrId("me.editDeviceName")
                    C.ToolTip.delay: 600

                    background: Rectangle {
                        radius: 18
                        color: edit.hovered ? Theme.colors.hoverOverlay : "transparent"

                        FocusRing {
                            shown: edit.visualFocus
                            controlRadius: parent.radius
                        }
                    }
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            name: "pencil"
                            size: 18
                            color: Theme.colors.textSecondary
                        }
                    }
                }
            }
        }
    }

    Component.onDestruction: leaving = true

    Connections {
        target: root.logic

        function onNameFieldFocusRequested() {
            nameField.forceActiveFocus()
            nameField.cursorPosition = nameField.text.length
        }
    }
}
