pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Shell

// Shows the router's page stack, one page per row: only the top one is visible, the pages below
// it stay alive but hidden; no transitions. A plain item stack: the first screen needs no
// controls module.
Item {
    id: root

    property Router router: null
    // Route name -> Component; routes without one show the placeholder.
    property var pages: ({})
    readonly property int depth: router ? router.depth : 0
    // The page on top.
    property Item currentItem: null

    Repeater {
        model: root.router ? root.router.pageStack : null

        delegate: Item {
            id: slot

            required property routeMatch route
            required property bool isTop
            property Item page: null

            width: root.width
            height: root.height
            visible: isTop
            onIsTopChanged: if (isTop) root.currentItem = page

            // The page belongs to the host (so it is found among the host's children) and is
            // drawn in its slot; it goes with its row.
            Component.onCompleted: {
                const component = root.pages[route.name] || placeholder
                page = component.createObject(root, {route: route})
                if (!page) {
                    console.warn("page", route.name, "could not be created")
                    return
                }
                page.parent = slot
                page.anchors.fill = slot
                if (isTop)
                    root.currentItem = page
            }
            Component.onDestruction: if (page) page.destroy()
        }
    }

    Component {
        id: placeholder

        PlaceholderPage {
            property routeMatch route
            objectName: "page-" + route.name
            variant: route.name === "send" ? "sent" : route.name === "receive" ? "received"
                                                                                 : "devices"
            title: {
                switch (route.name) {
                case "home": return qsTrId("home.emptyTitle")
                case "send": return qsTrId("records.emptySentTitle")
                case "receive": return qsTrId("records.receive.emptyTitle")
                case "me": return qsTrId("nav.me")
                default: return qsTrId("transferDetail.title")
                }
            }
            body: {
                switch (route.name) {
                case "home": return qsTrId("home.emptyMessage")
                case "send": return qsTrId("records.emptySentMessageDesktop")
                case "receive": return qsTrId("records.receive.emptyMessage")
                default: return ""
                }
            }
        }
    }
}
