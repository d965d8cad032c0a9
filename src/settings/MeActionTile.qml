import QtQuick
import QtQuick.Controls as C
import Plimo.Theme
import Plimo.Ui

// One row of a settings card: an icon (or a brand picture), a title, a one-line subtitle and
// something at the right end (an arrow unless `trailing` is given).
Item {
    id: root

    property string icon
    // A vector picture from the resources drawn 20 x 20 in place of the icon.
    property string brandIcon
    property string title
    property string subtitle
    property bool subtitleIsError: false
    property string subtitleTooltip
    // Whether the row and the subtitle take clicks.
    property bool actionEnabled: false
    property bool subtitleActionEnabled: false
    property Component trailing: null
    property real trailingWidth: 64
    property bool trailingAlignRight: false
    property bool dividerAbove: false

    signal tapped
    signal subtitleTapped

    implicitHeight: 64

    Accessible.role: actionEnabled ? Accessible.Button : Accessible.Grouping
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.focusable: actionEnabled
    Accessible.onPressAction: if (root.actionEnabled) root.tapped()
    activeFocusOnTab: actionEnabled
    Keys.onReturnPressed: if (root.actionEnabled) root.tapped()
    Keys.onEnterPressed: if (root.actionEnabled) root.tapped()
    Keys.onSpacePressed: if (root.actionEnabled) root.tapped()

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: Theme.radii.radius8
        color: root.actionEnabled && rowArea.containsMouse ? Theme.colors.hoverOverlay
                                                          : "transparent"

        FocusRing {
            shown: root.activeFocus
            offset: 0
            controlRadius: parent.radius
        }
    }

    MouseArea {
        id: rowArea

        anchors.fill: parent
        enabled: root.actionEnabled
        hoverEnabled: true
        cursorShape: root.actionEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }

    Rectangle {
        visible: root.dividerAbove
        x: Theme.spacings.space16
        width: parent.width - 2 * Theme.spacings.space16
        height: 1
        color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b, 0.16)
    }

    Item {
        id: iconBox

        x: Theme.spacings.space12
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36

        AppIcon {
            visible: root.brandIcon.length === 0
            anchors.centerIn: parent
            name: root.icon
            size: 18
            color: Theme.colors.textSecondary
        }

        TintedSvg {
            visible: root.brandIcon.length > 0
            anchors.centerIn: parent
            width: 20
            height: 20
            source: root.brandIcon
            fromColor: "currentColor"
            toColor: Theme.colors.textSecondary
        }
    }

    Column {
        anchors.left: iconBox.right
        anchors.leftMargin: Theme.spacings.space12
        anchors.right: trailingBox.left
        anchors.rightMargin: Theme.spacings.space12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        AppText {
            width: parent.width
            text: root.title
            textStyle: Theme.textStyles.bodyEmphasized
            elide: Text.ElideRight
        }

        AppText {
            id: subtitleText

            objectName: "tileSubtitle"
            width: Math.min(parent.width, implicitWidth)
            text: root.subtitle
            font.pixelSize: 12
            lineHeight: 18
            elide: Text.ElideRight
            color: root.subtitleIsError ? Theme.colors.danger
                   : subtitleArea.containsMouse && root.subtitleActionEnabled ? Theme.colors.accent
                   : Theme.colors.textSecondary
            font.underline: subtitleArea.containsMouse && root.subtitleActionEnabled

            Accessible.role: root.subtitleActionEnabled ? Accessible.Link : Accessible.StaticText
            Accessible.name: root.subtitle
            Accessible.onPressAction: if (root.subtitleActionEnabled) root.subtitleTapped()

            MouseArea {
                id: subtitleArea

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: root.subtitleActionEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: if (root.subtitleActionEnabled) root.subtitleTapped()
            }

            C.ToolTip.visible: root.subtitleTooltip.length > 0 && subtitleArea.containsMouse
            C.ToolTip.text: root.subtitleTooltip
            C.ToolTip.delay: 500
        }
    }

    Item {
        id: trailingBox

        anchors.right: parent.right
        anchors.rightMargin: Theme.spacings.space12
        anchors.verticalCenter: parent.verticalCenter
        width: root.trailingWidth
        height: parent.height

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: root.trailingAlignRight ? parent.right : undefined
            anchors.horizontalCenter: root.trailingAlignRight ? undefined : parent.horizontalCenter
            sourceComponent: root.trailing !== null ? root.trailing : arrow
        }

        Component {
            id: arrow

            AppIcon {
                name: "chevron-right"
                size: 18
                color: Theme.colors.textSecondary
            }
        }
    }
}
