import QtQuick
import QtQuick.Controls
import QtTest
import Plimo.Ui

Item {
    id: root

    width: 800
    height: 600

    Component {
        id: busyComponent
        DelayedBusyBuilder {}
    }

    Component {
        id: faqComponent
        FaqAccordion {
            width: 400
            items: ListModel {
                ListElement { question: "Q1"; answer: "A1" }
                ListElement { question: "Q2"; answer: "A2" }
                ListElement { question: "Q3"; answer: "A3" }
            }
        }
    }

    Component {
        id: cardComponent
        CardContainer {
            width: 300
            Rectangle { width: 100; height: 60; color: "transparent" }
        }
    }

    Component {
        id: dialogComponent
        AppDangerConfirmDialog {}
    }

    Component {
        id: toastComponent
        ToastLayer { anchors.fill: parent }
    }

    Component {
        id: tileComponent
        TransferMediaOverlayTile {
            width: 96
            height: 96
            remainingCount: 6
            tile: Rectangle { color: "steelblue" }
        }
    }

    Component {
        id: emptyComponent
        EmptyStatePanel { width: 400; height: 300; variant: "received"; title: "Nothing"; body: "Yet" }
    }

    Component {
        id: iconComponent
        AppIcon {}
    }

    Component {
        id: boundSvgComponent
        TintedSvg {
            width: 24
            height: 24
            source: ":/icons/lucide/send.svg"
            fromColor: "currentColor"
            toColor: "red"
            // A binding, as a view would use it: it must see the picture become valid.
            property bool drawable: valid
        }
    }

    SignalSpy {
        id: finishedSpy
        signalName: "finished"
    }

    TestCase {
        name: "Kit"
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
            if (item.contentItem && item.contentItem !== item) {
                const found = findByName(item.contentItem, name)
                if (found)
                    return found
            }
            return null
        }

        function test_delayedBusyShowsOnlyForLastingWork() {
            const busy = createTemporaryObject(busyComponent, root)
            busy.busy = true
            compare(busy.showBusy, false)
            tryCompare(busy, "showBusy", true, 2000)
            busy.busy = false
            tryCompare(busy, "showBusy", false, 2000)
        }

        function test_faqOpensOneItemAtATime() {
            const faq = createTemporaryObject(faqComponent, root)
            compare(faq.openIndex, 0)
            const first = findByName(faq, "faqItem0")
            mouseClick(first, 20, 10)
            compare(faq.openIndex, -1)
            const third = findByName(faq, "faqItem2")
            mouseClick(third, 20, 10)
            compare(faq.openIndex, 2)
        }

        // Every question's ring has the same rounded corners, and the first and last question's
        // rings stay inside the box's rounded corners: at 45 degrees a corner's curve lies
        // r * (sqrt(2) - 1) in from its square corner, and the ring's curve must lie further in.
        function test_faqRingsAreRoundedAlikeAndInsideTheBox() {
            const faq = createTemporaryObject(faqComponent, root)
            const bend = Math.SQRT2 - 1
            let radius = -1
            for (let i = 0; i < 3; ++i) {
                const ring = findByName(findByName(faq, "faqQuestion" + i), "focusRing")
                verify(ring.radius > 0, "question " + i)
                if (radius < 0)
                    radius = ring.radius
                compare(ring.radius, radius, "question " + i)
                const at = ring.mapToItem(faq, 0, 0)
                const corners = [[at.x, at.y], [faq.width - at.x - ring.width, at.y],
                                 [at.x, faq.height - at.y - ring.height],
                                 [faq.width - at.x - ring.width, faq.height - at.y - ring.height]]
                for (const [dx, dy] of corners) {
                    if (dx > faq.radius || dy > faq.radius)
                        continue
                    const inset = Math.min(dx, dy) * Math.SQRT2 + ring.radius * bend
                    verify(inset >= faq.radius * bend + 0.5,
                           "question " + i + "'s ring leaves the box at a corner: " + inset)
                }
            }
        }

        // Each question is a Tab stop that shows its ring; Space, Return and Enter open and close
        // it as a click does.
        function test_faqQuestionsByKeyboard() {
            const faq = createTemporaryObject(faqComponent, root)
            faq.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            const first = root.Window.activeFocusItem
            compare(first.Accessible.name, "Q1")
            verify(findByName(first, "focusRing").visible)
            keyClick(Qt.Key_Space)
            compare(faq.openIndex, -1)
            keyClick(Qt.Key_Tab)
            const second = root.Window.activeFocusItem
            compare(second.Accessible.name, "Q2")
            verify(findByName(second, "focusRing").visible)
            verify(!findByName(first, "focusRing").visible)
            keyClick(Qt.Key_Return)
            compare(faq.openIndex, 1)
            keyClick(Qt.Key_Enter)
            compare(faq.openIndex, -1)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(first.activeFocus)
        }

        function test_cardStaysPressedUntilThePointerComesUp() {
            const card = createTemporaryObject(cardComponent, root)
            compare(card.pressed, false)
            mousePress(card, 20, 20)
            compare(card.pressed, true)
            mouseMove(root, 700, 500)
            compare(card.pressed, true)
            mouseRelease(root, 700, 500)
            compare(card.pressed, false)
        }

        function test_dangerDialogIsTrueOnlyOnConfirm_data() {
            return [
                {tag: "confirm", action: "confirm", expected: true},
                {tag: "cancel", action: "cancel", expected: false},
                {tag: "escape", action: "escape", expected: false},
                {tag: "outside", action: "outside", expected: false}
            ]
        }

        function test_dangerDialogIsTrueOnlyOnConfirm(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            finishedSpy.clear()
            finishedSpy.target = dialog
            dialog.ask("Delete device?", "A long message that explains what happens.", "Cancel", "Delete")
            tryCompare(dialog, "opened", true)
            if (data.action === "confirm")
                mouseClick(findByName(dialog.contentItem, "dialogConfirmButton"))
            else if (data.action === "cancel")
                mouseClick(findByName(dialog.contentItem, "dialogCancelButton"))
            else if (data.action === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(root, 5, 5)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], data.expected)
            // The shell keeps 20 from the window's edges and is at most 400 wide.
            verify(dialog.width <= 400)
        }

        function test_toastShowsInTheBandAndFollowsTheSidebar() {
            const layer = createTemporaryObject(toastComponent, root)
            layer.sidebarWidth = 180
            ToastController.showToast("Send complete", "success", 2000)
            // The toast is drawn in the window's overlay, above dialogs.
            const card = findByName(root.Overlay.overlay, "toastCard")
            tryCompare(card, "opacity", 1)
            compare(findByName(card, "toastMessage").text, "Send complete")
            const band = findByName(root.Overlay.overlay, "toastBand")
            compare(band.x, 200)
            layer.sidebarWidth = 300
            compare(band.x, 320)
            compare(band.width, root.width - 340)
            tryCompare(card, "opacity", 0, 4000)
        }

        function test_overlayTileShowsTheRemainingCount() {
            const tile = createTemporaryObject(tileComponent, root)
            compare(findByName(tile, "overlayCount").text, "+6")
            verify(tile.Accessible.name.indexOf("6") >= 0)
        }

        function test_emptyStateAndIconsDraw() {
            const panel = createTemporaryObject(emptyComponent, root)
            verify(findByName(panel, "emptyStateIllustration").valid)
            compare(findByName(panel, "emptyStateTitle").text, "Nothing")
            const names = ["arrow-left-right", "send", "download", "user", "circle-check",
                           "circle-alert", "info", "triangle-alert", "trash-2", "chevron-down"]
            for (const name of names) {
                const icon = createTemporaryObject(iconComponent, root, {name: name})
                verify(icon.children[0].valid, name)
            }
            verify(createTemporaryObject(boundSvgComponent, root).drawable)
        }
    }
}
