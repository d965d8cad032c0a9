import QtQuick
import Plimo.Theme
import Plimo.Ui

// One media tile: the thumbnail cut to rounded corners, a video or live badge, and a
// placeholder or broken-image icon when there is no picture to show.
Item {
    id: tile

    required property int index
    required property string name
    required property string tileKey
    required property bool isVideo
    required property bool isLive
    required property string thumbnail
    required property url thumbnailUrl

    property var controller: null
    property var menu: null
    property real inset: 4
    // The picture's decoded size in device pixels (its side times the screen's pixel ratio),
    // worked out once by the grid rather than by every tile.
    property size pictureSize: Qt.size(0, 0)
    // The colour around the tile, for its rounded corners.
    property color backdrop: Theme.colors.pageBackground

    objectName: tileKey
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: controller.openRow("media", index)

    Component.onCompleted: controller.mediaModel.requestThumbnail(index)
    GridView.onReused: controller.mediaModel.requestThumbnail(index)

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            tile.controller.openRow("media", tile.index)
            event.accepted = true
        }
    }

    Rectangle {
        id: surface

        anchors.fill: parent
        anchors.margins: tile.inset
        radius: Theme.radii.radius8
        color: Theme.colors.skeletonBase

        Image {
            id: picture

            anchors.fill: parent
            source: tile.thumbnail.length > 0 ? tile.thumbnailUrl : ""
            // Decoded to cover the tile exactly: drawn 1:1, never rescaled on each frame.
            sourceSize.width: tile.pictureSize.width
            sourceSize.height: tile.pictureSize.height
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
            clip: true
            visible: status === Image.Ready
        }

        // Rounds the picture's corners by covering them with the page colour: a band around
        // the tile whose inner edge is the tile's rounded outline (no layer per tile).
        Rectangle {
            anchors.fill: parent
            anchors.margins: -surface.radius
            radius: 2 * surface.radius
            color: "transparent"
            border.width: surface.radius
            border.color: tile.backdrop
            visible: picture.visible
        }

        AppIcon {
            objectName: "transfer-detail-media-placeholder-icon"
            anchors.centerIn: parent
            visible: tile.thumbnail.length === 0
            name: "image"
            size: 32
            color: Theme.colors.textTertiary
        }

        // Made only when needed: most tiles are photos that load, and every scrolled-in row
        // builds its tiles anew.
        Loader {
            anchors.centerIn: parent
            active: tile.thumbnail.length > 0 && picture.status === Image.Error
            sourceComponent: AppIcon {
                objectName: "transfer-detail-media-error-icon"
                name: "image-off"
                size: 32
                color: Theme.colors.textTertiary
            }
        }

        Loader {
            x: Theme.spacings.space8
            y: Theme.spacings.space8
            active: tile.isVideo
            sourceComponent: VideoBadge {}
        }

        Loader {
            x: Theme.spacings.space8
            y: Theme.spacings.space8
            active: tile.isLive && !tile.isVideo
            sourceComponent: LivePhotoBadge {}
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: tile.activeFocus ? 2 : 0
            border.color: Theme.colors.borderFocus
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.colors.hoverOverlay
            visible: hover.hovered
        }
    }

    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: tile.controller.openRow("media", tile.index)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => tile.menu.openFor(tile, "media", tile.index, eventPoint.position.x,
                                                  eventPoint.position.y)
    }
}
