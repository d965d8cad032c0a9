import QtQuick
import Plimo.Ui

// A filled circle with an icon in its centre.
Rectangle {
    property alias icon: glyph.name
    property alias iconColor: glyph.color
    property alias iconSize: glyph.size
    property real circleSize: 48

    width: circleSize
    height: circleSize
    radius: circleSize / 2

    AppIcon {
        id: glyph

        anchors.centerIn: parent
        size: 24
    }
}
