import QtQuick
import Plimo.Ui
import Plimo.Theme

// A capsule with the live-photo glyph and "Live".
MediaOverlayBadge {
    shape: "capsule"

    Row {
        spacing: Theme.spacings.space4

        Canvas {
            id: glyph

            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            onPaint: {
                const ctx = getContext("2d")
                const d = Math.min(width, height)
                const cx = width / 2
                const cy = height / 2
                ctx.reset()
                ctx.fillStyle = "white"
                ctx.strokeStyle = "white"
                for (let i = 0; i < 20; ++i) {
                    const angle = -Math.PI / 2 + i * 2 * Math.PI / 20
                    ctx.beginPath()
                    ctx.arc(cx + 0.44 * d * Math.cos(angle), cy + 0.44 * d * Math.sin(angle),
                            0.045 * d, 0, 2 * Math.PI)
                    ctx.fill()
                }
                ctx.lineWidth = 0.085 * d
                ctx.beginPath()
                ctx.arc(cx, cy, 0.26 * d, 0, 2 * Math.PI)
                ctx.stroke()
                ctx.beginPath()
                ctx.arc(cx, cy, 0.13 * d, 0, 2 * Math.PI)
                ctx.fill()
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("livePhoto.badge")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: Theme.textStyles.overline.pixelSize
            font.weight: Theme.textStyles.overline.weight
            lineHeight: 1.0
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
