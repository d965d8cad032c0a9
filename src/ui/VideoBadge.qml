import QtQuick
import Plimo.Ui
import QtQuick.Shapes

// A round badge with a play glyph.
MediaOverlayBadge {
    id: root

    shape: "circle"
    size: 20
    enabled: false

    Shape {
        id: glyph

        readonly property real w: 20
        readonly property real h: 20
        readonly property real a: 0.38 * w
        readonly property real b: 0.07 * w
        readonly property real c: 0.28 * h
        readonly property real xx: 0.74 * w

        width: w
        height: h
        antialiasing: true

        ShapePath {
            fillColor: "white"
            strokeWidth: -1
            startX: glyph.a + glyph.b; startY: glyph.c
            PathLine { x: glyph.xx - glyph.b; y: 0.5 * glyph.h - 0.6 * glyph.b }
            PathQuad {
                controlX: glyph.xx; controlY: 0.5 * glyph.h
                x: glyph.xx - glyph.b; y: 0.5 * glyph.h + 0.6 * glyph.b
            }
            PathLine { x: glyph.a + glyph.b; y: 0.72 * glyph.h }
            PathQuad {
                controlX: glyph.a; controlY: 0.72 * glyph.h
                x: glyph.a; y: 0.72 * glyph.h - glyph.b
            }
            PathLine { x: glyph.a; y: glyph.c + glyph.b }
            PathQuad {
                controlX: glyph.a; controlY: glyph.c
                x: glyph.a + glyph.b; y: glyph.c
            }
        }
    }
}
