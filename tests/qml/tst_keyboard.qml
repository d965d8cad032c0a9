import QtQuick
import QtTest
import Plimo.Ui
import Plimo.Records
import Plimo.Shell
import Plimo.Prompts
import Plimo.Send
import Plimo.Settings
import PlimoTest

// Keyboard only: the sidebar, the record cards' buttons and an incoming prompt are reached and
// used with Tab, Shift+Tab, the arrows, Space, Enter and Escape; the focused control shows its
// ring.
Item {
    id: root

    width: 900
    height: 700

    function record(id, status, extra) {
        const base = {transferId: id, status: status, pausedReason: 0, pausedBy: "",
                      failedReason: 0, deviceName: "Pixel", devicePlatform: 1, hasProgress: true,
                      transferredBytes: 512, totalBytes: 1024, speed: 2048, remainingMs: 42000,
                      previewMediaCount: 0, previewFileCount: 0, previewDirectoryCount: 0}
        return Object.assign(base, extra || {})
    }

    Component {
        id: shellComponent

        DesktopShell {
            anchors.fill: parent
            router: TestRouter
            windowStyle: TestWindowStyle
        }
    }

    // Stands in for a received-records model: one loaded page.
    Component {
        id: receivedModelComponent

        ListModel {
            property int status: 2
            signal pageLoaded

            function maybeLoadMore(distance) { return false }
            function loadRecords() {}
            function rowOfId(id) {
                for (let i = 0; i < count; ++i) {
                    if (get(i).transferId === id)
                        return i
                }
                return -1
            }
        }
    }

    Component {
        id: receivedListComponent

        ReceiverCardList {
            anchors.fill: parent
            cardCommands: TestCardCommands
        }
    }

    Component {
        id: outsideComponent

        Item {
            width: 10
            height: 10
            activeFocusOnTab: true
        }
    }

    Component {
        id: sentListComponent

        SenderCardList {
            anchors.fill: parent
            cardCommands: TestCardCommands
        }
    }

    Component {
        id: previewCardComponent

        ReceiveCard {
            width: 600
            commandServices: TestCardCommands
        }
    }

    Component {
        id: promptFixtureComponent

        Item {
            anchors.fill: parent

            DesktopShell {
                anchors.fill: parent
                router: TestRouter
                windowStyle: TestWindowStyle
            }

            DesktopIncomingPromptLayer {
                objectName: "incomingPrompts"
                anchors.fill: parent
                windowStyle: TestWindowStyle
                controller: null
            }
        }
    }

    // A received list beside the sidebar and the prompts over both, as on the Received page.
    Component {
        id: promptOverCardsComponent

        Item {
            property alias model: list.model

            anchors.fill: parent

            DesktopShell {
                anchors.fill: parent
                router: TestRouter
                windowStyle: TestWindowStyle
            }

            ReceiverCardList {
                id: list

                x: 300
                width: 500
                height: parent.height
                cardCommands: TestCardCommands
            }

            DesktopIncomingPromptLayer {
                objectName: "incomingPrompts"
                anchors.fill: parent
                windowStyle: TestWindowStyle
                controller: null
            }
        }
    }

    // A modal dialog over the sidebar: the received text, or the stop confirmation.
    Component {
        id: textDialogOverShellComponent

        Item {
            anchors.fill: parent

            DesktopShell {
                anchors.fill: parent
                router: TestRouter
                windowStyle: TestWindowStyle
            }

            ClipboardReceiveDialog {
                objectName: "modal"
                anchors.fill: parent
                senderName: "Pixel"
                text: "The meeting moved to 14:30."
            }
        }
    }

    Component {
        id: stopConfirmationOverShellComponent

        Item {
            property alias dialog: confirmation

            anchors.fill: parent

            DesktopShell {
                anchors.fill: parent
                router: TestRouter
                windowStyle: TestWindowStyle
            }

            AppDangerConfirmDialog {
                id: confirmation
            }
        }
    }

    // A control that opens a popup, a control after it and the popups a page opens: the stop
    // confirmation, the questions, the appearance menu and a device's menu.
    Component {
        id: popupOpenerComponent

        Item {
            property alias opener: opener
            property alias danger: danger
            property alias faq: faq
            property alias appearance: appearance
            property alias menu: menu

            FocusKeeper {}

            anchors.fill: parent

            AppButton {
                id: opener

                objectName: "opener"
                text: "Open"
            }

            AppButton {
                objectName: "after"
                y: 60
                text: "After"
            }

            MeAppearanceSelector {
                id: appearance

                y: 120
                options: ListModel {
                    property string currentLabel: "Light"

                    ListElement { value: 0; label: "System"; current: false }
                    ListElement { value: 1; label: "Light"; current: true }
                }
            }

            AppDangerConfirmDialog {
                id: danger
            }

            MeFaqDialog {
                id: faq
            }

            AnchoredContextMenu {
                id: menu

                entries: [{label: "Remove", icon: "trash-2", value: "remove"}]
            }
        }
    }

    // The send page with its test context; the text of the clipboard entry is set by each test.
    Component {
        id: sendPageComponent

        TransferPage {
            anchors.fill: parent
            context: TestSendPage

            FocusKeeper {}
        }
    }

    // A button under the application's received-text layer.
    Component {
        id: clipboardLayerComponent

        Item {
            anchors.fill: parent

            AppButton {
                objectName: "opener"
                text: "Opener"
            }

            ClipboardReceiveDialogLayer {
                anchors.fill: parent
                controller: TestClipboard.layer
            }
        }
    }

    // The received-text layer over a page that counts the clicks it gets.
    Component {
        id: clipboardOverClicksComponent

        Item {
            property alias clicks: page.clicks

            anchors.fill: parent

            MouseArea {
                id: page

                property int clicks: 0

                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onClicked: clicks += 1
            }

            ClipboardReceiveDialogLayer {
                anchors.fill: parent
                controller: TestClipboard.layer
            }
        }
    }

    // A file list between two buttons, its rows in a list model a test removes from.
    Component {
        id: fileListComponent

        Column {
            property alias rows: rows

            width: 500

            FocusKeeper {}

            AppButton {
                objectName: "before"
                text: "Before"
            }

            DesktopTransferFileList {
                width: parent.width
                height: implicitHeight
                items: ListModel {
                    id: rows

                    ListElement { path: "/a"; name: "a.txt"; sizeText: "1 KB"; kind: 1 }
                    ListElement { path: "/b"; name: "b.txt"; sizeText: "1 KB"; kind: 1 }
                    ListElement { path: "/c"; name: "c.txt"; sizeText: "1 KB"; kind: 1 }
                }
            }

            AppButton {
                objectName: "after"
                text: "After"
            }
        }
    }

    SignalSpy {
        id: openSpy
        signalName: "openDetails"
    }

    SignalSpy {
        id: chosenSpy
        signalName: "chosen"
    }

    SignalSpy {
        id: acceptSpy
        signalName: "accepted"
    }

    SignalSpy {
        id: dismissSpy
        signalName: "dismissed"
    }

    SignalSpy {
        id: answerSpy
        signalName: "finished"
    }

    TestCase {
        name: "KeyboardWalk"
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

        function focused() {
            return root.Window.activeFocusItem
        }

        // The prompt card of the layer in `fixture`, once the layer has it: it is made after the
        // window's next frame, in steps between frames, and is in the scene before it is done.
        function madePrompt(fixture) {
            const layer = findByName(fixture, "incomingPrompts")
            tryVerify(() => layer.prompt !== null, 30000)
            return layer.prompt
        }

        // The focused control's objectName, or its accessible name when it has none.
        function focusedName() {
            const item = focused()
            if (!item)
                return ""
            return item.objectName.length > 0 ? item.objectName : item.Accessible.name
        }

        function ringShown(item) {
            const ring = findByName(item, "focusRing")
            return ring !== null && ring.visible
        }

        function tab() {
            keyClick(Qt.Key_Tab)
        }

        function backtab() {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        }

        function init() {
            TestRouter.go("/home")
            TestCardActions.clear()
        }

        function test_sidebarEntriesByTabArrowsSpaceAndEnter() {
            const shell = createTemporaryObject(shellComponent, root)
            verify(shell !== null)
            const entry = path => findByName(shell, "navEntry:" + path)
            tab()
            compare(focusedName(), "navEntry:/home")
            verify(ringShown(entry("/home")))
            verify(!ringShown(entry("/send")))

            const downs = ["/send", "/receive", "/me", "/me"]
            for (const path of downs) {
                keyClick(Qt.Key_Down)
                compare(focusedName(), "navEntry:" + path)
            }
            keyClick(Qt.Key_Up)
            compare(focusedName(), "navEntry:/receive")
            verify(ringShown(entry("/receive")))
            verify(!ringShown(entry("/me")))
            keyClick(Qt.Key_Space)
            compare(TestRouter.matchedLocation, "/receive")
            compare(focusedName(), "navEntry:/receive", "the focus stays on the entry")

            // The current entry says so to assistive technology, the others do not.
            compare(entry("/receive").Accessible.role, Accessible.PageTab)
            verify(entry("/receive").Accessible.checked)
            verify(entry("/receive").Accessible.selected)
            verify(!entry("/home").Accessible.checked)
            verify(!entry("/home").Accessible.selected)

            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Return)
            compare(TestRouter.matchedLocation, "/send")
            backtab()
            compare(focusedName(), "navEntry:/home")
            tab()
            tab()
            compare(focusedName(), "navEntry:/receive")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(focusedName(), "navEntry:/home", "the arrows stop at the first entry")
        }

        function test_cardButtonsInReadingOrder() {
            const model = createTemporaryObject(receivedModelComponent, root)
            model.append(root.record("1", 1))  // waiting: Reject, Accept
            model.append(root.record("2", 2))  // receiving: pause, stop
            model.append(root.record("3", 4))  // done: no buttons
            model.append(root.record("4", 3, {pausedReason: 1}))  // paused: resume, stop
            const list = createTemporaryObject(receivedListComponent, root, {model: model})
            verify(list !== null)
            tryVerify(() => list.listView.count === 4 && list.listView.itemAtIndex(3) !== null)
            compare(list.listView.Accessible.name, qsTrId("nav.received"))

            const order = []
            for (let i = 0; i < 6; ++i) {
                tab()
                order.push(focused().Accessible.name)
                verify(ringShown(focused()), focused().Accessible.name)
            }
            compare(order, [qsTrId("records.receive.reject"), qsTrId("records.receive.accept"),
                            findByName(list.listView.itemAtIndex(1), "primaryAction").label,
                            qsTrId("records.receive.stopTransfer"),
                            findByName(list.listView.itemAtIndex(3), "primaryAction").label,
                            qsTrId("records.receive.stopTransfer")])
            verify(order[2] !== order[4], "pause on the second card, resume on the fourth")

            // Back to the first card's Accept and use it; Space pauses the second card.
            for (let i = 0; i < 4; ++i)
                backtab()
            compare(focused().Accessible.name, qsTrId("records.receive.accept"))
            keyClick(Qt.Key_Return)
            tab()
            keyClick(Qt.Key_Space)
            tryVerify(() => TestCardActions.calls.length === 2)
            compare(TestCardActions.calls, ["acceptReceive:1", "pauseReceive:2"])
        }

        function test_sentCardButtonsInReadingOrder() {
            const model = createTemporaryObject(receivedModelComponent, root)
            model.append(root.record("1", 2))  // sending: pause, stop
            model.append(root.record("2", 1))  // waiting for the peer: cancel
            const list = createTemporaryObject(sentListComponent, root, {model: model})
            verify(list !== null)
            tryVerify(() => list.listView.count === 2 && list.listView.itemAtIndex(1) !== null)
            compare(list.listView.Accessible.name, qsTrId("nav.sent"))
            const order = []
            for (let i = 0; i < 3; ++i) {
                tab()
                order.push(focused().Accessible.name)
            }
            compare(order, [findByName(list.listView.itemAtIndex(0), "primaryAction").label,
                            qsTrId("records.stopTransfer"), qsTrId("common.cancel")])
            backtab()
            compare(focused().Accessible.name, qsTrId("records.stopTransfer"))
        }

        // A list longer than the window: Tab and Shift+Tab walk every card in order, each stop
        // scrolled into sight, and go on past the list's ends; the list itself is no stop.
        function test_longListWalkedInOrderInSight_data() {
            return [{tag: "received", list: receivedListComponent},
                    {tag: "sent", list: sentListComponent}]
        }

        function test_longListWalkedInOrderInSight(data) {
            const model = createTemporaryObject(receivedModelComponent, root)
            const count = 12
            for (let i = 0; i < count; ++i)
                model.append(root.record(String(i + 1), 2))  // moving: pause, stop
            // A control before the list, as the sidebar is.
            const outside = createTemporaryObject(outsideComponent, root)
            const list = createTemporaryObject(data.list, root, {model: model})
            verify(list !== null)
            tryVerify(() => list.listView.count === count && list.listView.itemAtIndex(0) !== null)
            outside.forceActiveFocus(Qt.TabFocusReason)
            const view = list.listView
            const rowOf = item => {
                while (item && item.parent !== view.contentItem)
                    item = item.parent
                return item
            }
            const check = (row, what) => {
                const item = focused()
                verify(item !== null && item !== view, what + ": the focus is on the list")
                compare(rowOf(item), view.itemAtIndex(row), what + ": the card")
                const top = item.mapToItem(view, 0, 0).y
                verify(top >= 0 && top + item.height <= view.height, what + ": out of sight")
                verify(ringShown(item), what + ": no ring")
            }
            // The list's edges pass the focus on once the key's own focus change is over.
            const cameTo = row => tryVerify(() => rowOf(focused()) === view.itemAtIndex(row))
            for (let row = 0; row < count; ++row) {
                for (const button of ["pause", "stop"]) {
                    tab()
                    if (row === 0 && button === "pause")
                        cameTo(0)
                    check(row, "Tab to " + button + " of card " + (row + 1))
                }
            }
            // Past the end the focus leaves the list (round to the control before it); Shift+Tab
            // comes back in at the last card.
            tab()
            tryCompare(root.Window, "activeFocusItem", outside, 5000, "Tab past the last card")
            backtab()
            cameTo(count - 1)
            for (let row = count - 1; row >= 0; --row) {
                for (const button of ["stop", "pause"]) {
                    check(row, "Shift+Tab to " + button + " of card " + (row + 1))
                    backtab()
                }
            }
            tryCompare(root.Window, "activeFocusItem", outside, 5000,
                       "Shift+Tab past the first card")
        }

        function test_previewRowsAndMediaAreTabStops() {
            const card = createTemporaryObject(previewCardComponent, root, {
                record: root.record("5", 1, {
                    previewEntries: [
                        {fileId: 1, name: "a.png", kind: "image", size: 5,
                         previewPath: "/nonexistent/a.png"},
                        {fileId: 2, name: "b.txt", kind: "file", size: 5, previewPath: ""}],
                    previewMediaCount: 1, previewFileCount: 3})
            })
            verify(card !== null)
            const names = []
            for (let i = 0; i < 5; ++i) {
                tab()
                names.push(focused().Accessible.name)
                verify(ringShown(focused()), focused().Accessible.name)
            }
            compare(names[0], Texts.fill(qsTrId("transferPreview.openMediaLabel"), {index: 1}))
            compare(names[1], Texts.fill(qsTrId("transferPreview.openFileLabel"), {name: "b.txt"}))
            compare(names[3], qsTrId("records.receive.reject"))
            compare(names[4], qsTrId("records.receive.accept"))
        }

        function test_promptTakesTheFocusAndGivesItBack() {
            const fixture = createTemporaryObject(promptFixtureComponent, root)
            verify(fixture !== null)
            const prompt = madePrompt(fixture)
            verify(!prompt.visible)
            acceptSpy.target = prompt
            dismissSpy.target = prompt
            acceptSpy.clear()
            dismissSpy.clear()
            tab()
            keyClick(Qt.Key_Down)
            compare(focusedName(), "navEntry:/send")

            // A prompt appears (as the controller shows one): Accept has the focus and its ring.
            prompt.visible = true
            compare(focusedName(), "promptAccept")
            verify(ringShown(findByName(prompt, "promptAccept")))
            tab()
            compare(focusedName(), "promptReject")
            tab()
            compare(focusedName(), "promptClose")
            verify(ringShown(findByName(prompt, "promptClose")))
            backtab()
            compare(focusedName(), "promptReject")
            backtab()
            compare(focusedName(), "promptAccept")
            // Out of the prompt either way: back where the person was.
            backtab()
            compare(focusedName(), "navEntry:/send")

            prompt.visible = false
            prompt.visible = true
            compare(focusedName(), "promptAccept")
            keyClick(Qt.Key_Escape)
            compare(dismissSpy.count, 1)
            prompt.visible = false  // the controller closes it
            compare(focusedName(), "navEntry:/send")

            prompt.visible = true
            keyClick(Qt.Key_Space)
            compare(acceptSpy.count, 1)
            prompt.visible = false
            compare(focusedName(), "navEntry:/send")

            // The close button closes with Space too, and Tab past it leaves the prompt.
            prompt.visible = true
            tab()
            tab()
            keyClick(Qt.Key_Space)
            compare(dismissSpy.count, 2)
            tab()
            compare(focusedName(), "navEntry:/send")
        }

        // Tab and Shift+Tab stay among a modal dialog's controls, however often pressed, and
        // each stop shows its ring.
        function test_modalDialogKeepsTheFocus_data() {
            return [
                {tag: "received text", component: textDialogOverShellComponent, stops: 3},
                {tag: "stop confirmation", component: stopConfirmationOverShellComponent, stops: 2},
            ]
        }

        function test_modalDialogKeepsTheFocus(data) {
            const fixture = createTemporaryObject(data.component, root)
            verify(fixture !== null)
            let inside = findByName(fixture, "modal")
            if (fixture.dialog) {
                fixture.dialog.ask("Stop the transfer?", "It cannot go on.", "Cancel", "Stop")
                tryCompare(fixture.dialog, "opened", true)
                inside = fixture.dialog.contentItem
            }
            const within = item => {
                for (let each = item; each; each = each.parent) {
                    if (each === inside)
                        return true
                }
                return false
            }
            for (const key of [Qt.Key_Tab, Qt.Key_Backtab]) {
                const seen = new Set()
                for (let i = 0; i < 2 * data.stops + 1; ++i) {
                    keyClick(key, key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier)
                    verify(within(focused()), "the focus left the dialog for " + focusedName())
                    verify(ringShown(focused()), focusedName())
                    seen.add(focused())
                }
                compare(seen.size, data.stops)
            }
        }

        // The appearance menu opens on its current choice; the arrows move among the choices
        // (round the end) and Return or Space takes one.
        function test_appearanceMenuByKeyboard_data() {
            return [
                {tag: "Down, Return", keys: [Qt.Key_Down, Qt.Key_Return], chosen: 0},
                {tag: "Up, Space", keys: [Qt.Key_Up, Qt.Key_Space], chosen: 0},
                {tag: "Down twice, Enter", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Enter],
                 chosen: 1},
            ]
        }

        function test_appearanceMenuByKeyboard(data) {
            const fixture = createTemporaryObject(popupOpenerComponent, root)
            const selector = fixture.appearance
            chosenSpy.target = selector
            chosenSpy.clear()
            selector.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(selector, "menuOpen", true)
            compare(focused().Accessible.name, "Light")
            for (const key of data.keys)
                keyClick(key)
            tryCompare(selector, "menuOpen", false)
            compare(chosenSpy.count, 1)
            compare(chosenSpy.signalArguments[0][0], data.chosen)
        }

        // The selector is announced as what it is, in the current language; the current choice
        // is its description and follows the choice.
        function test_appearanceSelectorIsNamedByItsLabel() {
            const selector = createTemporaryObject(popupOpenerComponent, root).appearance
            compare(selector.Accessible.name, qsTrId("me.appearance"))
            compare(selector.Accessible.description, "Light")
            selector.options.currentLabel = "System"
            compare(selector.Accessible.description, "System")
        }

        // The send page's clipboard entry is reached with Tab and shows its ring; the menu key
        // and Shift+F10 open its menu. Closed without a choice, the focus is back on the entry;
        // its Remove takes the text away.
        function test_clipboardEntryMenuByKeyboard_data() {
            return [
                {tag: "menu key, Escape", key: Qt.Key_Menu, modifiers: Qt.NoModifier,
                 keys: [Qt.Key_Escape], removed: false},
                {tag: "Shift+F10, Escape", key: Qt.Key_F10, modifiers: Qt.ShiftModifier,
                 keys: [Qt.Key_Escape], removed: false},
                {tag: "menu key, Remove", key: Qt.Key_Menu, modifiers: Qt.NoModifier,
                 keys: [Qt.Key_Down, Qt.Key_Return], removed: true},
            ]
        }

        function test_clipboardEntryMenuByKeyboard(data) {
            const page = createTemporaryObject(sendPageComponent, root)
            page.selection.setClipboardText("hello")
            const entry = findByName(page, "clipboardEntry")
            tryVerify(() => entry.visible)
            for (let tabs = 0; focused() !== entry && tabs < 20; ++tabs)
                tab()
            verify(focused() === entry, "the focus is on " + focusedName())
            verify(ringShown(entry))

            keyClick(data.key, data.modifiers)
            tryVerify(() => {
                const remove = findByName(root.Window.contentItem, "menuEntry-remove")
                return remove !== null && remove.visible
            })
            tryVerify(() => focused() !== entry)
            for (const key of data.keys)
                keyClick(key)
            if (data.removed) {
                tryCompare(page.selection, "hasClipboardText", false)
            } else {
                tryVerify(() => focused() === entry, 2000, "the focus is on " + focusedName())
                verify(ringShown(entry))
                verify(page.selection.hasClipboardText)
            }
            page.selection.removeClipboardText()
        }

        // As a person clicks a card: its device name, icon, status and progress line are no
        // buttons and do nothing; a preview row of an ended transfer opens its detail page at
        // that row's category, of a running one only says to come back later.
        function test_clickingACardsParts_data() {
            return [
                {tag: "device name", status: 4, target: "deviceName", opens: false},
                {tag: "device icon", status: 4, target: "devicePlatformIcon", opens: false},
                {tag: "status", status: 4, target: "tailTitle", opens: false},
                {tag: "progress line", status: 2, target: "progressDetail", opens: false},
                {tag: "file row, completed", status: 4, target: "fileRow-0", opens: true},
                {tag: "file row, failed", status: 5, target: "fileRow-0", opens: true},
                {tag: "file row, receiving", status: 2, target: "fileRow-0", opens: false},
            ]
        }

        function test_clickingACardsParts(data) {
            const card = createTemporaryObject(previewCardComponent, root, {
                record: root.record("9", data.status, {
                    previewEntries: [{fileId: 1, name: "b.txt", kind: "file", size: 5,
                                      previewPath: ""}],
                    previewFileCount: 1})
            })
            openSpy.target = card
            openSpy.clear()
            tryVerify(() => findByName(card, data.target) !== null
                      && findByName(card, data.target).visible)
            const target = findByName(card, data.target)
            mouseClick(target, target.width / 2, target.height / 2)
            wait(50)
            compare(openSpy.count, data.opens ? 1 : 0)
            if (data.opens)
                compare(openSpy.signalArguments[0][0], TransferCardViews.fileCategory())
        }

        // While a send runs, nothing of the selection is pressable: Tab passes over the quick
        // actions, the clipboard text and the rows, and a right click opens no menu.
        function test_whileSendingTheSelectionIsNotPressable() {
            const page = createTemporaryObject(sendPageComponent, root)
            page.selection.setClipboardText("hello")
            const panel = findByName(page, "transferUploadPanel")
            const entry = findByName(page, "clipboardEntry")
            tryVerify(() => entry.visible)
            page.selection.setSending(true)
            const inPanel = item => {
                for (let each = item; each; each = each.parent) {
                    if (each === panel)
                        return true
                }
                return false
            }
            for (let i = 0; i < 12; ++i) {
                tab()
                verify(!inPanel(focused()), "Tab reached " + focusedName())
            }
            mouseClick(entry, entry.width / 2, entry.height / 2, Qt.RightButton)
            wait(50)
            const remove = findByName(root.Window.contentItem, "menuEntry-remove")
            verify(remove === null || !remove.visible, "a menu opened")
            page.selection.setSending(false)
            page.selection.removeClipboardText()
        }

        // Return and the keypad's Enter press every kind of button, as Space does.
        function test_returnAndEnterPress_data() {
            const rows = []
            for (const [keyName, key] of [["Return", Qt.Key_Return], ["Enter", Qt.Key_Enter]]) {
                rows.push({tag: keyName + " on a card's icon button", key: key, status: 2,
                           target: "primaryAction", call: "pauseReceive:9"})
                rows.push({tag: keyName + " on a card's decision button", key: key, status: 1,
                           target: "acceptButton", call: "acceptReceive:9"})
                rows.push({tag: keyName + " on a card's file row", key: key, status: 4,
                           target: "fileRow-0", opens: true})
                rows.push({tag: keyName + " on the questions' close button", key: key,
                           faq: true})
            }
            return rows
        }

        function test_returnAndEnterPress(data) {
            if (data.faq) {
                const fixture = createTemporaryObject(popupOpenerComponent, root)
                fixture.faq.open()
                tryCompare(fixture.faq, "opened", true)
                const close = findByName(fixture.faq.contentItem, "faqClose")
                close.forceActiveFocus(Qt.TabFocusReason)
                keyClick(data.key)
                tryCompare(fixture.faq, "visible", false)
                return
            }
            const card = createTemporaryObject(previewCardComponent, root, {
                record: root.record("9", data.status, {
                    previewEntries: [{fileId: 1, name: "b.txt", kind: "file", size: 5,
                                      previewPath: ""}],
                    previewFileCount: 1})
            })
            openSpy.target = card
            openSpy.clear()
            tryVerify(() => findByName(card, data.target) !== null)
            findByName(card, data.target).forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            if (data.opens)
                tryCompare(openSpy, "count", 1)
            else
                tryVerify(() => TestCardActions.calls.indexOf(data.call) >= 0, 2000,
                          String(TestCardActions.calls))
        }

        // A control that goes away with the focus (removed by its own menu, hidden by its own
        // press, its row taken out of the list) passes it to the nearest control of the same part
        // of the page, so Tab goes on from there instead of the top of the window.
        function test_focusStaysWhenItsControlGoes_data() {
            const menuRemove = [Qt.Key_Menu, Qt.Key_Down, Qt.Key_Return]
            return [
                {tag: "clipboard text removed by its menu", page: true, start: "clipboardEntry",
                 keys: menuRemove, focusAfter: "pasteButton"},
                {tag: "clear selection pressed", page: true, start: "clearSelectionButton",
                 keys: [Qt.Key_Space], focusAfter: "pasteButton"},
                {tag: "first row removed", row: 0, removeAt: 0, focusAfter: "b.txt"},
                {tag: "middle row removed", row: 1, removeAt: 1, focusAfter: "c.txt"},
                {tag: "last row removed", row: 2, removeAt: 2, focusAfter: "b.txt"},
                {tag: "last row removed later", row: 2, removeAt: 2, later: true,
                 focusAfter: "b.txt"},
                // A person at the mouse gets no ring they did not ask for.
                {tag: "row removed after a click", row: 1, removeAt: 1, click: true,
                 focusAfter: ""},
            ]
        }

        function test_focusStaysWhenItsControlGoes(data) {
            const named = name => item => item !== null
                          && (item.objectName === name || item.Accessible.name.startsWith(name))
            if (data.page) {
                const page = createTemporaryObject(sendPageComponent, root)
                page.selection.setClipboardText("hello")
                const start = findByName(page, data.start)
                tryVerify(() => start.visible)
                start.forceActiveFocus(Qt.TabFocusReason)
                for (const key of data.keys) {
                    keyClick(key)
                    wait(0)
                }
                tryCompare(page.selection, "hasClipboardText", false)
            } else {
                const fixture = createTemporaryObject(fileListComponent, root)
                tab()
                for (let i = 0; i <= data.row; ++i)
                    tab()
                verify(named(["a.txt", "b.txt", "c.txt"][data.row])(focused()), focusedName())
                if (data.click)
                    mouseClick(focused(), 10, 10)
                if (data.later)
                    Qt.callLater(() => fixture.rows.remove(data.removeAt))
                else
                    fixture.rows.remove(data.removeAt)
            }
            if (data.focusAfter.length === 0) {
                wait(100)
                verify(!focused() || !focused().activeFocusOnTab, "the focus is on " + focusedName())
                return
            }
            tryVerify(() => named(data.focusAfter)(focused()), 2000,
                      "the focus is on " + (focused() ? focusedName() : "nothing"))
            verify(focused() !== root.Window.contentItem)
        }

        // A received text takes the focus; when its dialog closes, by Escape or by one of its
        // buttons, the focus is back on the control that had it.
        function test_focusGoesBackAfterAReceivedText_data() {
            return [
                {tag: "Escape", keys: [Qt.Key_Escape]},
                {tag: "its first button", keys: [Qt.Key_Tab, Qt.Key_Space]},
                {tag: "a newer text, then Escape", newer: true, keys: [Qt.Key_Escape]},
            ]
        }

        function test_focusGoesBackAfterAReceivedText(data) {
            const fixture = createTemporaryObject(clipboardLayerComponent, root)
            const opener = findByName(fixture, "opener")
            opener.forceActiveFocus(Qt.TabFocusReason)
            TestClipboard.receive("Pixel", "The meeting moved to 14:30.")
            tryVerify(() => focused() !== opener)
            if (data.newer) {
                TestClipboard.receive("Pixel", "No, to 15:00.")
                tryVerify(() => focused() !== opener)
            }
            for (const key of data.keys)
                keyClick(key)
            tryCompare(TestClipboard.layer, "shown", false)
            tryVerify(() => focused() === opener, 2000,
                      "the focus is on " + (focused() ? focusedName() : "nothing"))
        }

        // A click on the received text's dialog, anywhere but its buttons, neither closes it nor
        // reaches the page under it; a click beside the dialog closes it, and the page does not
        // see that one either.
        function test_clicksOnAReceivedTextStayOnIt_data() {
            return [
                {tag: "title", name: "clipboardDialogTitle", dismissed: false},
                {tag: "text", name: "clipboardDialogText", dismissed: false},
                {tag: "padding", name: "clipboardTextDialog", x: 4, y: 4, dismissed: false},
                {tag: "right button on the text", name: "clipboardDialogText",
                 button: Qt.RightButton, dismissed: false},
                {tag: "beside it", name: "clipboardBarrier", x: 4, y: 4, dismissed: true},
            ]
        }

        function test_clicksOnAReceivedTextStayOnIt(data) {
            const fixture = createTemporaryObject(clipboardOverClicksComponent, root)
            TestClipboard.receive("Pixel", "The meeting moved to 14:30.")
            tryVerify(() => findByName(fixture, data.name) !== null)
            const part = findByName(fixture, data.name)
            tryVerify(() => part.visible && part.width > 0)
            mouseClick(part, data.x !== undefined ? data.x : part.width / 2,
                       data.y !== undefined ? data.y : Math.min(part.height / 2, 10),
                       data.button !== undefined ? data.button : Qt.LeftButton)
            wait(50)
            compare(TestClipboard.layer.shown, !data.dismissed)
            compare(fixture.clicks, 0)
            if (TestClipboard.layer.shown)
                TestClipboard.layer.dismiss()
        }

        // The questions take the focus on their named dialog, not on the popup's own nameless
        // frame, so that assistive technology says what opened.
        function test_questionsFocusTheirNamedDialog() {
            const fixture = createTemporaryObject(popupOpenerComponent, root)
            fixture.opener.forceActiveFocus(Qt.TabFocusReason)
            fixture.faq.open()
            tryCompare(fixture.faq, "opened", true)
            compare(focused(), fixture.faq.contentItem)
            compare(focused().Accessible.role, Accessible.Dialog)
            compare(focused().Accessible.name, qsTrId("me.faq"))
        }

        // A destructive confirmation opens with the focus (and its ring) on the safe button, so a
        // key pressed straight away keeps what it asks about; Escape does too. Tab then reaches
        // the destructive button.
        function test_confirmationOpensOnItsSafeButton_data() {
            const stop = {cancel: "Continue transfer", confirm: "Stop transfer"}
            const remove = {cancel: "Cancel", confirm: "Remove"}
            return [
                Object.assign({tag: "stop, Return", keys: [Qt.Key_Return], confirmed: false}, stop),
                Object.assign({tag: "stop, Enter", keys: [Qt.Key_Enter], confirmed: false}, stop),
                Object.assign({tag: "stop, Space", keys: [Qt.Key_Space], confirmed: false}, stop),
                Object.assign({tag: "stop, Escape", keys: [Qt.Key_Escape], confirmed: false}, stop),
                Object.assign({tag: "stop, Tab, Return", keys: [Qt.Key_Tab, Qt.Key_Return],
                               confirmed: true}, stop),
                Object.assign({tag: "remove, Return", keys: [Qt.Key_Return], confirmed: false},
                              remove),
                Object.assign({tag: "remove, Escape", keys: [Qt.Key_Escape], confirmed: false},
                              remove),
            ]
        }

        function test_confirmationOpensOnItsSafeButton(data) {
            const fixture = createTemporaryObject(popupOpenerComponent, root)
            fixture.opener.forceActiveFocus(Qt.TabFocusReason)
            answerSpy.target = fixture.danger
            answerSpy.clear()
            fixture.danger.ask("Sure?", "It cannot be undone.", data.cancel, data.confirm)
            tryCompare(fixture.danger, "opened", true)
            const cancel = findByName(fixture.danger.contentItem, "dialogCancelButton")
            tryVerify(() => focused() === cancel, 2000,
                      "the focus is on " + (focused() ? focusedName() : "nothing"))
            compare(focused().Accessible.name, data.cancel)
            verify(ringShown(focused()))
            for (const key of data.keys)
                keyClick(key)
            tryCompare(answerSpy, "count", 1)
            compare(answerSpy.signalArguments[0][0], data.confirmed)
            tryCompare(fixture.danger, "visible", false)
            // Asked again, it opens on its safe button again, wherever the focus was last time.
            fixture.danger.ask("Sure?", "It cannot be undone.", data.cancel, data.confirm)
            tryCompare(fixture.danger, "opened", true)
            tryVerify(() => focused() === cancel, 2000,
                      "asked again, the focus is on " + (focused() ? focusedName() : "nothing"))
            keyClick(Qt.Key_Return)
            tryCompare(answerSpy, "count", 2)
            compare(answerSpy.signalArguments[1][0], false)
        }

        // When a popup closes, by Escape or by one of its own controls, the focus goes back to
        // the control that opened it (with its ring), so Tab goes on from there.
        function test_focusGoesBackAfterAPopup_data() {
            const danger = f => f.danger.ask("Stop the transfer?", "It cannot go on.", "Keep",
                                             "Stop")
            const faq = f => f.faq.open()
            const menu = f => f.menu.openAt(f.opener, 0, 0)
            return [
                {tag: "stop confirmation, Escape", open: danger, keys: [Qt.Key_Escape]},
                {tag: "stop confirmation, its cancel button", open: danger, keys: [Qt.Key_Space]},
                {tag: "questions, Escape", open: faq, keys: [Qt.Key_Escape]},
                {tag: "questions, their close button", open: faq,
                 keys: [Qt.Key_Tab, Qt.Key_Space]},
                {tag: "device menu, Escape", open: menu, keys: [Qt.Key_Escape]},
                {tag: "appearance menu, a choice", opener: "appearance",
                 keys: [Qt.Key_Space, Qt.Key_Tab, Qt.Key_Space]},
                {tag: "appearance menu, Escape", opener: "appearance",
                 keys: [Qt.Key_Space, Qt.Key_Escape]},
            ]
        }

        function test_focusGoesBackAfterAPopup(data) {
            const fixture = createTemporaryObject(popupOpenerComponent, root)
            const opener = data.opener === "appearance" ? fixture.appearance : fixture.opener
            opener.forceActiveFocus(Qt.TabFocusReason)
            if (data.open) {
                data.open(fixture)
                tryVerify(() => focused() !== opener)
            }
            for (const key of data.keys)
                keyClick(key)
            tryVerify(() => focused() === opener, 2000,
                      "the focus is on " + (focused() ? focusedName() : "nothing"))
        }

        // A menu choice that asks for a confirmation first (a device's Delete): the menu is gone
        // when the confirmation closes, so neither popup can give the focus back; answered No,
        // the focus is back on the control that opened the menu.
        function test_focusGoesBackAfterAMenuChoiceIsCancelled_data() {
            return [{tag: "Escape", keys: [Qt.Key_Escape]},
                    {tag: "its cancel button", keys: [Qt.Key_Space]}]
        }

        function test_focusGoesBackAfterAMenuChoiceIsCancelled(data) {
            const fixture = createTemporaryObject(popupOpenerComponent, root)
            const opener = fixture.opener
            const ask = () => fixture.danger.ask("Delete the device?", "It can be found again.",
                                                 "Cancel", "Delete")
            fixture.menu.chosen.connect(ask)
            opener.forceActiveFocus(Qt.TabFocusReason)
            fixture.menu.openAt(opener, 0, 0)
            tryVerify(() => focused() !== opener)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(fixture.danger, "opened", true)
            for (const key of data.keys)
                keyClick(key)
            tryCompare(fixture.danger, "visible", false)
            tryVerify(() => focused() === opener, 2000,
                      "the focus is on " + (focused() ? focusedName() : "nothing"))
            fixture.menu.chosen.disconnect(ask)
        }

        // With nothing focused before it, a prompt answered by Return gives the focus to its
        // transfer's card, and Tab goes on to the card's Pause; with no card shown, to the first
        // control of the window, so Tab goes on from there.
        function test_afterThePromptNothingHadTheFocusGoesToTheCard_data() {
            return [
                {tag: "its card is shown", promptedId: "7",
                 focusAfter: "desktop-receive-row-7", tabs: ["primaryAction"]},
                {tag: "no card of it", promptedId: "99",
                 focusAfter: "navEntry:/home", tabs: ["navEntry:/home"]},
            ]
        }

        function test_afterThePromptNothingHadTheFocusGoesToTheCard(data) {
            const model = createTemporaryObject(receivedModelComponent, root)
            model.append(root.record("6", 4))
            model.append(root.record("7", 2))
            const fixture = createTemporaryObject(promptOverCardsComponent, root, {model: model})
            verify(fixture !== null)
            tryVerify(() => findByName(fixture, "desktop-receive-row-7") !== null)
            const prompt = madePrompt(fixture)
            acceptSpy.target = prompt
            acceptSpy.clear()
            root.Window.contentItem.forceActiveFocus()

            findByName(fixture, "incomingPrompts").promptedTransferId = data.promptedId
            prompt.visible = true
            compare(focusedName(), "promptAccept")
            keyClick(Qt.Key_Return)
            compare(acceptSpy.count, 1)
            prompt.visible = false  // the controller closes it
            compare(focusedName(), data.focusAfter)
            verify(ringShown(focused()), focusedName())
            // The sidebar is one stop whose entries take the arrows; a card's first stop is its
            // Pause.
            if (data.focusAfter !== data.tabs[0])
                tab()
            compare(focusedName(), data.tabs[0])
            verify(ringShown(focused()), focusedName())
        }
    }
}
