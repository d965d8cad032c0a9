pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Desktop.Send

// Square tiles for photos and videos, `columns` to a row, no spacing. Each item is {path,
// previewPath, iconName, iconColor, isVideo, isLivePhoto, loading}. Collapsed, it shows
// `maxCollapsed` tiles, the last one covered by the count of the rest.
Item {
    id: root

    property var items: []
    property bool expanded: false
    property int maxCollapsed: 8
    property int columns: 4
    // The count the "+N" is computed from when fewer records are given than exist; -1: none.
    property int overrideTotal: -1
    property bool secondaryTapEnabled: true
    signal expandRequested
    signal tapped(var item)
    signal secondaryTapped(var item, point scenePosition)

    readonly property var layout: SendViewRules.mediaGridLayout(items.length, expanded, maxCollapsed,
                                                                columns, overrideTotal)
    readonly property real cellSize: width / Math.max(1, columns)

    implicitHeight: layout.rows * cellSize
    visible: items.length > 0

    Rectangle {
        objectName: "transfer-media-grid-shell-desktop"
        anchors.fill: parent
        radius: Theme.radii.radius12
        color: "transparent"
        clip: true

        Repeater {
            model: root.layout.shown

            Item {
                id: cell

                required property int index
                readonly property var item: root.items[index]
                readonly property int column: index % root.columns
                readonly property int row: Math.floor(index / root.columns)
                readonly property bool isMore: !root.expanded && index === root.maxCollapsed - 1
                                               && root.layout.remaining >= 1

                objectName: "transfer-media-grid-cell-desktop-" + index
                x: column * root.cellSize
                y: row * root.cellSize
                width: root.cellSize
                height: root.cellSize
                clip: true

                MediaTile {
                    objectName: "mediaTile"
                    anchors.fill: parent
                    visible: !cell.isMore
                    interactive: !cell.isMore
                    item: cell.item
                    onTapped: root.tapped(cell.item)
                    onSecondaryTapped: position => {
                        if (root.secondaryTapEnabled)
                            root.secondaryTapped(cell.item, position)
                    }
                }

                // The "more" tile, only on the last collapsed cell.
                Repeater {
                    model: cell.isMore ? 1 : 0

                    TransferMediaOverlayTile {
                        id: overlay

                        objectName: "moreTile"
                        width: cell.width
                        height: cell.height
                        remainingCount: root.layout.remaining
                        blurSigma: 8
                        tile: MediaTile {
                            item: cell.item
                            interactive: false
                        }
                        onTapped: root.expandRequested()
                        onSecondaryTapped: position => {
                            if (root.secondaryTapEnabled)
                                root.secondaryTapped(cell.item, overlay.mapToItem(null, position))
                        }
                    }
                }

                Rectangle {
                    objectName: "rightLine"
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Theme.colors.border
                    opacity: 0.14
                    visible: cell.column < root.columns - 1 && cell.index < root.layout.shown - 1
                }

                Rectangle {
                    objectName: "bottomLine"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.colors.border
                    opacity: 0.14
                    visible: cell.row < root.layout.rows - 1
                }
            }
        }
    }
}
