import QtQuick
import Plimo.Ui
import Plimo.Theme

// The pressable card frame of record cards. Pressed from pointer down until up or cancel;
// taps are the content's business.
Item {
    id: root

    default property alias content: contentArea.data
    // Lists that build cards while scrolling turn this off: a card then appears at its size.
    property bool animateHeight: true
    readonly property bool pressed: pointer.active
    readonly property var spacing: TransferCardSpacing.of(root)

    implicitWidth: contentArea.childrenRect.width + spacing.paddingLeft + spacing.paddingRight
    implicitHeight: card.height + Theme.spacings.space12

    ShadowedRect {
        id: card

        width: root.width
        height: contentArea.childrenRect.height + root.spacing.paddingTop + root.spacing.paddingBottom
        radius: Theme.radii.radius12
        borderWidth: 1
        borderColor: Theme.surfaces.outline
        color: root.pressed ? Theme.surfaces.cardPressed : Theme.surfaces.card
        shadows: Theme.surfaces.cardShadow(root.pressed, root.pressed ? root.spacing.pressedShadowScale
                                                                      : root.spacing.shadowScale)

        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Behavior on height {
            enabled: root.animateHeight
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }

        Item {
            id: contentArea

            x: root.spacing.paddingLeft
            y: root.spacing.paddingTop
            width: root.width - root.spacing.paddingLeft - root.spacing.paddingRight
            height: childrenRect.height
        }
    }

    // Watches the pointer without taking taps from the content.
    PointHandler {
        id: pointer

        acceptedButtons: Qt.AllButtons
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
    }
}
