import QtQuick
import QtQuick.Shapes

// A dashed rounded rectangle along the item's edge, inset by half a pixel: stroke 1, dashes
// of 6 with gaps of 6.
Shape {
    id: root

    property real radius: 12
    property color color: "gray"

    readonly property real inset: 0.5
    readonly property real r: Math.max(0, Math.min(radius, width / 2 - inset, height / 2 - inset))

    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: root.color
        strokeWidth: 1
        strokeStyle: ShapePath.DashLine
        dashPattern: [6, 6]
        fillColor: "transparent"
        startX: root.inset + root.r
        startY: root.inset

        PathLine { x: root.width - root.inset - root.r; y: root.inset }
        PathArc {
            x: root.width - root.inset; y: root.inset + root.r
            radiusX: root.r; radiusY: root.r
        }
        PathLine { x: root.width - root.inset; y: root.height - root.inset - root.r }
        PathArc {
            x: root.width - root.inset - root.r; y: root.height - root.inset
            radiusX: root.r; radiusY: root.r
        }
        PathLine { x: root.inset + root.r; y: root.height - root.inset }
        PathArc {
            x: root.inset; y: root.height - root.inset - root.r
            radiusX: root.r; radiusY: root.r
        }
        PathLine { x: root.inset; y: root.inset + root.r }
        PathArc {
            x: root.inset + root.r; y: root.inset
            radiusX: root.r; radiusY: root.r
        }
    }
}
