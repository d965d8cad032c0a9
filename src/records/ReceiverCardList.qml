import QtQuick
import Plimo.Ui
import Plimo.Records
import Plimo.Shell

// The received transfers as cards, page by page. With a focus id the list brings that
// transfer into view once it is listed and highlights it.
// Not a bound component file: its row and view components are created by the paged list.
PagedTransferRecordList {
    id: root

    property Router router: null
    // The commands of the cards.
    property TransferCardCommandServices cardCommands: null
    property real spacing: 10
    // The id as its decimal text, "" for none.
    property string focusTransferId: ""

    keyPrefix: "desktop-receive"
    accessibleName: qsTrId("nav.received")
    itemSpacing: spacing
    wideSkeleton: true
    footerSkeletonCount: 3

    onFocusTransferIdChanged: listFocus.target = focusTransferId
    Component.onCompleted: listFocus.target = focusTransferId

    RecordListFocus {
        id: listFocus
    }

    function scheduleFocus() {
        if (!root.model || (root.model.status !== 1 && root.model.status !== 2))
            return
        if (listFocus.schedule(root.model.rowOfId(listFocus.target) >= 0))
            Qt.callLater(root.bringIntoView)
    }

    // Scrolls the target's row to 12 % from the top of the view, then runs the highlight.
    function bringIntoView() {
        const id = listFocus.takeId(true)
        if (id === "")
            return
        const row = root.model.rowOfId(id)
        if (row < 0)
            return
        const from = root.listView.contentY
        root.listView.positionViewAtIndex(row, ListView.Beginning)
        const item = root.listView.itemAtIndex(row)
        if (!item) {
            root.listView.contentY = from
            return
        }
        const maxY = root.listView.originY + root.listView.contentHeight + root.listView.bottomMargin
                     - root.listView.height
        const target = Math.max(-root.listView.topMargin,
                                Math.min(item.y - 0.12 * root.listView.height, maxY))
        root.listView.contentY = from
        scrollAnimation.to = target
        scrollAnimation.focusId = id
        scrollAnimation.start()
    }

    NumberAnimation {
        id: scrollAnimation

        property string focusId: ""

        target: root.listView
        property: "contentY"
        duration: 320
        easing.type: Easing.OutCubic
        onFinished: {
            listFocus.highlightId(focusId)
            highlightAnimation.restart()
        }
    }

    NumberAnimation {
        id: highlightAnimation

        property real value: 0

        target: highlightAnimation
        property: "value"
        from: 0
        to: 1
        duration: 1640
        onFinished: listFocus.clearHighlight()
    }

    Connections {
        target: root.model

        function onStatusChanged() {
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            Qt.callLater(root.scheduleFocus) // qmllint disable type
        }
        function onPageLoaded() {
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            Qt.callLater(root.scheduleFocus) // qmllint disable type
        }
    }

    // The views and rows below reach this file's ids; the paged list creates them, so they
    // cannot be bound components, and Qt 6.4's qmllint resolves outer ids only in bound ones.
    // qmllint disable unqualified
    loadingView: TransferRecordListSkeleton {
        wide: true
        count: 6
        embedded: false
        spacing: 10
        leftPadding: root.leftPadding
        rightPadding: root.rightPadding
        topPadding: root.topPadding
        bottomPadding: root.bottomPadding
    }

    errorView: RecordListErrorView {
        message: qsTrId("records.receive.loadFailedRetry")
        onRetry: root.model.loadRecords()
    }

    emptyView: EmptyStatePanel {
        variant: "received"
        title: qsTrId("records.receive.emptyTitle")
        body: qsTrId("records.receive.emptyMessage")
    }

    rowDelegate: Item {
        id: row

        required property var model
        required property int index
        readonly property bool highlighted: listFocus.highlightedId !== ""
                                            && listFocus.highlightedId === row.model.transferId

        objectName: "desktop-receive-item-" + row.model.transferId
        width: ListView.view ? ListView.view.width : 0
        height: card.implicitHeight

        FocusRevealCardWrapper {
            width: row.width
            height: card.implicitHeight
            progress: row.highlighted ? highlightAnimation.value : 0

            ReceiveCard {
                id: card

                objectName: "desktop-receive-row-" + row.model.transferId
                width: row.width
                record: row.model
                commandServices: root.cardCommands
                onOpenDetails: category => {
                    if (root.router)
                        root.router.push(root.router.transferDetailLocation(row.model.transferId, category))
                }
            }
        }
    }
    // qmllint enable unqualified
}
