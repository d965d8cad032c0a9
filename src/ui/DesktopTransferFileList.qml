pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// Rows for folders and plain files, a faint line between two rows. Each item is {path, name,
// sizeText, iconName, iconColor, kind} and may name its row with `accessibleName`; `path` is
// the caller's key, handed back unchanged and never shown; `kind` 0 is a folder. `items` is a
// list of such records or an item model with those roles. Rows are made only where the list
// is on screen (`visibleTop` to `visibleBottom`, in the list's own coordinates), so a long
// list costs what it shows. Tab and Shift+Tab still go through every row: the next row is made
// and asked to be shown (`revealRequested`, in the list's coordinates) before it takes the
// focus, and a row that takes the focus asks to be shown. The send page uses it; a card lists
// its few rows with DesktopTransferFileRow in a plain Repeater.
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
    // The part of the list (top, height) that should be on screen: the focused row.
    signal revealRequested(real top, real height)

    // Shows row `index` and gives it the keyboard focus.
    function focusRow(index, reason) {
        if (index < 0 || index >= rows.count)
            return
        revealRequested(index * rowHeight, rowHeight)
        rows.forceLayout()
        const row = rows.itemAtIndex(index)
        if (row)
            row.forceActiveFocus(reason)
    }

    implicitHeight: rows.count * rowHeight
    Behavior on sizeOpacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    visible: rows.count > 0
    Accessible.role: Accessible.List
    Accessible.name: qsTrId("desktopTransfer.selectedListName", rows.count)

    // Tab into the list lands here and goes on to the first row, made if it is off screen.
    Item {
        id: enterFromAbove

        objectName: "fileListStart"
        width: 1
        height: 1
        activeFocusOnTab: rows.count > 0
        Accessible.ignored: true
        onActiveFocusChanged: if (activeFocus) root.focusRow(0, Qt.TabFocusReason)
    }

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
            onActiveFocusChanged: if (activeFocus) root.revealRequested(y, height)
            // The menu key and Shift+F10 ask for the row's menu, as a right click does.
            Keys.onPressed: event => {
                if (root.secondaryTapEnabled && MenuKeys.asksForMenu(event.key, event.modifiers)) {
                    event.accepted = true
                    root.secondaryTapped(entry, mapToItem(null, width / 2, height / 2))
                }
            }
            // Rows are made in any order: the next and previous rows are found by index, and
            // the list is left past its ends, never through a row made later.
            Keys.onTabPressed: event => {
                if (index < rows.count - 1) {
                    root.focusRow(index + 1, Qt.TabFocusReason)
                } else {
                    const after = enterFromBelow.nextItemInFocusChain(true)
                    if (after)
                        after.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            Keys.onBacktabPressed: event => {
                if (index > 0) {
                    root.focusRow(index - 1, Qt.BacktabFocusReason)
                } else {
                    const before = enterFromAbove.nextItemInFocusChain(false)
                    if (before)
                        before.forceActiveFocus(Qt.BacktabFocusReason)
                }
            }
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

    // Shift+Tab into the list from below lands here and goes on to the last row.
    Item {
        id: enterFromBelow

        objectName: "fileListEnd"
        y: rows.height - 1
        width: 1
        height: 1
        activeFocusOnTab: rows.count > 0
        Accessible.ignored: true
        onActiveFocusChanged: if (activeFocus) root.focusRow(rows.count - 1, Qt.BacktabFocusReason)
    }
}
