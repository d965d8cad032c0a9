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

        // Each shadow's blur drawn as rings that fade outwards: plain rectangles, so no
        // shader has to be built when the first card appears.
        Item {
            id: shadow

            required property var modelData
            readonly property real spread: modelData.blur / 2

            x: modelData.offsetX
            y: modelData.offsetY
            width: root.width
            height: root.height
            visible: modelData.color.a > 0 && root.width > 0

            Repeater {
                model: 8

                Rectangle {
                    required property int index
                    readonly property real grow: shadow.spread * (index + 1) / 8

                    x: -grow
                    y: -grow
                    width: shadow.width + 2 * grow
                    height: shadow.height + 2 * grow
                    radius: root.radius + grow
                    color: Qt.rgba(shadow.modelData.color.r, shadow.modelData.color.g,
                                   shadow.modelData.color.b, shadow.modelData.color.a / 8)
                }
            }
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
