pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as C
import Plimo.Theme
import Plimo.Ui

// The appearance menu: a rounded button with the current choice; its menu lists follow system,
// light and dark with a check mark on the current one.
C.AbstractButton {
    id: root

    // The AppearanceOptionsModel of the page.
    required property var options
    signal chosen(int preference)

    readonly property bool menuOpen: menu.opened

    objectName: "desktop-appearance-selector"
    implicitWidth: Math.min(196, Math.max(152, currentText.implicitWidth + 56))
    implicitHeight: 36
    hoverEnabled: true
    // Announced as what it is, then the current choice.
    Accessible.role: Accessible.ComboBox
    Accessible.name: qsTrId("me.appearance")
    Accessible.description: currentText.text
    onClicked: menuOpen ? menu.close() : menu.open()

    C.ToolTip.visible: hovered && !menuOpen
    C.ToolTip.text: qsTrId("me.appearance")
    C.ToolTip.delay: 600

    background: Rectangle {
        radius: 18
        color: root.menuOpen ? Theme.colors.selectedFill
               : root.hovered ? Theme.colors.hoverOverlay : Theme.colors.inputFill
        border.width: 1
        border.color: root.menuOpen ? Theme.colors.borderFocus : Theme.colors.border

        FocusRing {
            shown: root.visualFocus
            controlRadius: parent.radius
        }
    }

    // Made at once: the button sizes itself and its name by the label inside. Qt 6.4's Controls
    // defer contentItem with no way to mark it immediate but an id under it, which the lint tool
    // reports.
    contentItem: Item { // qmllint disable deferred-property-id
        AppText {
            id: currentText

            anchors.left: parent.left
            anchors.leftMargin: Theme.spacings.space16
            anchors.right: chevron.left
            anchors.rightMargin: Theme.spacings.space8
            anchors.verticalCenter: parent.verticalCenter
            text: root.options ? root.options.currentLabel : ""
            textStyle: Theme.textStyles.body
            elide: Text.ElideRight
        }

        AppIcon {
            id: chevron

            anchors.right: parent.right
            anchors.rightMargin: Theme.spacings.space12
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron-down"
            size: 16
            color: Theme.colors.textSecondary
            rotation: root.menuOpen ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        }
    }

    C.Popup {
        id: menu

        objectName: "appearanceMenu"
        y: root.height + 8
        // The widest row's needs, so no choice is cut short in a longer language.
        property real widestRow: 0

        x: root.width - width
        width: Math.min(280, Math.max(152, root.width, widestRow + leftPadding + rightPadding))
        padding: 4
        closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutsideParent
        focus: true

        PopupFocusReturn {
            popup: menu
        }

        background: ShadowedRect {
            color: Theme.colors.surface
            radius: Theme.radii.radius12
            borderWidth: 1
            borderColor: Theme.colors.border
            shadows: [Theme.shadows.dialogShadow]
        }

        // Made at once: its rows size themselves by the menu. Qt 6.4's Controls defer
        // contentItem with no way to mark it immediate but an id under it, which qmllint reports.
        contentItem: Column { // qmllint disable deferred-property-id
            Repeater {
                model: root.options

                C.ItemDelegate {
                    id: option

                    required property int value
                    required property string label
                    required property bool current

                    // Label, the gap to the check mark, the mark and the row's own padding.
                    readonly property real neededWidth: label.implicitWidth
                                                        + 2 * Theme.spacings.space4 + mark.width
                                                        + leftPadding + rightPadding

                    objectName: "appearanceOption" + value
                    width: menu.availableWidth
                    onNeededWidthChanged: menu.widestRow = Math.max(menu.widestRow, neededWidth)
                    Component.onCompleted: menu.widestRow = Math.max(menu.widestRow, neededWidth)
                    height: 40
                    hoverEnabled: true
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: option.label
                    Accessible.checkable: true
                    Accessible.checked: current
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: option.clicked()
                    Keys.onEnterPressed: option.clicked()
                    Keys.onUpPressed: option.nextItemInFocusChain(false)?.forceActiveFocus(
                                          Qt.TabFocusReason)
                    Keys.onDownPressed: option.nextItemInFocusChain(true)?.forceActiveFocus(
                                            Qt.TabFocusReason)
                    // The current choice takes the focus when the menu opens: Up, Down and Tab
                    // move among the rows, Space, Return and Enter choose one, Escape closes.
                    Connections {
                        target: menu

                        function onOpened() {
                            if (option.current)
                                option.forceActiveFocus(root.visualFocus ? Qt.TabFocusReason
                                                                         : Qt.PopupFocusReason)
                        }
                    }

                    onClicked: {
                        menu.close()
                        root.chosen(value)
                    }

                    background: Rectangle {
                        radius: Theme.radii.radius8
                        color: option.hovered || option.visualFocus ? Theme.colors.hoverOverlay
                                                                    : "transparent"
                    }

                    // Made at once: the label ends at the check mark. Qt 6.4's Controls defer
                    // contentItem with no way to mark it immediate but an id under it, which the
                    // lint tool reports.
                    contentItem: Item { // qmllint disable deferred-property-id
                        AppText {
                            id: label

                            anchors.left: parent.left
                            anchors.leftMargin: Theme.spacings.space4
                            anchors.right: mark.left
                            anchors.rightMargin: Theme.spacings.space4
                            anchors.verticalCenter: parent.verticalCenter
                            text: option.label
                            elide: Text.ElideRight
                            color: option.current ? Theme.colors.accent : Theme.colors.textPrimary
                        }

                        AppIcon {
                            id: mark

                            objectName: "checkMark"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: "check"
                            size: 16
                            color: Theme.colors.accent
                            visible: option.current
                        }
                    }
                }
            }
        }
    }
}
