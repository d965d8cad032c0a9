pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Detail

// One row of the media grid: a fixed set of tiles that show the row's media. The list reuses
// a row scrolled out for the row scrolling in, tiles and pictures' items included.
Item {
    id: mediaRow

    // The media row of the first tile, and how many tiles the row holds.
    required property int first
    required property int tileCount

    property TransferDetailMediaRows rows: null
    property var controller: null
    // The page's item menu (a DetailItemMenu).
    property var menu: null
    property int columns: 1
    property real cellSize: 0
    property real inset: 4
    property size pictureSize: Qt.size(0, 0)
    // The media row under the pointer, -1 for none.
    property int hoveredIndex: -1

    // The tile in a column, null when there is none.
    function tileAt(column) {
        if (column < 0 || column >= tileCount)
            return null
        return tiles.itemAt(column)
    }

    height: cellSize

    Repeater {
        id: tiles

        model: mediaRow.columns

        DetailMediaTile {
            required property int index

            x: index * mediaRow.cellSize
            width: mediaRow.cellSize
            height: mediaRow.cellSize
            visible: index < mediaRow.tileCount
            mediaIndex: mediaRow.first + index
            entry: visible && mediaRow.rows ? mediaRow.rows.tileAt(mediaIndex) : null
            inset: mediaRow.inset
            pictureSize: mediaRow.pictureSize
            controller: mediaRow.controller
            menu: mediaRow.menu
            hovered: mediaIndex === mediaRow.hoveredIndex
        }
    }
}
