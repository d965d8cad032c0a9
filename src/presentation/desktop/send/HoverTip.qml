import QtQuick
import Plimo.Theme
import Plimo.Ui

// A small label under its parent, shown after the pointer rested `delay` ms on it.
Item {
    id: root

    property string text
    property bool hovered: false
    property int delay: 120

    anchors.fill: parent
    z: 10

    Timer {
        id: wait

        interval: root.delay
        running: root.hovered && root.text.length > 0
        onTriggered: tip.shown = true
    }

    onHoveredChanged: if (!hovered) tip.shown = false

    Rectangle {
        id: tip

        property bool shown: false

        objectName: "hoverTip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacings.space4
        width: label.implicitWidth + 2 * Theme.spacings.space8
        height: label.implicitHeight + 2 * Theme.spacings.space4
        radius: Theme.radii.radius8
        color: Theme.colors.textPrimary
        visible: opacity > 0
        opacity: shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }

        AppText {
            id: label

            anchors.centerIn: parent
            text: root.text
            textStyle: Theme.textStyles.caption
            color: Theme.colors.surface
        }
    }
}
