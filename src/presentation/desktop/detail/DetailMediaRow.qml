import QtQuick
import Plimo.Desktop.Detail

// One row of the media grid: a fixed set of tiles that show the row's media. The list reuses
// a row scrolled out for the row scrolling in, tiles and pictures' items included.
Item {
    id: row

    // The media row of the first tile, and how many tiles the row holds.
    required property int first
    required property int tileCount

    property TransferDetailMediaRows rows: null
    property var controller: null
    property int columns: 1
    property real cellSize: 0
    property real inset: 4
    property size pictureSize: Qt.size(0, 0)
    // The media row under the pointer, -1 for none.
    property int hoveredIndex: -1

    // The tile in a column, null when there is none.
    function tileAt(column: int): Item {
        const tile = tiles.itemAt(column)
        return tile && tile.visible ? tile : null
    }

    height: cellSize

    Repeater {
        id: tiles

        model: row.columns

        DetailMediaTile {
            required property int index

            x: index * row.cellSize
            width: row.cellSize
            height: row.cellSize
            visible: index < row.tileCount
            mediaIndex: row.first + index
            entry: visible && row.rows ? row.rows.tileAt(mediaIndex) : null
            inset: row.inset
            pictureSize: row.pictureSize
            controller: row.controller
            hovered: mediaIndex === row.hoveredIndex
        }
    }
}
