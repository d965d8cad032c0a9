import QtQuick
import QtQuick.Shapes
import Plimo.Theme

// The views' spinner: a turning progress ring (stroke 2) of `size`. With a `label` it is an
// animation of that name to assistive tools; without one they do not see it.
Item {
    id: root

    property real size: 16
    property color color: Theme.colors.accent
    property real strokeWidth: 2
    property string label

    Accessible.role: Accessible.Animation
    Accessible.name: label
    Accessible.ignored: label.length === 0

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
