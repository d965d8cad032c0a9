import QtQuick
import Plimo.Ui
import Plimo.Records
import Plimo.Shell

// The sent transfers as cards, page by page; a card's preview opens the detail page.
// Not a bound component file: its row and view components are created by the paged list.
PagedTransferRecordList {
    id: root

    property Router router: null
    // The commands of the cards.
    property TransferCardCommandServices cardCommands: null
    property real spacing: 10

    keyPrefix: "desktop-send"
    accessibleName: qsTrId("nav.sent")
    itemSpacing: spacing
    wideSkeleton: true
    footerSkeletonCount: 3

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
        message: qsTrId("records.loadFailedRetry")
        onRetry: root.model.loadRecords()
    }

    emptyView: EmptyStatePanel {
        variant: "sent"
        title: qsTrId("records.emptySentTitle")
        body: qsTrId("records.emptySentMessageDesktop")
    }

    rowDelegate: Item {
        id: row

        required property var model
        required property int index

        objectName: "desktop-send-item-" + row.model.transferId
        width: ListView.view ? ListView.view.width : 0
        height: card.implicitHeight

        SendCard {
            id: card

            objectName: "desktop-send-row-" + row.model.transferId
            width: row.width
            record: row.model
            commandServices: root.cardCommands
            onOpenDetails: category => {
                if (root.router)
                    root.router.push(root.router.transferDetailLocation(row.model.transferId, category))
            }
        }
    }
    // qmllint enable unqualified
}
