import QtQuick
import Plimo.Ui
import Plimo.Theme

// Draws the one-off halo around a card the list scrolled to; `progress` runs 0..1.
Item {
    id: root

    property real progress: 0
    property bool softer: false
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Accessible.selected: true

    Item {
        id: holder

        width: root.width
        height: root.height
        y: -FocusReveal.lift(root.progress)

        Rectangle {
            objectName: "focusHalo"
            anchors.fill: parent
            z: 1000
            color: "transparent"
            radius: Theme.radii.radius16
            // No border at rest (the halo is clear then): nothing to draw.
            border.width: root.progress > 0 ? 1.2 : 0
            border.color: Theme.scheme.primary
            opacity: FocusReveal.haloOpacity(root.progress) * 0.3 * (root.softer ? 0.82 : 1)
        }
    }
}
