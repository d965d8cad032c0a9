pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// Square tiles for photos and videos, `columns` to a row, no spacing, lines between them. Each
// item is {path, previewPath, iconName, iconColor, isVideo, isLivePhoto, loading} and may name
// itself with `accessibleName`; `items` is a list of such records or an item model with those
// roles. Collapsed, it shows `maxCollapsed` tiles, the last one covered by the count of the
// rest. Tiles are made only where the grid is on screen (`visibleTop` to `visibleBottom`, in
// the grid's own coordinates); Tab and Shift+Tab still go through every tile, each made and
// asked to be shown (`revealRequested`, in the grid's coordinates) before it takes the focus.
// The send page and the record cards both use it.
Item {
    id: root

    property var items: []
    property bool expanded: false
    property int maxCollapsed: 8
    property int columns: 4
    // The count the "+N" is computed from when fewer records are given than exist; -1: none.
    property int overrideTotal: -1
    property bool secondaryTapEnabled: true
    property real visibleTop: 0
    property real visibleBottom: height
    // The colour the grid lies on: its rounded corners are drawn over the tiles in it.
    property color backdrop: Theme.colors.surface
    readonly property int count: cells.count
    signal expandRequested
    signal tapped(var item)
    signal secondaryTapped(var item, point scenePosition)
    // The part of the grid (top, height) that should be on screen: the focused tile.
    signal revealRequested(real top, real height)

    // Shows cell `index` and gives its tile the keyboard focus; false when it has no tile that
    // takes it (the "more" tile).
    function focusCell(index, reason) {
        if (index < 0 || index >= layout.shown)
            return false
        revealRequested(Math.floor(index / columns) * cellSize, cellSize)
        cells.forceLayout()
        const cell = cells.itemAtIndex(index)
        if (!cell || !cell.tile.interactive)
            return false
        cell.tile.forceActiveFocus(reason)
        return true
    }

    readonly property var layout: TransferEntryViews.mediaGridLayout(count, expanded,
                                                                     maxCollapsed, columns,
                                                                     overrideTotal)
    readonly property real cellSize: width / Math.max(1, columns)
    readonly property real radius: Theme.radii.radius12

    implicitHeight: layout.rows * cellSize
    visible: count > 0

    Item {
        objectName: "transfer-media-grid-shell-desktop"
        anchors.fill: parent

        // Tab into the grid lands here and goes on to the first tile, made if it is off screen.
        Item {
            id: enterFromAbove

            width: 1
            height: 1
            activeFocusOnTab: root.count > 0
            Accessible.ignored: true
            onActiveFocusChanged: {
                if (activeFocus && !root.focusCell(0, Qt.TabFocusReason)) {
                    const after = enterFromBelow.nextItemInFocusChain(true)
                    if (after)
                        after.forceActiveFocus(Qt.TabFocusReason)
                }
            }
        }

        GridView {
            id: cells

            // A fraction over, so that rounding never drops a column.
            width: root.cellSize * root.columns + 0.5
            height: root.layout.rows * root.cellSize
            cellWidth: root.cellSize
            cellHeight: root.cellSize
            interactive: false
            currentIndex: -1
            // No current row: the view would keep it made wherever the page is scrolled.
            onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1
            keyNavigationEnabled: false
            cacheBuffer: 0
            // Negative margins: delegates are made only for the rows on screen (its end excluded).
            displayMarginBeginning: -Math.max(0, Math.min(height, root.visibleTop))
            displayMarginEnd: -Math.max(1, Math.min(height, height - root.visibleBottom + 1))
            model: root.items
            // Laid out at once, not at the next frame: the rows are there when asked for.
            onHeightChanged: forceLayout()
            onDisplayMarginBeginningChanged: forceLayout()
            onDisplayMarginEndChanged: forceLayout()

            delegate: Item {
                id: cell

                required property var model
                required property int index
                // A record of a list, or the row of an item model.
                readonly property var item: model.modelData !== undefined ? model.modelData : model
                readonly property int column: index % root.columns
                readonly property int row: Math.floor(index / root.columns)
                readonly property bool isMore: !root.expanded && index === root.maxCollapsed - 1
                                               && root.layout.remaining >= 1
                readonly property alias tile: tile

                objectName: "transfer-media-grid-cell-desktop-" + index
                // Collapsed, the model may hold more than is shown.
                visible: index < root.layout.shown
                width: root.cellSize
                height: root.cellSize
                clip: true

                MediaTile {
                    id: tile

                    objectName: "mediaTile"
                    anchors.fill: parent
                    visible: !cell.isMore
                    interactive: !cell.isMore
                    item: cell.item
                    onActiveFocusChanged: if (activeFocus) root.revealRequested(cell.y, cell.height)
                    // Tiles are made in any order: the next and previous are found by index, and
                    // the grid is left past its ends; the "more" tile keeps the usual order.
                    Keys.onTabPressed: event => {
                        if (root.focusCell(cell.index + 1, Qt.TabFocusReason))
                            return
                        if (cell.index + 1 < root.layout.shown) {
                            event.accepted = false
                            return
                        }
                        const after = enterFromBelow.nextItemInFocusChain(true)
                        if (after)
                            after.forceActiveFocus(Qt.TabFocusReason)
                    }
                    Keys.onBacktabPressed: event => {
                        if (root.focusCell(cell.index - 1, Qt.BacktabFocusReason))
                            return
                        const before = enterFromAbove.nextItemInFocusChain(false)
                        if (before)
                            before.forceActiveFocus(Qt.BacktabFocusReason)
                    }
                    onTapped: root.tapped(cell.item)
                    onSecondaryTapped: position => {
                        if (root.secondaryTapEnabled)
                            root.secondaryTapped(cell.item, position)
                    }
                }

                // The "more" tile, only on the last collapsed cell. Loaded by file with the first
                // one shown: its blur is not loaded for views without one.
                Loader {
                    id: more

                    active: cell.isMore
                    width: cell.width
                    height: cell.height
                    source: "TransferMediaOverlayTile.qml"
                    // The loaded tile is typed QObject by the 6.4 tools: its properties are set
                    // by name.
                    onLoaded: {
                        item.objectName = "moreTile"
                        item.blurSigma = 8
                        item.remainingCount = Qt.binding(() => root.layout.remaining)
                        item.tile = moreTile.createObject(item)
                    }

                    Connections {
                        target: more.item
                        ignoreUnknownSignals: true

                        function onTapped() {
                            root.expandRequested()
                        }
                        function onSecondaryTapped(position) {
                            if (root.secondaryTapEnabled)
                                root.secondaryTapped(cell.item, more.mapToItem(null, position))
                        }
                    }

                    Component {
                        id: moreTile

                        MediaTile {
                            item: cell.item
                            interactive: false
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

        // Shift+Tab into the grid from below lands here and goes on to the last tile.
        Item {
            id: enterFromBelow

            y: cells.height - 1
            width: 1
            height: 1
            activeFocusOnTab: root.count > 0
            Accessible.ignored: true
            onActiveFocusChanged: {
                if (activeFocus && !root.focusCell(root.layout.shown - 1, Qt.BacktabFocusReason)) {
                    const before = enterFromAbove.nextItemInFocusChain(false)
                    if (before)
                        before.forceActiveFocus(Qt.BacktabFocusReason)
                }
            }
        }

        // The grid's outer corners, rounded without a shader so that every renderer draws them
        // alike: over each corner tile, the colour behind the grid outside the corner's arc,
        // drawn as a ring whose inner edge is that arc, cut to the corner's square. Only where a
        // tile fills the corner; they take no pointer input.
        Repeater {
            model: 4

            Item {
                id: corner

                required property int index
                readonly property bool atRight: index % 2 === 1
                readonly property bool atBottom: index >= 2
                readonly property int cornerCell: (atBottom ? root.layout.rows - 1 : 0)
                                                  * root.columns + (atRight ? root.columns - 1 : 0)

                objectName: "transfer-media-grid-corner-" + index
                x: atRight ? root.columns * root.cellSize - width : 0
                y: atBottom ? cells.height - height : 0
                width: root.radius
                height: root.radius
                visible: cornerCell < root.layout.shown
                clip: true

                // A radius wide: its outer edge passes beyond the corner's point.
                Rectangle {
                    x: corner.atRight ? -2 * root.radius : -root.radius
                    y: corner.atBottom ? -2 * root.radius : -root.radius
                    width: 4 * root.radius
                    height: width
                    radius: 2 * root.radius
                    color: "transparent"
                    border.width: root.radius
                    border.color: root.backdrop
                }
            }
        }
    }
}
