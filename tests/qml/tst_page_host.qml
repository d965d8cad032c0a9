import QtQuick
import QtTest
import Plimo.Shell
import PlimoTest

Item {
    id: root

    width: 900
    height: 700

    Component {
        id: inlinePage

        Item {
            property routeMatch route
            property string given: ""
            objectName: "inline-page-" + route.name

            Item {
                objectName: "stop"
                width: 10
                height: 10
                activeFocusOnTab: true
            }
        }
    }

    RoutedPageHost {
        id: host

        anchors.fill: parent
        router: TestRouter
        pages: ({
            "home": inlinePage,
            "me": Qt.resolvedUrl("pages/FilePage.qml"),
            "send": Qt.resolvedUrl("pages/FilePage.qml"),
            "transfer-detail": Qt.resolvedUrl("pages/FilePage.qml")
        })
        pageProperties: ({
            "home": {given: "home texts"},
            "me": {given: "settings services"},
            "transfer-detail": {given: "detail services"}
        })
    }

    // A second host, handed pages made ahead.
    Component {
        id: hostWithMadePages

        RoutedPageHost {
            anchors.fill: parent
            router: TestRouter
            pages: ({"home": inlinePage, "me": Qt.resolvedUrl("pages/FilePage.qml")})
        }
    }

    // Follows a page until it is gone.
    property Item watched: null

    TestCase {
        name: "RoutedPageHost"
        when: windowShown

        function init() {
            TestRouter.go("/home")
        }

        function test_pageFromComponentOrFile_data() {
            return [
                {tag: "component", path: "/home", name: "inline-page-home", given: "home texts"},
                {tag: "file", path: "/me", name: "file-page-me", given: "settings services"},
                {tag: "fileWithoutProperties", path: "/send", name: "file-page-send", given: ""}
            ]
        }

        function test_pageFromComponentOrFile(data) {
            TestRouter.go(data.path)
            verify(host.currentItem !== null)
            compare(host.currentItem.objectName, data.name)
            compare(host.currentItem.given, data.given)
        }

        function stopOf(page) {
            for (let i = 0; i < page.children.length; ++i) {
                if (page.children[i].objectName === "stop")
                    return page.children[i]
            }
            return null
        }

        // A page that covers one with the keyboard focus takes it; back on top, the covered
        // page's control has it again. A page covered without the focus hands none on.
        function test_focusFollowsTheCoveringPageAndComesBack_data() {
            return [
                {tag: "focus in the page", focused: true},
                {tag: "focus elsewhere", focused: false},
            ]
        }

        function test_focusFollowsTheCoveringPageAndComesBack(data) {
            const home = host.currentItem
            const homeStop = stopOf(home)
            if (data.focused)
                homeStop.forceActiveFocus(Qt.TabFocusReason)
            else
                root.forceActiveFocus()
            TestRouter.push(TestRouter.transferDetailLocation("7"))
            const detail = host.currentItem
            verify(detail !== home)
            wait(0)
            compare(stopOf(detail).activeFocus, data.focused)
            TestRouter.pop()
            compare(host.currentItem, home)
            compare(homeStop.activeFocus, data.focused)
        }

        // A page made ahead is shown, with its route, the first time its route is; it goes with
        // its place in the stack, and the route shown again gets a page of its own.
        function test_aPageMadeAheadIsShownOnce() {
            const made = inlinePage.createObject(null, {given: "made ahead"})
            root.watched = made
            const other = createTemporaryObject(hostWithMadePages, root,
                                                {madePages: {"home": made}})
            compare(other.currentItem, made)
            compare(made.route.name, "home")
            compare(made.given, "made ahead")
            verify(made.visible)
            TestRouter.go("/me")
            compare(other.currentItem.objectName, "file-page-me")
            tryVerify(() => root.watched === null)
            TestRouter.go("/home")
            compare(other.currentItem.objectName, "inline-page-home")
            compare(other.currentItem.given, "")
        }

        // The component made from a page's file serves every later page of that route.
        function test_oneFileServesStackedPages() {
            TestRouter.go("/receive")
            TestRouter.push(TestRouter.transferDetailLocation("7"))
            const first = host.currentItem
            TestRouter.push(TestRouter.transferDetailLocation("8"))
            compare(host.depth, 3)
            verify(host.currentItem !== first)
            for (const page of [first, host.currentItem]) {
                compare(page.objectName, "file-page-transfer-detail")
                compare(page.given, "detail services")
            }
            compare(first.route.params.transferId, "7")
            compare(host.currentItem.route.params.transferId, "8")
        }
    }
}
