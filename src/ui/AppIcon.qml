import QtQuick
import Plimo.Ui
import Plimo.Theme

// One stroke icon by name ("send", "circle-check", ...), drawn at `size` in `color`.
Item {
    id: root

    property string name
    property real size: 24
    property color color: Theme.colors.textPrimary

    implicitWidth: size
    implicitHeight: size

    TintedSvg {
        anchors.fill: parent
        source: root.name.length > 0 ? ":/icons/lucide/" + root.name + ".svg" : ""
        fromColor: "currentColor"
        toColor: root.color
    }
}
