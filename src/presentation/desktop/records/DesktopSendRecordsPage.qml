pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records
import Plimo.Desktop.Records
import Plimo.Desktop.Shell

// "/send": every sent transfer as a card. Each visit starts from page one.
Item {
    id: page

    // The matched route and the router.
    property routeMatch route
    property Router router: null
    readonly property alias listModel: records

    objectName: "page-send"

    SendRecordListModel {
        id: records
    }

    Component.onCompleted: records.init()
    Component.onDestruction: records.close()

    DesktopAdaptiveContentWidth {
        anchors.fill: parent
        maxWidth: 860
        contentKey: "desktop-send-records-content"

        TransferCardSpacingScope {
            width: parent.width
            height: parent.height

            SenderCardList {
                anchors.fill: parent
                model: records
                router: page.router
                spacing: 10
                leftPadding: Theme.spacings.space24
                rightPadding: Theme.spacings.space24
                topPadding: Theme.spacings.space16
                bottomPadding: 16
            }
        }
    }
}
