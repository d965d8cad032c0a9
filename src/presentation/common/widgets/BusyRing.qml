import QtQuick
import QtQuick.Shapes
import Plimo.Theme

// A turning progress ring (stroke 2) of `size`.
Item {
    id: root

    property real size: 16
    property color color: Theme.colors.accent
    property real strokeWidth: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible
        }

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.strokeWidth) / 2
                radiusY: (root.size - root.strokeWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
    }
}
