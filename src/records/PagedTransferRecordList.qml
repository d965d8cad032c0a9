import QtQuick
import QtQuick.Controls.Basic as Controls
import Plimo.Records

// A record list model shown page by page: the loading view while page one loads, the error
// view, the empty view, or the rows with a placeholder footer while the next page loads. The
// next page is asked for near the end of the list, and also when a page arrives (or the view
// grows) and the rows do not fill the view, so a tall window never strands later records.
// Not a bound component file: the list view creates its footer outside this file's context.
Item {
    id: root

    // A TransferRecordListModel (the received or the sent one).
    property var model: null
    // One row; it gets the row's roles as `model` and its `index`.
    property Component rowDelegate: null
    property Component loadingView: null
    property Component errorView: null
    property Component emptyView: null
    property bool wideSkeleton: true
    property int footerSkeletonCount: 3
    property real itemSpacing: 10
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 0
    property real bottomPadding: 0
    property string keyPrefix
    // What the list is called for assistive technology.
    property string accessibleName
    readonly property alias listView: list

    // 0 firstLoading, 1 loadingMore, 2 loaded, 3 error.
    readonly property int phase: model ? model.status : 0
    readonly property bool showsRows: (phase === 1 || phase === 2) && model.count > 0

    function distanceToEnd() {
        return Math.max(0, list.originY + list.contentHeight + list.bottomMargin
                           - (list.contentY + list.height))
    }

    function requestMoreIfNear() {
        if (root.model && root.showsRows)
            root.model.maybeLoadMore(root.distanceToEnd())
    }

    // After a page arrived or the view grew: lay the rows out, then ask when the end is near
    // (a view that is not filled is at its end).
    function checkFilled() {
        if (!root.model || !root.showsRows)
            return
        list.forceLayout()
        root.requestMoreIfNear()
    }

    // The loading view is made when a frame shows it: page one often arrives first.
    FrameGate {
        id: loadingGate

        wanted: root.phase === 0
    }

    Loader {
        objectName: root.keyPrefix + "-loading"
        anchors.fill: parent
        active: loadingGate.open
        sourceComponent: root.loadingView
    }

    Loader {
        objectName: root.keyPrefix + "-error"
        anchors.fill: parent
        active: root.phase === 3
        sourceComponent: root.errorView
    }

    Loader {
        objectName: root.keyPrefix + "-empty"
        anchors.fill: parent
        active: (root.phase === 1 || root.phase === 2) && root.model.count === 0
        sourceComponent: root.emptyView
    }

    // Tab into the list from above lands here and goes on to the first card in sight.
    Item {
        id: enterFromAbove

        objectName: root.keyPrefix + "-list-start"
        width: 1
        height: 1
        activeFocusOnTab: root.showsRows
        Accessible.ignored: true
        // Moved on once this focus change is over: a change made inside it is undone.
        // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
        onActiveFocusChanged: if (activeFocus) Qt.callLater(root.edgeReached, true) // qmllint disable type
    }

    ListView {
        id: list

        objectName: root.keyPrefix + "-list"
        visible: root.showsRows
        x: root.leftPadding
        width: parent.width - root.leftPadding - root.rightPadding
        height: parent.height
        topMargin: root.topPadding
        bottomMargin: root.bottomPadding
        model: root.showsRows ? root.model : null
        delegate: root.rowDelegate
        spacing: root.itemSpacing
        cacheBuffer: 600
        // No current row: the view would keep it made wherever the list is scrolled, and Tab
        // would reach it out of turn.
        currentIndex: -1
        onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        footer: root.phase === 1 ? loadingFooter : null
        Accessible.role: Accessible.List
        Accessible.name: root.accessibleName

        onContentYChanged: root.requestMoreIfNear()
        // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
        onHeightChanged: Qt.callLater(root.checkFilled) // qmllint disable type

        Controls.ScrollBar.vertical: Controls.ScrollBar {
            parent: list.parent
            x: list.x + list.width + Math.min(root.rightPadding, 12) - width
            y: list.y
            height: list.height
            policy: Controls.ScrollBar.AsNeeded
        }
    }

    // Shift+Tab into the list from below lands here and goes on to the last card in sight.
    Item {
        id: enterFromBelow

        objectName: root.keyPrefix + "-list-end"
        y: parent.height - 1
        width: 1
        height: 1
        activeFocusOnTab: root.showsRows
        Accessible.ignored: true
        // Moved on once this focus change is over: a change made inside it is undone.
        // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
        onActiveFocusChanged: if (activeFocus) Qt.callLater(root.edgeReached, false) // qmllint disable type
    }

    // Whether the control that had the focus before the edges took it was on a card: the edge
    // was then reached from inside, going out.
    property bool focusWasOnRow: false
    // The index of the card that last held the focus.
    property int lastFocusedRow: -1

    // The card (a child of the list's content) that holds `item`, or null.
    function rowOf(item) {
        while (item && item.parent !== list.contentItem)
            item = item.parent
        return item
    }

    // The first (forward) or last tab stop inside the card at `index`, made if it is not.
    function stopIn(index, forward) {
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const row = list.itemAtIndex(index)
        if (!row)
            return null
        let found = null
        let probe = row.nextItemInFocusChain(true)
        for (let guard = 0; probe && probe !== found && root.rowOf(probe) === row
             && guard < 100; ++guard) {
            found = probe
            if (forward)
                break
            probe = probe.nextItemInFocusChain(true)
        }
        return found
    }

    // Into the cards from the edge above (forward) or below: the first card in sight with a
    // stop takes the focus.
    function enterRows(forward) {
        const edge = forward ? list.contentY + 1 : list.contentY + list.height - 1
        const index = list.indexAt(list.width / 2, edge)
        root.focusFrom(index >= 0 ? index : (forward ? 0 : list.count - 1), forward)
    }

    // From the card at `index` on, in one direction, the first card with a stop takes the
    // focus; past the last one the focus leaves the list.
    function focusFrom(index, forward) {
        for (; index >= 0 && index < list.count; index += forward ? 1 : -1) {
            const stop = root.stopIn(index, forward)
            if (stop) {
                stop.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
        root.leaveRows(forward)
    }

    function leaveRows(forward) {
        root.focusWasOnRow = false
        const outside = forward ? enterFromBelow.nextItemInFocusChain(true)
                                : enterFromAbove.nextItemInFocusChain(false)
        if (outside)
            outside.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // An edge that took the focus: from a card the focus goes on to the next card (one not made
    // yet when the key was pressed) or out of the list, from outside into it.
    function edgeReached(atTop) {
        if (!(atTop ? enterFromAbove : enterFromBelow).activeFocus)
            return
        if (root.focusWasOnRow)
            root.focusFrom(root.lastFocusedRow + (atTop ? -1 : 1), !atTop)
        else
            root.enterRows(atTop)
    }

    Connections {
        target: list.contentItem

        // The made cards in the order of their rows, which is the order Tab walks.
        function onChildrenChanged() {
            RowTabOrder.order(list.contentItem)
        }
    }

    // The control with the focus is kept in sight, a little room around it.
    function reveal(item) {
        const row = root.rowOf(item)
        if (!row)
            return
        // Tab reaches a card the view is still making in steps between frames; it has no place
        // in the list until the view has it, so it is made at once and laid out first.
        if (list.itemAtIndex(row.index) !== row) {
            list.positionViewAtIndex(row.index, ListView.Contain)
            list.forceLayout()
        }
        const room = 8
        const top = item.mapToItem(list.contentItem, 0, 0).y - room
        const bottom = top + item.height + 2 * room
        const first = list.originY - list.topMargin
        const last = list.originY + list.contentHeight + list.bottomMargin - list.height
        if (top < list.contentY)
            list.contentY = Math.max(first, top)
        else if (bottom > list.contentY + list.height)
            list.contentY = Math.max(first, Math.min(last, bottom - list.height))
        else
            return
        // The cards now near are made at once, so that the next Tab finds them.
        list.forceLayout()
    }

    Connections {
        target: root.Window.window

        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item === enterFromAbove || item === enterFromBelow)
                return
            const row = root.rowOf(item)
            root.focusWasOnRow = row !== null
            if (row)
                root.lastFocusedRow = row.index
            root.reveal(item)
        }
    }

    // Reaches the file's ids: a bound component here is not ready when the list makes its footer,
    // and Qt 6.4's qmllint resolves outer ids only in bound components.
    // qmllint disable unqualified
    Component {
        id: loadingFooter

        Item {
            objectName: root.keyPrefix + "-loading-footer"
            width: list.width
            height: footerSkeleton.implicitHeight + root.itemSpacing

            TransferRecordListSkeleton {
                id: footerSkeleton

                y: root.itemSpacing
                width: parent.width
                height: implicitHeight
                wide: root.wideSkeleton
                count: root.footerSkeletonCount
                embedded: true
                spacing: 12
                leftPadding: 0
                rightPadding: 0
            }
        }
    }
    // qmllint enable unqualified

    Connections {
        target: root.model

        function onPageLoaded() {
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            Qt.callLater(root.checkFilled) // qmllint disable type
        }
    }
}
