import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send

// The pending clipboard text: its title and its first non-blank line. Only a secondary tap, the
// menu key or Shift+F10 does something (the page's menu). Its content is made when it is first
// shown.
Item {
    id: root

    property string text
    signal secondaryTapped(point scenePosition)

    readonly property string firstLine: SendViewRules.firstNonBlankLine(text)

    implicitHeight: Math.max(22, content.implicitHeight) + 2 * Theme.spacings.space8
    activeFocusOnTab: true
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTrId("home.clipboardText")
    Accessible.description: root.firstLine
    Accessible.focusable: true
    Keys.onPressed: event => {
        if (MenuKeys.asksForMenu(event.key, event.modifiers)) {
            event.accepted = true
            root.secondaryTapped(root.mapToItem(null, root.width / 2, root.height / 2))
        }
    }
    onVisibleChanged: if (visible) content.active = true
    Component.onCompleted: if (visible) content.active = true

    // qmllint disable unqualified
    Loader {
        id: content

        anchors.fill: parent
        active: false

        sourceComponent: Item {
            implicitHeight: lines.implicitHeight

            AppIcon {
                id: icon

                x: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                name: "clipboard"
                color: Theme.colors.accent
            }

            Column {
                id: lines

                anchors.left: icon.right
                anchors.leftMargin: Theme.spacings.space12
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter

                AppText {
                    objectName: "clipboardEntryTitle"
                    width: parent.width
                    text: qsTrId("home.clipboardText")
                    textStyle: Theme.textStyles.bodyEmphasized
                    elide: Text.ElideRight
                }

                AppText {
                    objectName: "clipboardEntryLine"
                    width: parent.width
                    text: root.firstLine
                    textStyle: Theme.textStyles.caption
                    color: Theme.colors.textSecondary
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
    // qmllint enable unqualified

    FocusRing {
        shown: root.activeFocus
        offset: -2
        controlRadius: Theme.radii.radius8
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (pressed) root.secondaryTapped(root.mapToItem(null, point.position))
    }
}
