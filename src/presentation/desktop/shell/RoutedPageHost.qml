import QtQuick
import Plimo.Desktop.Shell
import QtQuick.Controls
import Plimo.Ui

// Shows the router's pages: replace for go(), push and pop for stacked pages; no transitions.
StackView {
    id: root

    property var router: null
    // routeName -> Component; pages of later features register here.
    property var pages: ({})

    function pageFor(entry) {
        const component = pages[entry.name] || placeholder
        return {item: component, properties: {route: entry}}
    }

    function entryOf(router) {
        return {name: router.routeName, location: router.location,
                matchedLocation: router.matchedLocation, params: router.params}
    }

    pushEnter: null
    pushExit: null
    popEnter: null
    popExit: null
    replaceEnter: null
    replaceExit: null

    Component.onCompleted: if (router) {
        const page = pageFor(entryOf(router))
        push(page.item, page.properties, StackView.Immediate)
    }

    Connections {
        target: root.router

        function onReplaced(entry) {
            const page = root.pageFor(entry)
            root.clear(StackView.Immediate)
            root.push(page.item, page.properties, StackView.Immediate)
        }
        function onPushed(entry) {
            const page = root.pageFor(entry)
            root.push(page.item, page.properties, StackView.Immediate)
        }
        function onPopped() {
            if (root.depth > 1)
                root.pop(StackView.Immediate)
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
