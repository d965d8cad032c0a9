import QtQuick
import Plimo.Desktop.Shell
import Plimo.Ui

// Shows the router's pages: replace for go(), push and pop for stacked pages; no transitions.
// Pages below the top one stay alive but hidden. A plain item stack: the first screen needs no
// controls module.
Item {
    id: root

    property var router: null
    // routeName -> Component; pages of later features register here.
    property var pages: ({})
    // The page on top and how many are stacked (kept in step with `stack`).
    property Item currentItem: null
    property int depth: 0

    property var stack: []

    function pageFor(entry) {
        return pages[entry.name] || placeholder
    }

    function entryOf(router) {
        return {name: router.routeName, location: router.location,
                matchedLocation: router.matchedLocation, params: router.params}
    }

    function settle() {
        for (let i = 0; i < stack.length; ++i)
            stack[i].visible = i === stack.length - 1
        currentItem = stack.length > 0 ? stack[stack.length - 1] : null
        depth = stack.length
    }

    function pushPage(entry) {
        const page = pageFor(entry).createObject(root, {route: entry})
        if (!page) {
            console.warn("page", entry.name, "could not be created")
            return
        }
        page.anchors.fill = root
        stack.push(page)
        settle()
    }

    function clearPages() {
        for (const page of stack)
            page.destroy()
        stack = []
        settle()
    }

    function popPage() {
        if (stack.length <= 1)
            return
        stack.pop().destroy()
        settle()
    }

    Component.onCompleted: if (router) pushPage(entryOf(router))

    Connections {
        target: root.router

        function onReplaced(entry) {
            root.clearPages()
            root.pushPage(entry)
        }
        function onPushed(entry) {
            root.pushPage(entry)
        }
        function onPopped() {
            root.popPage()
        }
    }

    Component {
        id: placeholder

        PlaceholderPage {
            property var route
            objectName: "page-" + (route ? route.name : "")
            variant: route && route.name === "send" ? "sent"
                     : route && route.name === "receive" ? "received" : "devices"
            title: {
                Texts.revision
                switch (route ? route.name : "") {
                case "home": return Texts.t("home.emptyTitle")
                case "send": return Texts.t("records.emptySentTitle")
                case "receive": return Texts.t("records.receive.emptyTitle")
                case "me": return Texts.t("nav.me")
                default: return Texts.t("transferDetail.title")
                }
            }
            body: {
                Texts.revision
                switch (route ? route.name : "") {
                case "home": return Texts.t("home.emptyMessage")
                case "send": return Texts.t("records.emptySentMessageDesktop")
                case "receive": return Texts.t("records.receive.emptyMessage")
                default: return ""
                }
            }
        }
    }
}
