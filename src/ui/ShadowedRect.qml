pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Ui

// A rounded rectangle with a list of drop shadows (Theme shadow values) behind it.
Item {
    id: root

    property color color: "transparent"
    property real radius: 0
    property color borderColor: "transparent"
    property real borderWidth: 0
    property var shadows: []
    default property alias content: body.data
    property alias body: body

    Repeater {
        model: root.shadows

        // Each shadow's blur drawn as rings that fade outwards, from one small picture per
        // look: no shader to build, and one node per shadow whatever the card's size.
        ShadowRings {
            required property var modelData

            x: modelData.offsetX
            y: modelData.offsetY
            width: root.width
            height: root.height
            visible: modelData.color.a > 0 && root.width > 0
            color: modelData.color
            radius: root.radius
            spread: modelData.blur / 2
        }
    }

    Rectangle {
        id: body

        anchors.fill: parent
        color: root.color
        radius: root.radius
        border.color: root.borderColor
        border.width: root.borderWidth
    }
}
