import QtQuick
import QtTest
import Plimo.Ui
import Plimo.Send
import PlimoTest

Item {
    id: root

    width: 860
    height: 900

    Component {
        id: panelComponent
        TransferUploadPanel { width: 800 }
    }

    // The panel as the send page scrolls it: it is told which part of it is on screen.
    Component {
        id: scrolledPanelComponent

        Flickable {
            id: scroller

            property alias panel: scrolledPanel

            width: 860
            height: 700
            contentHeight: scrolledPanel.height

            TransferUploadPanel {
                id: scrolledPanel

                width: 800
                height: implicitHeight
                mediaExpanded: true
                viewTop: scroller.contentY - y
                viewBottom: viewTop + scroller.height
                scroller: scroller
            }
        }
    }

    // A button with a long tip at either edge of the window.
    Component {
        id: edgeButtonComponent

        IconButton {
            y: 20
            width: 36
            height: 36
            icon: "refresh-cw"
            label: "Refresh device list and look again"
        }
    }

    ListModel {
        id: manyFiles
    }

    ListModel {
        id: manyMedia
    }

    Component {
        id: gridComponent
        DesktopTransferMediaGrid { width: 400 }
    }

    Component {
        id: tileTapSpy
        SignalSpy { signalName: "tapped" }
    }

    Component {
        id: listComponent
        DesktopTransferFileList { width: 400 }
    }

    Component {
        id: cardComponent
        TransferNearbyDevicesCard {}
    }

    Component {
        id: receivedTextComponent
        ClipboardReceiveDialog {
            anchors.fill: parent
            senderName: "Pixel"
            text: Array(80).fill("A line of the copied text, which goes on for a while.").join("\n")
        }
    }

    SignalSpy {
        id: dismissSpy
        signalName: "dismissRequested"
    }

    SignalSpy {
        id: copySpy
        signalName: "copyRequested"
    }

    SignalSpy {
        id: dropSpy
        signalName: "dropPaths"
    }

    SignalSpy {
        id: secondarySpy
        signalName: "deviceSecondaryTapped"
    }

    SignalSpy {
        id: clipboardMenuSpy
        signalName: "clipboardTextSecondaryTapped"
    }

    SignalSpy {
        id: itemMenuSpy
        signalName: "itemSecondaryTapped"
    }

    SignalSpy {
        id: tapSpy
        signalName: "deviceTapped"
    }

    // The device list model's rows as the card reads them.
    ListModel {
        id: twoDevices

        ListElement { deviceId: "a"; name: "Mac"; online: true; platformIcon: "laptop" }
        ListElement { deviceId: "b"; name: "Old PC"; online: false; platformIcon: "monitor" }
    }

    ListModel {
        id: noDevices
    }

    function mediaItems(count) {
        const items = []
        for (let i = 0; i < count; ++i)
            items.push({path: "/photos/p" + i + ".jpg", previewPath: "", iconName: "image",
                        iconColor: "", isVideo: false, isLivePhoto: false, loading: false})
        return items
    }

    function countNamed(item, prefix) {
        let found = item.objectName.startsWith(prefix) ? 1 : 0
        const kids = item.children
        for (let i = 0; i < kids.length; ++i)
            found += countNamed(kids[i], prefix)
        return found
    }

    function findByName(item, name) {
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

    TestCase {
        name: "UploadPanel"
        when: windowShown

        function test_hoverTipStaysInsideTheWindow_data() {
            return [
                {tag: "right edge", x: root.width - 40},
                {tag: "left edge", x: 4},
                {tag: "middle", x: root.width / 2},
            ]
        }

        function test_hoverTipStaysInsideTheWindow(data) {
            const button = createTemporaryObject(edgeButtonComponent, root, {x: data.x})
            mouseMove(button, button.width / 2, button.height / 2)
            const tip = findChild(button, "hoverTip")
            tryVerify(() => tip.opacity === 1)
            const left = tip.mapToItem(null, 0, 0).x
            verify(left >= 0, "the tip starts at " + left)
            verify(left + tip.width <= root.Window.width,
                   "the tip ends at " + (left + tip.width) + " of " + root.Window.width)
            if (data.tag === "middle")
                fuzzyCompare(left + tip.width / 2,
                             button.mapToItem(null, 0, 0).x + button.width / 2, 1)
            mouseMove(root, 1, root.height - 1)
        }

        function test_drop_data() {
            return [
                {tag: "files", urls: ["file:///home/u/a.txt", "file:///home/u/b%20c.png"],
                 paths: ["/home/u/a.txt", "/home/u/b c.png"]},
                {tag: "nothing usable", urls: ["https://example.org/x", ""], paths: []},
                {tag: "mixed", urls: ["file:///tmp/only.pdf", "mailto:someone"],
                 paths: ["/tmp/only.pdf"]},
            ]
        }

        function test_drop(data) {
            const panel = createTemporaryObject(panelComponent, root)
            dropSpy.target = panel
            dropSpy.clear()
            panel.dragging = true
            panel.handleDrop(data.urls)
            compare(dropSpy.count, 1)
            compare(dropSpy.signalArguments[0][0], data.paths)
            compare(panel.dragging, false)
        }

        function test_dropArea_stays_out_of_the_disabled_part() {
            const panel = createTemporaryObject(panelComponent, root, {interactive: false})
            const area = findByName(panel, "dropArea")
            verify(area)
            verify(area.enabled)
            const actions = findByName(panel, "quickActions")
            verify(!actions.enabled)
        }

        function test_busyLine_delay_and_minimum() {
            const panel = createTemporaryObject(panelComponent, root,
                                                {processingItemCount: 3})
            const busy = findByName(panel, "busyLine")
            // Ends within 400 ms: never shown.
            panel.isProcessing = true
            TestClock.advance(399)
            compare(busy.showBusy, false)
            panel.isProcessing = false
            TestClock.advance(1000)
            compare(busy.showBusy, false)
            // Lasts: shown from 400 ms, and at least 300 ms although it ends at 450 ms.
            panel.isProcessing = true
            TestClock.advance(400)
            compare(busy.showBusy, true)
            compare(findByName(panel, "busyText").text, "Processing 3 items...")
            TestClock.advance(50)
            panel.isProcessing = false
            TestClock.advance(249)
            compare(busy.showBusy, true)
            TestClock.advance(1)
            compare(busy.showBusy, false)
        }

        function test_busyLine_reading_folder() {
            const panel = createTemporaryObject(panelComponent, root,
                                                {isProcessingDirectory: true, isProcessing: true})
            TestClock.advance(400)
            compare(findByName(panel, "busyText").text, "Reading folder...")
            panel.isProcessing = false
            TestClock.advance(300)
        }

        function test_clipboardEntry_data() {
            return [
                {tag: "one line", text: "hello", line: "hello"},
                {tag: "blank first lines", text: "\n   \r\n\t\n  second  \nthird", line: "second"},
                {tag: "carriage returns", text: "\r\r  x\ry", line: "x"},
                {tag: "all blank", text: " \n \r\n ", line: ""},
            ]
        }

        function test_clipboardEntry(data) {
            const panel = createTemporaryObject(panelComponent, root,
                                                {hasClipboardText: true, clipboardText: data.text})
            compare(findByName(panel, "clipboardEntryLine").text, data.line)
            compare(findByName(panel, "clipboardEntryTitle").text, "Clipboard text")
        }

        // A right click, the menu key or Shift+F10 on the clipboard entry asks for its menu at a
        // point inside it; a plain F10 or a left click does not.
        function test_clipboardEntryAsksForItsMenu_data() {
            const click = button => entry => mouseClick(entry, 20, 10, button)
            const key = (k, modifiers) => entry => {
                entry.forceActiveFocus(Qt.TabFocusReason)
                keyClick(k, modifiers)
            }
            return [
                {tag: "right click", press: click(Qt.RightButton), asks: true},
                {tag: "menu key", press: key(Qt.Key_Menu, Qt.NoModifier), asks: true},
                {tag: "Shift+F10", press: key(Qt.Key_F10, Qt.ShiftModifier), asks: true},
                {tag: "F10", press: key(Qt.Key_F10, Qt.NoModifier), asks: false},
                {tag: "left click", press: click(Qt.LeftButton), asks: false},
            ]
        }

        function test_clipboardEntryAsksForItsMenu(data) {
            const panel = createTemporaryObject(panelComponent, root,
                                                {hasClipboardText: true, clipboardText: "hello"})
            const entry = findByName(panel, "clipboardEntry")
            clipboardMenuSpy.target = panel
            clipboardMenuSpy.clear()
            data.press(entry)
            compare(clipboardMenuSpy.count, data.asks ? 1 : 0)
            if (!data.asks)
                return
            const inside = entry.mapFromItem(null, clipboardMenuSpy.signalArguments[0][0])
            verify(entry.contains(inside), JSON.stringify(inside))
        }

        // A selected file's row and a media tile ask for their menu by the same presses as the
        // clipboard entry, with their own path and a point inside them.
        function test_selectedItemsAskForTheirMenu_data() {
            const click = button => item => mouseClick(item, 10, 10, button)
            const key = (k, modifiers) => item => {
                item.forceActiveFocus(Qt.TabFocusReason)
                keyClick(k, modifiers)
            }
            const presses = [
                {tag: "right click", press: click(Qt.RightButton), asks: true},
                {tag: "menu key", press: key(Qt.Key_Menu, Qt.NoModifier), asks: true},
                {tag: "Shift+F10", press: key(Qt.Key_F10, Qt.ShiftModifier), asks: true},
                {tag: "F10", press: key(Qt.Key_F10, Qt.NoModifier), asks: false},
            ]
            const targets = [
                {tag: "file row", name: "fileRow-0", path: "/docs/a.txt"},
                {tag: "media tile", name: "mediaTile", path: "/photos/p0.jpg"},
            ]
            const rows = []
            for (const target of targets)
                for (const press of presses)
                    rows.push({tag: target.tag + ", " + press.tag, name: target.name,
                               path: target.path, press: press.press, asks: press.asks})
            return rows
        }

        function test_selectedItemsAskForTheirMenu(data) {
            const panel = createTemporaryObject(panelComponent, root, {
                fileItems: [{path: "/docs/a.txt", name: "a.txt", sizeText: "1 B",
                             iconName: "file-text", iconColor: "", kind: 3}],
                mediaItems: mediaItems(1)})
            const item = findByName(panel, data.name)
            verify(item, data.name)
            itemMenuSpy.target = panel
            itemMenuSpy.clear()
            data.press(item)
            compare(itemMenuSpy.count, data.asks ? 1 : 0)
            if (!data.asks)
                return
            compare(itemMenuSpy.signalArguments[0][0], data.path)
            const inside = item.mapFromItem(null, itemMenuSpy.signalArguments[0][1])
            verify(item.contains(inside), JSON.stringify(inside))
        }

        // 2,000 items: only the rows and tiles on screen are made, wherever the page is scrolled.
        function test_aLongSelectionMakesOnlyTheRowsOnScreen() {
            manyFiles.clear()
            manyMedia.clear()
            for (let i = 0; i < 1000; ++i) {
                manyFiles.append({path: "/f/" + i + ".txt", name: i + ".txt", sizeText: "1 B",
                                  iconName: "file-text", iconColor: "", kind: 3})
                manyMedia.append({path: "/m/" + i + ".jpg", previewPath: "", iconName: "image",
                                  iconColor: "", isVideo: false, isLivePhoto: false,
                                  loading: false})
            }
            const view = createTemporaryObject(scrolledPanelComponent, root)
            view.panel.fileItems = manyFiles
            view.panel.mediaItems = manyMedia
            const made = () => countNamed(view, "fileRow-")
                         + countNamed(view, "transfer-media-grid-cell-desktop-")
            // The panel's column lays out at its polish.
            tryVerify(() => view.contentHeight > 1000 * 38, 1000, "the page is as long as all")
            verify(findByName(view, "transfer-media-grid-cell-desktop-0"))
            verify(made() <= 40, made() + " made")

            view.contentY = view.contentHeight - view.height
            tryVerify(() => findByName(view, "fileRow-999"))
            // Rows scrolled away go at the next deferred deletion.
            tryVerify(() => !findByName(view, "fileRow-0"))
            verify(made() <= 40, made() + " made")
        }

        // Tab goes through every row of a long list, each one scrolled into view as it takes the
        // focus, then on past the list; Shift+Tab comes back through them. The list tells
        // assistive tools how many items it holds.
        function test_tabReachesEveryRowAndShowsIt() {
            manyFiles.clear()
            manyMedia.clear()
            const count = 40
            for (let i = 0; i < count; ++i) {
                manyFiles.append({path: "/f/" + i + ".txt", name: i + ".txt", sizeText: "1 B",
                                  iconName: "file-text", iconColor: "", kind: 3})
            }
            const view = createTemporaryObject(scrolledPanelComponent, root, {height: 300})
            view.panel.fileItems = manyFiles
            tryVerify(() => view.contentHeight > count * 38, 1000, "the page is as long as all")
            const list = findByName(view, "fileList")
            compare(list.Accessible.role, Accessible.List)
            compare(list.Accessible.name, "Selected files and folders, 40 items")
            const clear = findByName(view, "clearSelectionButton")
            clear.forceActiveFocus(Qt.TabFocusReason)
            const onScreen = item => {
                const top = item.mapToItem(view, 0, 0).y
                return top >= 0 && top + item.height <= view.height
            }
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const row = findByName(view, "fileRow-" + i)
                verify(row, "row " + i + " made")
                verify(row.activeFocus, "row " + i + " has the focus")
                verify(onScreen(row), "row " + i + " on screen")
            }
            keyClick(Qt.Key_Tab)
            verify(!findByName(view, "fileRow-" + (count - 1)).activeFocus, "past the list")
            keyClick(Qt.Key_Backtab)
            verify(findByName(view, "fileRow-" + (count - 1)).activeFocus, "back on the last")
            for (let i = count - 2; i >= 0; --i) {
                keyClick(Qt.Key_Backtab)
                const row = findByName(view, "fileRow-" + i)
                verify(row && row.activeFocus, "row " + i + " has the focus again")
                verify(onScreen(row), "row " + i + " on screen again")
            }
            keyClick(Qt.Key_Backtab)
            verify(clear.activeFocus, "back before the list")
        }

        // The same through the tiles of a long, expanded media grid.
        function test_tabReachesEveryTileAndShowsIt() {
            manyFiles.clear()
            manyMedia.clear()
            const count = 48
            for (let i = 0; i < count; ++i) {
                manyMedia.append({path: "/m/" + i + ".jpg", previewPath: "", iconName: "image",
                                  iconColor: "", isVideo: false, isLivePhoto: false,
                                  loading: false})
            }
            const view = createTemporaryObject(scrolledPanelComponent, root, {height: 300})
            view.panel.mediaItems = manyMedia
            tryVerify(() => view.contentHeight > count / 4 * 180, 1000, "the page is as long as all")
            const clear = findByName(view, "clearSelectionButton")
            clear.forceActiveFocus(Qt.TabFocusReason)
            const onScreen = item => {
                const top = item.mapToItem(view, 0, 0).y
                return top >= -1 && top + item.height <= view.height + 1
            }
            const tile = i => {
                const cell = findByName(view, "transfer-media-grid-cell-desktop-" + i)
                return cell ? findByName(cell, "mediaTile") : null
            }
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                verify(tile(i) && tile(i).activeFocus, "tile " + i + " has the focus")
                verify(onScreen(tile(i)), "tile " + i + " on screen")
            }
            keyClick(Qt.Key_Tab)
            verify(!tile(count - 1).activeFocus, "past the grid")
            keyClick(Qt.Key_Backtab)
            verify(tile(count - 1).activeFocus, "back on the last")
            for (let i = count - 2; i >= 0; --i) {
                keyClick(Qt.Key_Backtab)
                verify(tile(i) && tile(i).activeFocus, "tile " + i + " has the focus again")
                verify(onScreen(tile(i)), "tile " + i + " on screen again")
            }
            keyClick(Qt.Key_Backtab)
            verify(clear.activeFocus, "back before the grid")
        }

        function test_clearSelection_only_with_content() {
            const panel = createTemporaryObject(panelComponent, root)
            compare(findByName(panel, "clearSelectionButton").visible, false)
            panel.hasClipboardText = true
            panel.clipboardText = "x"
            compare(findByName(panel, "clearSelectionButton").visible, true)
        }
    }

    TestCase {
        name: "MediaGrid"
        when: windowShown

        function test_moreTile_data() {
            return [
                {tag: "8 of 8", count: 8, expanded: false, max: 8, total: -1, shown: 8, more: -1, rows: 2},
                {tag: "9 collapsed", count: 9, expanded: false, max: 8, total: -1, shown: 8, more: 1, rows: 2},
                {tag: "9 expanded", count: 9, expanded: true, max: 8, total: -1, shown: 9, more: -1, rows: 3},
                {tag: "12 collapsed", count: 12, expanded: false, max: 8, total: -1, shown: 8, more: 4, rows: 2},
                {tag: "override total", count: 4, expanded: false, max: 4, total: 10, shown: 4, more: 6, rows: 1},
                {tag: "3 items", count: 3, expanded: false, max: 8, total: -1, shown: 3, more: -1, rows: 1},
            ]
        }

        function test_moreTile(data) {
            const grid = createTemporaryObject(gridComponent, root, {
                items: mediaItems(data.count), expanded: data.expanded,
                maxCollapsed: data.max, overrideTotal: data.total})
            compare(grid.layout.shown, data.shown)
            compare(grid.implicitHeight, data.rows * 100)
            for (let i = 0; i < data.shown; ++i)
                verify(findByName(grid, "transfer-media-grid-cell-desktop-" + i), "cell " + i)
            // The view may hold a spare cell past the last one shown, never a visible one.
            const next = findByName(grid, "transfer-media-grid-cell-desktop-" + data.shown)
            verify(!next || !next.visible)
            const more = findByName(grid, "moreTile")
            if (data.more < 0) {
                verify(!more)
            } else {
                verify(more)
                compare(findByName(more, "overlayCount").text, "+" + data.more)
                const last = findByName(grid, "transfer-media-grid-cell-desktop-" + (data.max - 1))
                verify(findByName(last, "moreTile"))
            }
        }

        function test_expanded_lines() {
            const grid = createTemporaryObject(gridComponent, root,
                                               {items: mediaItems(9), expanded: true})
            const cell = i => findByName(grid, "transfer-media-grid-cell-desktop-" + i)
            compare(findByName(cell(8), "rightLine").visible, false)
            compare(findByName(cell(8), "bottomLine").visible, false)
            compare(findByName(cell(3), "rightLine").visible, false)
            compare(findByName(cell(2), "rightLine").visible, true)
            compare(findByName(cell(4), "bottomLine").visible, true)
        }

        // The outer corners show the colour behind the grid outside their arc, on every
        // renderer; inside the arc and along the edges the tiles show. A corner without a tile
        // is left alone.
        function test_rounded_corners_data() {
            return [
                {tag: "top left", count: 9, x: 1, y: 1, behind: true},
                {tag: "top right", count: 9, x: 398, y: 1, behind: true},
                {tag: "bottom left", count: 9, x: 1, y: 198, behind: true},
                {tag: "bottom right, the more tile", count: 9, x: 398, y: 198, behind: true},
                {tag: "inside the arc", count: 9, x: 5, y: 5, behind: false},
                {tag: "left edge", count: 9, x: 0, y: 50, behind: false},
                {tag: "top edge", count: 9, x: 50, y: 0, behind: false},
                {tag: "no tile at the corner", count: 3, x: 398, y: 1, behind: false},
                {tag: "one row", count: 3, x: 1, y: 98, behind: true},
            ]
        }

        function test_rounded_corners(data) {
            const grid = createTemporaryObject(gridComponent, root, {
                items: mediaItems(data.count), backdrop: "#ff00ff"})
            waitForRendering(grid)
            const image = grabImage(grid)
            compare(Qt.colorEqual(image.pixel(data.x, data.y), "#ff00ff"), data.behind,
                    "pixel " + image.pixel(data.x, data.y))
        }

        function test_corners_leave_taps_to_the_tiles() {
            const grid = createTemporaryObject(gridComponent, root, {items: mediaItems(9)})
            const spy = createTemporaryObject(tileTapSpy, root, {target: grid})
            mouseClick(grid, 1, 1)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0].path, "/photos/p0.jpg")
        }

        function test_empty_grid_takes_no_space() {
            const grid = createTemporaryObject(gridComponent, root, {items: []})
            compare(grid.implicitHeight, 0)
            compare(grid.visible, false)
        }
    }

    TestCase {
        name: "FileList"
        when: windowShown

        function test_nameSplit_data() {
            return [
                {tag: "plain", name: "report.pdf", kind: 3, stem: "report", ext: ".pdf"},
                {tag: "two dots", name: "report.final.pdf", kind: 3, stem: "report.final", ext: ".pdf"},
                {tag: "leading dot", name: ".profile", kind: 3, stem: ".profile", ext: ""},
                {tag: "trailing dot", name: "notes.", kind: 3, stem: "notes.", ext: ""},
                {tag: "no dot", name: "Makefile", kind: 3, stem: "Makefile", ext: ""},
                {tag: "folder", name: "photos.2024", kind: 0, stem: "photos.2024", ext: ""},
                {tag: "newline", name: "a\nb.txt", kind: 3, stem: "a b", ext: ".txt"},
                {tag: "right-to-left override", name: "\u202Etxt.exe", kind: 3, stem: "txt", ext: ".exe"},
            ]
        }

        function test_nameSplit(data) {
            const list = createTemporaryObject(listComponent, root, {
                items: [{path: "/x/" + data.name, name: data.name, sizeText: "1 kB",
                         iconName: "file-text", iconColor: "", kind: data.kind}]})
            compare(findByName(list, "fileStem").text, data.stem)
            compare(findByName(list, "fileExtension").text, data.ext)
            compare(findByName(list, "fileStem").textFormat, Text.PlainText)
        }

        // Each button on each row reports that row's item; the right button only while enabled.
        function test_tapsReportTheRowsItem_data() {
            return [
                {tag: "left on the first", row: 0, button: Qt.LeftButton, secondary: true,
                 taps: 1, secondaries: 0},
                {tag: "left on the third", row: 2, button: Qt.LeftButton, secondary: true,
                 taps: 1, secondaries: 0},
                {tag: "right on the first", row: 0, button: Qt.RightButton, secondary: true,
                 taps: 0, secondaries: 1},
                {tag: "right on the third", row: 2, button: Qt.RightButton, secondary: true,
                 taps: 0, secondaries: 1},
                {tag: "right while disabled", row: 1, button: Qt.RightButton, secondary: false,
                 taps: 0, secondaries: 0},
            ]
        }

        function test_tapsReportTheRowsItem(data) {
            const items = ["a.txt", "b.txt", "c.txt"].map(name => ({
                path: "/x/" + name, name: name, sizeText: "1 B", iconName: "file-text",
                iconColor: "", kind: 3}))
            const list = createTemporaryObject(listComponent, root,
                                               {items: items, secondaryTapEnabled: data.secondary})
            const taps = createTemporaryObject(tileTapSpy, root, {target: list})
            const secondaries = createTemporaryObject(tileTapSpy, root,
                                                      {target: list, signalName: "secondaryTapped"})
            const row = findByName(list, "fileRow-" + data.row)
            mouseClick(row, 30, row.height / 2, data.button)
            compare(taps.count, data.taps)
            compare(secondaries.count, data.secondaries)
            const spy = data.taps > 0 ? taps : data.secondaries > 0 ? secondaries : null
            if (spy)
                compare(spy.signalArguments[0][0].path, items[data.row].path)
            if (data.secondaries > 0) {
                const at = row.mapToItem(null, 30, row.height / 2)
                compare(spy.signalArguments[0][1].x, at.x)
                compare(spy.signalArguments[0][1].y, at.y)
            }
        }

        function test_dividers_and_sizes() {
            const one = createTemporaryObject(listComponent, root, {
                items: [{path: "a", name: "a.txt", sizeText: "1 B", iconName: "file-text", iconColor: "", kind: 3}]})
            compare(findByName(one, "fileDivider").visible, false)
            const size = findByName(one, "fileSize")
            compare(size.opacity, 0)
            verify(size.width > 0)
            one.showSize = true
            tryCompare(size, "opacity", 1, 1000)
        }
    }

    TestCase {
        name: "NearbyDevicesCard"
        when: windowShown

        function test_rowsTwoToALineWhenTheyFit_data() {
            return [{tag: "860", width: 860, rowWidth: 424, secondX: 436, secondY: 0},
                    {tag: "350", width: 350, rowWidth: 200, secondX: 0, secondY: 70}]
        }

        function test_rowsTwoToALineWhenTheyFit(data) {
            const card = createTemporaryObject(cardComponent, root,
                                               {width: data.width, devices: twoDevices})
            const second = findByName(card, "deviceRow-1")
            compare(findByName(card, "deviceRow-0").width, data.rowWidth)
            compare(second.x, data.secondX)
            compare(second.y, data.secondY)
            compare(second.height, 58)
        }

        function test_emptyListShowsTheEmptyStateAndNoSendButton() {
            const card = createTemporaryObject(cardComponent, root,
                                               {width: 600, devices: noDevices, hasSelectedResources: true})
            verify(findByName(card, "devicesEmptyState").visible)
            // A send button never shown is not made.
            const hidden = findByName(card, "sendButton")
            verify(!hidden || !hidden.visible)
            card.devices = twoDevices
            verify(!findByName(card, "devicesEmptyState").visible)
            verify(findByName(card, "sendButton").visible)
        }

        // A right click, the menu key or Shift+F10: only an offline row answers.
        function test_onlyOfflineRowsTakeASecondaryTap_data() {
            const click = row => mouseClick(row, 20, 20, Qt.RightButton)
            const key = (k, modifiers) => row => {
                row.forceActiveFocus(Qt.TabFocusReason)
                keyClick(k, modifiers)
            }
            return [
                {tag: "right click", press: click},
                {tag: "menu key", press: key(Qt.Key_Menu, Qt.NoModifier)},
                {tag: "Shift+F10", press: key(Qt.Key_F10, Qt.ShiftModifier)},
            ]
        }

        function test_onlyOfflineRowsTakeASecondaryTap(data) {
            const card = createTemporaryObject(cardComponent, root,
                                               {width: 600, devices: twoDevices, selectedDeviceId: "b"})
            secondarySpy.target = card
            secondarySpy.clear()
            data.press(findByName(card, "deviceRow-0"))
            compare(secondarySpy.count, 0)
            const offline = findByName(card, "deviceRow-1")
            verify(findByName(offline, "selectedTick").visible)
            data.press(offline)
            compare(secondarySpy.count, 1)
            compare(secondarySpy.signalArguments[0][0], "b")
        }

        function test_aTapNamesTheRowsDevice() {
            const card = createTemporaryObject(cardComponent, root,
                                               {width: 600, devices: twoDevices})
            tapSpy.target = card
            tapSpy.clear()
            mouseClick(findByName(card, "deviceRow-1"), 20, 20)
            compare(tapSpy.count, 1)
            compare(tapSpy.signalArguments[0][0], "b")
        }

        function test_sendShowsPreparingOnlyAfter400ms() {
            const card = createTemporaryObject(cardComponent, root, {
                width: 600, devices: twoDevices, hasSelectedResources: true, sendEnabled: true,
                sendLabel: "Send"})
            const preparing = findByName(card, "preparingText")
            card.isSending = true
            TestClock.advance(399)
            verify(!preparing.visible)
            verify(findByName(card, "sendLabel").visible)
            TestClock.advance(1)
            verify(preparing.visible)
            compare(preparing.text, "Preparing to send...")
            card.isSending = false
            TestClock.advance(300)
            verify(!preparing.visible)
        }

        function test_blockingTextOnlyWhenGiven() {
            const card = createTemporaryObject(cardComponent, root, {
                width: 600, devices: twoDevices, hasSelectedResources: true})
            verify(!findByName(card, "blockingText").visible)
            card.blockingText = "Mobile devices do not currently support receiving folders"
            verify(findByName(card, "blockingText").visible)
        }
    }

    TestCase {
        name: "ClipboardReceiveDialog"
        when: windowShown

        function init() {
            failOnWarning(/Binding loop/)
        }

        function openDialog() {
            const dialog = createTemporaryObject(receivedTextComponent, root)
            waitForRendering(dialog)
            dismissSpy.target = dialog
            copySpy.target = dialog
            dismissSpy.clear()
            copySpy.clear()
            return dialog
        }

        // Points on the dialog that are neither a control nor the text: none of them closes it.
        function test_clicksOnTheDialogKeepIt_data() {
            return [
                {tag: "padding", name: "clipboardTextDialog", x: 6, y: 6},
                {tag: "title", name: "clipboardDialogTitle", x: 2, y: 2},
                {tag: "lower padding", name: "clipboardTextDialog", x: 12, y: -6},
                {tag: "beside the buttons", name: "clipboardDialogClose", x: -30, y: 10},
            ]
        }

        function test_clicksOnTheDialogKeepIt(data) {
            const dialog = openDialog()
            const target = findByName(dialog, data.name)
            verify(target)
            const y = data.y < 0 ? target.height + data.y : data.y
            mouseClick(target, data.x, y)
            mouseClick(target, data.x, y, Qt.RightButton)
            compare(dismissSpy.count, 0)
            compare(copySpy.count, 0)
        }

        // A short text fits without a bar, a long one scrolls; neither loops on opening.
        function test_opensWithoutABindingLoop_data() {
            return [
                {tag: "short", text: "hello", scrolls: false},
                {tag: "long", text: Array(80).fill("A line that goes on.").join("\n"), scrolls: true},
            ]
        }

        function test_opensWithoutABindingLoop(data) {
            const dialog = createTemporaryObject(receivedTextComponent, root, {text: data.text})
            waitForRendering(dialog)
            tryCompare(findByName(dialog, "clipboardDialogScrollBar"), "visible", data.scrolls)
        }

        function test_onlyTheBarrierAndTheButtonsAnswer() {
            const dialog = openDialog()
            // The long text scrolls; its bar is there without a binding loop.
            tryVerify(() => findByName(dialog, "clipboardDialogScrollBar").visible)
            mouseClick(findByName(dialog, "clipboardDialogCopy"))
            compare(copySpy.count, 1)
            compare(dismissSpy.count, 0)
            mouseClick(findByName(dialog, "clipboardDialogClose"))
            compare(dismissSpy.count, 1)
            mouseClick(dialog, 5, 5)
            compare(dismissSpy.count, 2)
            compare(copySpy.count, 1)
        }
    }
}
