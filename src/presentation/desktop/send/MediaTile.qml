import QtQuick
import Plimo.Theme
import Plimo.Ui

// One media tile: the preview image, else a progress ring while it is made, else the icon;
// the video or live-photo badge at the top left.
Item {
    id: root

    property var item: ({})
    property bool interactive: true
    signal tapped
    signal secondaryTapped(point scenePosition)

    readonly property string previewPath: item && item.previewPath ? item.previewPath : ""
    readonly property bool showsImage: previewPath.length > 0 && image.status !== Image.Error

    Accessible.role: Accessible.Button
    Accessible.name: item && item.path ? item.path.split("/").pop() : ""
    Accessible.onPressAction: root.tapped()

    Rectangle {
        anchors.fill: parent
        color: Theme.surfaces.card
    }

    Image {
        id: image

        objectName: "tileImage"
        anchors.fill: parent
        source: root.previewPath.length > 0 ? "file://" + root.previewPath : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: 256
        sourceSize.height: 256
        visible: root.showsImage
    }

    BusyRing {
        objectName: "tileLoading"
        anchors.centerIn: parent
        size: 18
        visible: !root.showsImage && root.item && root.item.loading === true
    }

    AppIcon {
        objectName: "tileIcon"
        anchors.centerIn: parent
        size: 26
        name: root.item && root.item.iconName ? root.item.iconName : "image"
        color: root.item && root.item.iconColor ? root.item.iconColor : Theme.colors.textSecondary
        visible: !root.showsImage && !(root.item && root.item.loading === true)
    }

    Row {
        x: Theme.spacings.space8
        y: Theme.spacings.space8
        spacing: Theme.spacings.space4

        VideoBadge {
            visible: root.item && root.item.isVideo === true
        }

        LivePhotoBadge {
            visible: root.item && root.item.isLivePhoto === true
        }
    }

    PreviewInteractionOverlay {
        anchors.fill: parent
        hovered: hover.hovered && root.interactive
        pressed: primaryTap.pressed && root.interactive
    }

    HoverHandler { id: hover; enabled: root.interactive }

    TapHandler {
        id: primaryTap

        enabled: root.interactive
        acceptedButtons: Qt.LeftButton
        onTapped: root.tapped()
    }

    TapHandler {
        enabled: root.interactive
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (pressed) root.secondaryTapped(root.mapToItem(null, point.position))
    }
}
