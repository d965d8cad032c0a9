pragma ComponentBehavior: Bound

import QtQuick
import Qt5Compat.GraphicalEffects

// A small translucent badge over a thumbnail: "circle" of `size`, or "capsule" around its
// content. With a `backdrop`, the picture behind it is blurred.
Item {
    id: root

    property string shape: "capsule"
    property real size: 20
    property Item backdrop: null
    default property alias content: inner.data

    implicitWidth: shape === "circle" ? size : inner.childrenRect.width + 16
    implicitHeight: shape === "circle" ? size : inner.childrenRect.height + 8

    // The software renderer runs no shader: no blur, the plain shape instead.
    readonly property bool blurred: root.backdrop !== null
                                    && GraphicsInfo.api !== GraphicsInfo.Software

    // Without a backdrop the badge is a plain translucent shape: no layer to draw.
    Rectangle {
        anchors.fill: parent
        visible: !root.blurred
        radius: root.shape === "circle" ? root.size / 2 : height / 2
        color: "#52000000"
    }

    Item {
        id: clipBox

        anchors.fill: parent
        visible: root.blurred
        layer.enabled: visible
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: clipBox.width
                height: clipBox.height
                radius: root.shape === "circle" ? root.size / 2 : height / 2
            }
        }

        ShaderEffectSource {
            id: behind

            anchors.fill: parent
            visible: false
            sourceItem: root.backdrop
            sourceRect: root.backdrop ? root.mapToItem(root.backdrop, 0, 0, root.width, root.height)
                                      : Qt.rect(0, 0, 0, 0)
        }

        FastBlur {
            anchors.fill: parent
            source: behind
            radius: 24
        }

        Rectangle {
            anchors.fill: parent
            color: "#52000000"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: root.shape === "circle" ? root.size / 2 : height / 2
        border.width: 1
        border.color: "#29FFFFFF"
    }

    Item {
        id: inner

        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
