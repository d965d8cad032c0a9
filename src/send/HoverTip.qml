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
            const tip = tipLoader.item
            tip.x = root.placeX(tip.width)
            tip.shown = true
        }
    }

    // Centred under the parent, at least a margin away from the window's sides.
    function placeX(tipWidth: real): real {
        const centred = (root.width - tipWidth) / 2
        const window = root.Window.window
        if (!window)
            return centred
        const margin = Theme.spacings.space8
        const left = root.mapToItem(null, 0, 0).x
        const most = window.width - margin - left - tipWidth
        // On a whole pixel, as a centring anchor would put it: the text stays sharp.
        return Math.round(Math.max(margin - left, Math.min(centred, most)))
    }

    onHoveredChanged: {
        if (hovered)
            tipLoader.active = true
        else if (tipLoader.item)
            tipLoader.item.shown = false
    }

    // The tip is made when the pointer first comes: most buttons never show theirs.
    // qmllint disable unqualified
    Loader {
        id: tipLoader

        anchors.top: parent.bottom
        anchors.topMargin: Theme.spacings.space4
        active: false

        sourceComponent: Rectangle {
            property bool shown: false

            objectName: "hoverTip"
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
    // qmllint enable unqualified
}
