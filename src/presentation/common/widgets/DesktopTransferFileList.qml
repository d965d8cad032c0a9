pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// Rows for folders and plain files, a faint line between two rows. Each item is {path, name,
// sizeText, iconName, iconColor, kind} and may name its row with `accessibleName`; `path` is
// the caller's key, handed back unchanged and never shown; `kind` 0 is a folder. `items` is a
// list of such records or an item model with those roles. Rows are made only where the list
// is on screen (`visibleTop` to `visibleBottom`, in the list's own coordinates), so a long
// list costs what it shows. The send page uses it; a card lists its few rows with
// DesktopTransferFileRow in a plain Repeater.
Item {
    id: root

    property var items: []
    property bool showSize: false
    property bool secondaryTapEnabled: true
    property real visibleTop: 0
    property real visibleBottom: height
    readonly property int count: rows.count
    readonly property real rowHeight: 22 + 2 * Theme.spacings.space8
    // The rows' sizes fade in and out together.
    property real sizeOpacity: showSize ? 1 : 0
    signal tapped(var item)
    signal secondaryTapped(var item, point scenePosition)

    implicitHeight: rows.count * rowHeight
    Behavior on sizeOpacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    visible: rows.count > 0

    ListView {
        id: rows

        width: root.width
        height: count * root.rowHeight
        clip: true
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

        delegate: DesktopTransferFileRow {
            required property var model

            // A record of a list, or the row of an item model.
            entry: model.modelData !== undefined ? model.modelData : model
            width: rows.width
            height: root.rowHeight
            last: index >= rows.count - 1
            sizeOpacity: root.sizeOpacity
            onTapped: item => root.tapped(item)
        }

        // One right-button handler for all rows (it lies on the rows, in their coordinates): the
        // row under the press reports its item.
        TapHandler {
            id: secondaryTap

            acceptedButtons: Qt.RightButton
            enabled: root.secondaryTapEnabled
            onPressedChanged: {
                if (!pressed)
                    return
                const row = rows.itemAt(point.position.x, point.position.y)
                if (row)
                    root.secondaryTapped(row.entry, secondaryTap.parent.mapToItem(null, point.position))
            }
        }
    }
}
