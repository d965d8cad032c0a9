import QtQuick
import Plimo.Desktop.Shell
import Plimo.Theme
import Plimo.Ui

// One sidebar row: icon and label, highlighted when active, with an optional activity dot.
Item {
    id: root

    property string label
    property string icon
    property bool active: false
    property bool showDot: false
    signal clicked

    readonly property color foreground: active ? Theme.colors.selectedForeground
                                               : Theme.colors.textSecondary

    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "entryBackground"
        anchors.fill: parent
        anchors.leftMargin: Theme.spacings.space8
        anchors.rightMargin: Theme.spacings.space8
        radius: Theme.radii.radius8
        color: root.active ? Theme.colors.selectedFill
                           : hover.hovered ? Theme.colors.hoverOverlay : "transparent"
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
