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
    // The card's colour as drawn, pressed or not.
    readonly property color fill: body.color

    implicitWidth: contentArea.childrenRect.width + spacing.paddingLeft + spacing.paddingRight
    implicitHeight: card.height + Theme.spacings.space12

    // The theme's two card shadows (near and far) behind the rounded body, each one nine-patch.
    readonly property var shadows: Theme.surfaces.cardShadow(
        root.pressed, root.pressed ? root.spacing.pressedShadowScale : root.spacing.shadowScale)

    Item {
        id: card

        width: root.width
        height: contentArea.childrenRect.height + root.spacing.paddingTop + root.spacing.paddingBottom

        Behavior on height {
            enabled: root.animateHeight
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }

        ShadowRings {
            readonly property var look: root.shadows[0]

            x: look.offsetX
            y: look.offsetY
            width: card.width
            height: card.height
            visible: look.color.a > 0 && card.width > 0
            color: look.color
            radius: Theme.radii.radius12
            spread: look.blur / 2
        }

        ShadowRings {
            readonly property var look: root.shadows[1]

            x: look.offsetX
            y: look.offsetY
            width: card.width
            height: card.height
            visible: look.color.a > 0 && card.width > 0
            color: look.color
            radius: Theme.radii.radius12
            spread: look.blur / 2
        }

        Rectangle {
            id: body

            anchors.fill: parent
            radius: Theme.radii.radius12
            border.width: 1
            border.color: Theme.surfaces.outline
            color: root.pressed ? Theme.surfaces.cardPressed : Theme.surfaces.card

            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }

            Item {
                id: contentArea

                x: root.spacing.paddingLeft
                y: root.spacing.paddingTop
                width: root.width - root.spacing.paddingLeft - root.spacing.paddingRight
                height: childrenRect.height
            }
        }
    }

    // Watches the pointer without taking taps from the content.
    PointHandler {
        id: pointer

        acceptedButtons: Qt.AllButtons
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
    }
}
