import QtQuick
import QtQuick.Controls
import QtTest
import Plimo.Theme
import Plimo.App
import PlimoTest

Item {
    id: root

    width: 900
    height: 700

    Component {
        id: appComponent
        OrvelApp {
            router: TestRouter
            windowStyle: TestWindowStyle
            themePreference: TestThemePreference
            mePage: null
            clipboardLayer: null
            recordPages: null
            sendPage: null
            detailPage: null
            prompts: null
            activity: null
        }
    }

    TestCase {
        name: "OrvelApp"
        when: windowShown

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_layersThemeAndTitle() {
            TestRouter.go("/home")
            TestThemePreference.preference = 2
            const app = createTemporaryObject(appComponent, root)
            verify(app !== null)
            // A stored dark preference is dark from the start.
            verify(Theme.dark)
            compare(findByName(app, "pageBackground").color, Theme.colors.pageBackground)
            verify(findByName(app, "desktopShell") !== null)
            compare(findByName(app, "pageHost").currentItem.objectName, "page-home")
            compare(app.Window.window.title, qsTrId("app.title"))

            TestThemePreference.preference = 1
            tryCompare(Theme, "dark", false)
        }

        // Each page the first screen does not show comes from its own file, with what the root
        // view hands it.
        function test_laterPagesGetWhatTheRootViewHands_data() {
            return [
                {tag: "settings", path: "/me", page: "page-me", property: "themePreference",
                 value: TestThemePreference},
                {tag: "sent", path: "/send", page: "page-send", property: "router",
                 value: TestRouter},
                {tag: "received", path: "/receive", page: "page-receive", property: "router",
                 value: TestRouter},
                {tag: "detail", path: "/transfer/detail/42?category=media",
                 page: "page-transfer-detail", property: "router", value: TestRouter}
            ]
        }

        function test_laterPagesGetWhatTheRootViewHands(data) {
            TestRouter.go(data.path)
            const app = createTemporaryObject(appComponent, root)
            verify(app !== null)
            const page = findByName(app, "pageHost").currentItem
            verify(page !== null)
            compare(page.objectName, data.page)
            compare(page[data.property], data.value)
            // The page has every property the root view hands it.
            const handed = findByName(app, "desktopShell").pageProperties[page.route.name]
            verify(Object.keys(handed).length > 0)
            for (const name in handed)
                verify(name in page, name)
        }

        function dangerTitle() {
            const title = findByName(root.Overlay.overlay, "dangerTitle")
            return title && title.visible ? title.text : ""
        }

        function test_dangerRequestsShowOneAtATime() {
            const app = createTemporaryObject(appComponent, root)
            verify(app !== null)
            TestDanger.ask("Remove the phone?")
            tryVerify(() => dangerTitle() === "Remove the phone?")
            // A second request dismisses the first: it answers false.
            TestDanger.ask("Remove the laptop?")
            tryVerify(() => dangerTitle() === "Remove the laptop?")
            tryVerify(() => TestDanger.answers.length === 1)
            compare(TestDanger.answers, [false])
            mouseClick(findByName(root.Overlay.overlay, "dialogConfirmButton"))
            tryVerify(() => TestDanger.answers.length === 2)
            compare(TestDanger.answers, [false, true])
        }
    }
}
