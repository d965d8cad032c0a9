import QtQuick
import Plimo.Theme
import Plimo.Ui

// One media tile: the preview image, else a progress ring while it is made, else the file-kind
// icon with the item's name and size (`item.name`, `item.sizeText`, when given), as a file
// without a picture shows (an image that cannot be read too); the video and live-photo badges at
// the top left. `item.accessibleName` names the tile when given, else the last part of its path.
Item {
    id: root

    property var item: ({})
    property bool interactive: true
    signal tapped
    signal secondaryTapped(point scenePosition)

    readonly property string previewPath: item && item.previewPath ? item.previewPath : ""
    readonly property bool showsImage: previewPath.length > 0 && image.status !== Image.Error
    readonly property bool loading: !showsImage && item && item.loading === true

    activeFocusOnTab: interactive
    Accessible.role: Accessible.Button
    Accessible.name: item && item.accessibleName ? item.accessibleName
                                                 : item && item.path ? item.path.split("/").pop()
                                                                     : ""
    Accessible.focusable: interactive
    Accessible.onPressAction: root.tapped()
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()
    // The menu key and Shift+F10 ask for the tile's menu, as a right click does.
    Keys.onPressed: event => {
        if (root.interactive && MenuKeys.asksForMenu(event.key, event.modifiers)) {
            event.accepted = true
            root.secondaryTapped(root.mapToItem(null, root.width / 2, root.height / 2))
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surfaces.card
    }

    Image {
        id: image

        objectName: "tileImage"
        anchors.fill: parent
        source: TransferEntryViews.localFileUrl(root.previewPath)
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
        visible: root.loading
    }

    Column {
        objectName: "tileWithoutPicture"
        anchors.centerIn: parent
        width: parent.width - 2 * Theme.spacings.space8
        spacing: Theme.spacings.space4
        visible: !root.showsImage && !root.loading

        AppIcon {
            objectName: "tileIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 26
            name: root.item && root.item.iconName ? root.item.iconName : "image"
            color: root.item && root.item.iconColor ? root.item.iconColor
                                                    : Theme.colors.textSecondary
        }

        AppText {
            objectName: "tileName"
            width: parent.width
            visible: text.length > 0
            text: root.item && root.item.name ? root.item.name : ""
            textStyle: Theme.textStyles.caption
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }

        AppText {
            objectName: "tileSize"
            width: parent.width
            visible: text.length > 0
            text: root.item && root.item.sizeText ? root.item.sizeText : ""
            textStyle: Theme.textStyles.caption
            color: Theme.colors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
        }
    }

    Row {
        x: Theme.spacings.space8
        y: Theme.spacings.space8
        spacing: Theme.spacings.space4

        // Loaded by file with the first tile that shows one: the badges' effects are not loaded
        // for views without videos or live photos.
        Loader {
            objectName: "videoBadge"
            active: root.item ? root.item.isVideo === true : false
            visible: active
            source: "VideoBadge.qml"
        }

        Loader {
            objectName: "livePhotoBadge"
            active: root.item ? root.item.isLivePhoto === true : false
            visible: active
            source: "LivePhotoBadge.qml"
        }
    }

    PreviewInteractionOverlay {
        anchors.fill: parent
        hovered: (hover.hovered || root.activeFocus) && root.interactive
        pressed: primaryTap.pressed && root.interactive
    }

    // Inside the tile: tiles meet at lines, so a ring outside would be covered by the next one.
    FocusRing {
        shown: root.activeFocus && root.interactive
        offset: -2
        controlRadius: 0
    }

    HoverHandler {
        id: hover

        enabled: root.interactive
        cursorShape: Qt.PointingHandCursor
    }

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
