import QtQuick
import Plimo.Theme
import Plimo.Ui

// One sidebar row: icon and label, highlighted when active, with an optional activity dot. A
// tab stop: Space or Enter opens its page, the up and down arrows move to the entry beside it.
Item {
    id: root

    property string label
    property string icon
    property bool active: false
    property bool showDot: false
    // What the activity dot tells, for assistive technology.
    property string dotName
    signal clicked

    readonly property color foreground: active ? Theme.colors.selectedForeground
                                               : Theme.colors.textSecondary

    height: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.focusable: true
    Accessible.checkable: true
    Accessible.checked: active
    Accessible.selectable: true
    Accessible.selected: active
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    Rectangle {
        objectName: "entryBackground"
        anchors.fill: parent
        anchors.leftMargin: Theme.spacings.space8
        anchors.rightMargin: Theme.spacings.space8
        radius: Theme.radii.radius8
        color: root.active ? Theme.colors.selectedFill
                           : hover.hovered ? Theme.colors.hoverOverlay : "transparent"

        FocusRing {
            shown: root.activeFocus
            offset: 1
            controlRadius: parent.radius
        }
    }

    AppIcon {
        id: glyph

        x: Theme.spacings.space20
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 22
        color: root.foreground

        Rectangle {
            objectName: "activityDot"
            visible: root.showDot
            Accessible.role: Accessible.Indicator
            Accessible.name: root.dotName
            width: 8
            height: 8
            radius: 4
            color: Theme.colors.danger
            x: parent.width + 4 - width / 2
            y: -2 - height / 2
        }
    }

    AppText {
        anchors.left: glyph.right
        anchors.leftMargin: Theme.spacings.space12
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacings.space16
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textStyle: Theme.textStyles.bodyEmphasized
        color: root.foreground
        elide: Text.ElideRight
        lineHeight: 20
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.clicked()
    }
}
