pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records
import Plimo.Desktop.Records
import Plimo.Desktop.Shell

// "/receive": every received transfer as a card. Each visit starts from page one.
Item {
    id: page

    // The matched route and the router.
    property routeMatch route
    property Router router: null
    // The transfer to bring into view (the route's focusTransferId as text), "" for none.
    readonly property string focusTransferId: route.param("focusTransferId")
    readonly property alias listModel: records

    objectName: "page-receive"

    ReceiveRecordListModel {
        id: records
    }

    Component.onCompleted: records.init()
    Component.onDestruction: records.close()

    DesktopAdaptiveContentWidth {
        anchors.fill: parent
        maxWidth: 860
        contentKey: "desktop-receive-records-content"

        TransferCardSpacingScope {
            width: parent.width
            height: parent.height

            ReceiverCardList {
                anchors.fill: parent
                model: records
                router: page.router
                spacing: 10
                leftPadding: Theme.spacings.space24
                rightPadding: Theme.spacings.space24
                topPadding: Theme.spacings.space16
                bottomPadding: 16
                focusTransferId: page.focusTransferId
            }
        }
    }
}
