import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send

// One nearby device: platform icon, name, online/offline, and the tick when it is the target.
Item {
    id: root

    property string deviceId
    property string name
    property bool online: false
    property string platformIcon: "smartphone-nfc"
    property bool selected: false
    signal tapped
    signal secondaryTapped(point scenePosition)

    readonly property string statusText: qsTrId(online ? "home.statusOnline"
                                                       : "home.statusOffline")
    readonly property color statusColor: online ? Theme.colors.success : Theme.colors.danger

    height: 58
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: SendViewRules.singleLine(root.name)
    Accessible.description: root.statusText
    Accessible.checkable: true
    Accessible.checked: root.selected
    Accessible.onPressAction: root.tapped()
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()
    // The menu key and Shift+F10 open an offline row's menu, as a right click does.
    Keys.onPressed: event => {
        if (MenuKeys.asksForMenu(event.key, event.modifiers) && !root.online) {
            event.accepted = true
            root.secondaryTapped(root.mapToItem(null, root.width / 2, root.height / 2))
        }
    }

    Rectangle {
        id: background

        anchors.fill: parent
        radius: Theme.radii.radius12
        color: root.selected ? Theme.surfaces.rowHighlight : Theme.surfaces.card

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.colors.textPrimary
            opacity: tap.pressed ? 0.08 : hover.hovered ? 0.035 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }

        // Inside the row: the device list clips at its edges.
        FocusRing {
            shown: root.activeFocus
            offset: -2
            controlRadius: parent.radius
        }
    }

    Item {
        id: iconBox

        x: Theme.spacings.space16
        width: 48
        height: 48
        anchors.verticalCenter: parent.verticalCenter

        AppIcon {
            anchors.centerIn: parent
            name: root.platformIcon
            size: 24
            color: Theme.colors.textSecondary
        }
    }

    Column {
        anchors.left: iconBox.right
        anchors.leftMargin: Theme.spacings.space8
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacings.space16
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacings.space4

        AppText {
            objectName: "deviceName"
            width: parent.width
            text: SendViewRules.singleLine(root.name)
            font.letterSpacing: -0.1
            lineHeight: 20
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Row {
            spacing: Theme.spacings.space8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: root.statusColor
            }

            AppText {
                objectName: "deviceStatus"
                text: root.statusText
                textStyle: Theme.textStyles.overline
                color: root.statusColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            AppIcon {
                objectName: "selectedTick"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.selected
                name: "circle-check"
                size: 14
                color: Theme.colors.accent
            }
        }
    }

    HoverHandler { id: hover }

    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        onTapped: root.tapped()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (pressed && !root.online)
                              root.secondaryTapped(root.mapToItem(null, point.position))
    }
}
