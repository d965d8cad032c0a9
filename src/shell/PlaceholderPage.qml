import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Shell

// The frame a page plugs into until its own view exists, with the empty state of its route.
Item {
    id: root

    property routeMatch route
    property string variant: route.name === "send" ? "sent" : route.name === "receive" ? "received"
                                                                                       : "devices"
    property string title: {
        switch (route.name) {
        case "home": return qsTrId("home.emptyTitle")
        case "send": return qsTrId("records.emptySentTitle")
        case "receive": return qsTrId("records.receive.emptyTitle")
        case "me": return qsTrId("nav.me")
        default: return qsTrId("transferDetail.title")
        }
    }
    property string body: {
        switch (route.name) {
        case "home": return qsTrId("home.emptyMessage")
        case "send": return qsTrId("records.emptySentMessageDesktop")
        case "receive": return qsTrId("records.receive.emptyMessage")
        default: return ""
        }
    }

    objectName: "page-" + route.name

    DesktopAdaptiveContentWidth {
        anchors.fill: parent
        anchors.margins: Theme.spacings.space24
        contentKey: "placeholder-content"

        EmptyStatePanel {
            anchors.fill: parent
            variant: root.variant
            title: root.title
            body: root.body
        }
    }
}
