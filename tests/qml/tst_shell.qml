import QtQuick
import QtTest
import Plimo.Shell
import PlimoTest

Item {
    id: root

    width: 900
    height: 700

    QtObject {
        id: activity
        property bool sendActive: false
        property bool receiveActive: false
    }

    DesktopShell {
        id: shell

        anchors.fill: parent
        router: TestRouter
        windowStyle: TestWindowStyle
        activity: activity
    }

    TestCase {
        name: "DesktopShell"
        when: windowShown

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children
            for (let i = 0; i < kids.length; ++i) {
                const found = findByName(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function entry(path) {
            return findByName(shell, "navEntry:" + path)
        }

        function pageHost() {
            return findByName(shell, "pageHost")
        }

        function init() {
            TestRouter.go("/home")
            TestWindowStyle.sidebarWidth = 180
            activity.sendActive = false
            activity.receiveActive = false
        }

        function test_sidebarHasFourEntriesWithTheActiveOneHighlighted() {
            const paths = ["/home", "/send", "/receive", "/me"]
            for (const path of paths)
                verify(entry(path) !== null, path)
            verify(entry("/home").active)
            verify(!entry("/send").active)
            compare(findByName(shell, "sidebar").width, 180)
        }

        function test_clickingAnEntryRoutesAndSwitchesThePage_data() {
            return [
                {tag: "sent", path: "/send", page: "page-send"},
                {tag: "received", path: "/receive", page: "page-receive"},
                {tag: "me", path: "/me", page: "page-me"},
                {tag: "transfer", path: "/home", page: "page-home"}
            ]
        }

        function test_clickingAnEntryRoutesAndSwitchesThePage(data) {
            mouseClick(entry(data.path))
            compare(TestRouter.matchedLocation, data.path)
            verify(entry(data.path).active)
            compare(pageHost().currentItem.objectName, data.page)
            compare(pageHost().depth, 1)
        }

        function test_detailPageStacksAndHighlightsNoEntry() {
            TestRouter.go("/receive")
            TestRouter.push("/transfer/detail/42?category=media")
            compare(pageHost().depth, 2)
            compare(pageHost().currentItem.objectName, "page-transfer-detail")
            for (const path of ["/home", "/send", "/receive", "/me"])
                verify(!entry(path).active, path)
            TestRouter.pop()
            compare(pageHost().depth, 1)
            compare(pageHost().currentItem.objectName, "page-receive")
        }

        function test_sidebarResizeStaysWithinBounds() {
            const handle = findByName(shell, "sidebarResizeHandle")
            mouseDrag(handle, 3, 300, 500, 0)
            tryCompare(TestWindowStyle, "sidebarWidth", 320)
            compare(findByName(shell, "sidebar").width, 320)
            compare(pageHost().x, 320)
            mouseDrag(findByName(shell, "sidebarResizeHandle"), 3, 300, -500, 0)
            tryCompare(TestWindowStyle, "sidebarWidth", 160)
        }

        // Assistive technology finds the handle by its name and moves it with its actions.
        function test_sidebarResizeHandleIsNamedAndActionable() {
            const handle = findByName(shell, "sidebarResizeHandle")
            compare(handle.Accessible.role, Accessible.Grip)
            compare(handle.Accessible.name, "Resize sidebar")
            handle.Accessible.increaseAction()
            tryCompare(TestWindowStyle, "sidebarWidth", 200)
            handle.Accessible.decreaseAction()
            tryCompare(TestWindowStyle, "sidebarWidth", 180)
        }

        function test_activityDotsAreNamedIndicators() {
            activity.sendActive = true
            activity.receiveActive = true
            const send = findByName(entry("/send"), "activityDot")
            const receive = findByName(entry("/receive"), "activityDot")
            compare(send.Accessible.role, Accessible.Indicator)
            compare(send.Accessible.name, "Sending")
            compare(receive.Accessible.name, "Receiving")
        }

        function test_activityDotsFollowTheActivity() {
            const dot = findByName(entry("/send"), "activityDot")
            verify(!dot.visible)
            activity.sendActive = true
            verify(dot.visible)
            verify(!findByName(entry("/receive"), "activityDot").visible)
            verify(!findByName(entry("/home"), "activityDot").visible)
            activity.receiveActive = true
            verify(findByName(entry("/receive"), "activityDot").visible)
        }
    }
}
