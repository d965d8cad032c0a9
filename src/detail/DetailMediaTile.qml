import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Detail

// One media tile: the thumbnail cut to rounded corners, a video or live badge, and a
// placeholder or broken-image icon when there is no picture to show. The grid handles the
// pointer for all its tiles and says which one it is over. A tile is kept while its row is
// reused: it shows whichever media row it is given.
Item {
    id: tile

    // The media row shown, and its tile from the media model (null: nothing to show).
    property int mediaIndex: -1
    property TransferDetailMediaTile entry: null
    readonly property string name: entry ? entry.name : ""
    readonly property string tileKey: entry ? entry.tileKey : ""
    readonly property bool isVideo: entry ? entry.isVideo : false
    readonly property bool isLive: entry ? entry.isLive : false
    readonly property string thumbnail: entry ? entry.thumbnail : ""
    readonly property string thumbnailId: entry ? entry.thumbnailId : ""

    property var controller: null
    // The page's item menu (a DetailItemMenu).
    property var menu: null
    property real inset: 4
    // The picture's decoded size in device pixels (its side times the screen's pixel ratio),
    // worked out once by the grid rather than by every tile.
    property size pictureSize: Qt.size(0, 0)
    // The colour around the tile, for its rounded corners.
    property color backdrop: Theme.colors.pageBackground
    // The pointer is over the tile.
    property bool hovered: false

    objectName: tileKey
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: controller.openRow("media", mediaIndex)

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            tile.controller.openRow("media", tile.mediaIndex)
            event.accepted = true
        } else if (tile.menu && MenuKeys.asksForMenu(event.key, event.modifiers)) {
            // As a right click does.
            tile.menu.openFor(tile, "media", tile.mediaIndex, tile.width / 2, tile.height / 2)
            event.accepted = true
        }
    }

    Rectangle {
        id: surface

        anchors.fill: parent
        anchors.margins: tile.inset
        radius: Theme.radii.radius8
        color: Theme.colors.skeletonBase

        // Decoded off the UI thread at the tile's size and cut to cover it
        // (DetailThumbnailProvider): drawn 1:1, never rescaled or clipped on each frame.
        Image {
            id: picture

            anchors.fill: parent
            source: tile.thumbnailId.length > 0 ? "image://plimo-detail-thumbnail/" + tile.thumbnailId : ""
            sourceSize.width: tile.pictureSize.width
            sourceSize.height: tile.pictureSize.height
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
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

        // Made only when needed: most tiles are photos that load.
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

        // The hover shade and the focus ring; nothing is drawn while neither shows.
        Rectangle {
            anchors.fill: parent
            visible: tile.hovered
            radius: parent.radius
            color: Theme.colors.hoverOverlay
        }

        FocusRing {
            shown: tile.activeFocus
            offset: -2
            controlRadius: parent.radius
        }
    }
}
