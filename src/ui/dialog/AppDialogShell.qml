import QtQuick
import Plimo.Theme
import Plimo.Ui

// The card every dialog of the application sits in.
ShadowedRect {
    id: root

    property real maximumWidth: 400
    default property alias content: inner.data

    implicitWidth: maximumWidth
    implicitHeight: inner.childrenRect.height + 2 * Theme.spacings.space24
    color: Theme.colors.surface
    radius: Theme.radii.radius20
    borderWidth: 1
    borderColor: Theme.colors.border
    shadows: [Theme.shadows.dialogShadow]

    Item {
        id: inner

        x: Theme.spacings.space24
        y: Theme.spacings.space24
        width: root.width - 2 * Theme.spacings.space24
        height: childrenRect.height
    }
}
