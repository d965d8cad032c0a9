import QtQuick
import Plimo.Theme

// A small turning arc: work in progress.
Item {
    id: root

    property real size: 18
    property color color: Theme.colors.accent
    property string label

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: label

    Canvas {
        id: arc

        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = Math.max(1.5, root.size / 9)
            ctx.lineWidth = w
            ctx.lineCap = "round"
            ctx.strokeStyle = root.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, (Math.min(width, height) - w) / 2, 0, Math.PI * 1.5)
            ctx.stroke()
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible
        }
    }

    onColorChanged: arc.requestPaint()
    onSizeChanged: arc.requestPaint()
}
