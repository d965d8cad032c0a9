import QtQuick
import Plimo.Theme

// The keyboard focus mark of a control: a 2 px outline in the accent colour, `offset` pixels
// outside its parent's edge (negative to draw inside). The accent is near black in light and
// near white in dark, so it reads on the page, on cards and next to filled buttons alike.
Rectangle {
    id: ring

    property bool shown: false
    property real offset: 2
    property real controlRadius: Theme.radii.radius8

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(offset + border.width)
    radius: controlRadius > 0 ? Math.max(0, controlRadius + offset + border.width) : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.colors.accent
    visible: shown
}
