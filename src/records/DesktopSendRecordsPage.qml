pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records
import Plimo.Shell

// "/send": every sent transfer as a card. Each visit starts from page one.
Item {
    id: page

    // The matched route and the router.
    property routeMatch route
    property Router router: null
    // The application's RecordPageContext; without it the page lists nothing.
    property RecordPageContext context: null
    // This visit's list.
    readonly property TransferRecordListModel listModel: context ? context.sendRecords(page) : null

    objectName: "page-send"

    Component.onCompleted: {
        if (listModel)
            listModel.init()
        else
            console.warn("the records page was made without its context")
    }
    Component.onDestruction: {
        if (listModel)
            listModel.close()
    }

    DesktopAdaptiveContentWidth {
        anchors.fill: parent
        maxWidth: 860
        contentKey: "desktop-send-records-content"

        TransferCardSpacingScope {
            width: parent.width
            height: parent.height

            SenderCardList {
                anchors.fill: parent
                model: page.listModel
                router: page.router
                cardCommands: page.context ? page.context.cardCommands : null
                spacing: 10
                leftPadding: Theme.spacings.space24
                rightPadding: Theme.spacings.space24
                topPadding: Theme.spacings.space16
                bottomPadding: 16
            }
        }
    }
}
