import QtQuick
import Plimo.Theme
import Plimo.Ui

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

    BusyArc {
        anchors.fill: parent
        color: root.color
        strokeWidth: root.strokeWidth

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
