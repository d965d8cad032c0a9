import QtQuick
import Plimo.Theme
import Plimo.Ui

// A small label under its parent, shown after the pointer rested `delay` ms on it; centred under
// it, but moved along so that it stays inside the window.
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
        onTriggered: {
            tip.x = root.placeX()
            tip.shown = true
        }
    }

    // Centred under the parent, at least a margin away from the window's sides.
    function placeX(): real {
        const centred = (root.width - tip.width) / 2
        const window = root.Window.window
        if (!window)
            return centred
        const margin = Theme.spacings.space8
        const left = root.mapToItem(null, 0, 0).x
        const most = window.width - margin - left - tip.width
        // On a whole pixel, as a centring anchor would put it: the text stays sharp.
        return Math.round(Math.max(margin - left, Math.min(centred, most)))
    }

    onHoveredChanged: if (!hovered) tip.shown = false

    Rectangle {
        id: tip

        property bool shown: false

        objectName: "hoverTip"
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
