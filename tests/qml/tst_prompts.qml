import QtQuick
import QtTest
import Plimo.Prompts
import Plimo.Send
import PlimoTest

Item {
    id: root

    width: 900
    height: 700

    Component {
        id: cardComponent

        DesktopIncomingPromptCard {
            width: 380
            senderName: ""
            itemCount: 6
            sizeText: "1.0 KB"
        }
    }

    // The real send page with a prompt card over it.
    Component {
        id: overPageComponent

        Item {
            property alias card: overCard
            property alias page: sendPage

            anchors.fill: parent

            TransferPage {
                id: sendPage

                anchors.fill: parent
                context: TestSendPage
            }

            DesktopIncomingPromptCard {
                id: overCard

                width: 380
                senderName: "Pixel"
                itemCount: 2
                sizeText: "1.0 KB"
            }
        }
    }

    Component {
        id: layerComponent

        DesktopIncomingPromptLayer {
            anchors.fill: parent
            controller: null
        }
    }

    SignalSpy {
        id: pasteSpy
        signalName: "paste"
    }

    SignalSpy {
        id: acceptSpy
        signalName: "accepted"
    }

    SignalSpy {
        id: rejectSpy
        signalName: "rejected"
    }

    SignalSpy {
        id: dismissSpy
        signalName: "dismissed"
    }

    TestCase {
        name: "IncomingPromptCard"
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

        function test_textsButtonsAndTheirNames() {
            const card = createTemporaryObject(cardComponent, root)
            verify(card !== null)
            acceptSpy.target = card
            rejectSpy.target = card
            dismissSpy.target = card
            compare(findByName(card, "promptTitle").text, "New transfer request")
            // An empty sender name reads as unknown; peer names stay plain text.
            compare(findByName(card, "promptSender").text, "Unknown device")
            compare(findByName(card, "promptSender").textFormat, Text.PlainText)
            compare(findByName(card, "promptSummary").text, "6 items · 1.0 KB")
            card.senderName = "<b>Pixel</b>"
            compare(findByName(card, "promptSender").text, "<b>Pixel</b>")

            const accept = findByName(card, "promptAccept")
            const reject = findByName(card, "promptReject")
            compare(accept.Accessible.name, "Accept")
            compare(reject.Accessible.name, "Reject")
            verify(accept.width >= 86 && accept.height >= 34)
            verify(reject.width >= 70 && reject.height >= 34)
            mouseClick(accept)
            mouseClick(reject)
            mouseClick(findByName(card, "promptClose"))
            compare(acceptSpy.count, 1)
            compare(rejectSpy.count, 1)
            compare(dismissSpy.count, 1)
            verify(card.width <= 380)
        }
    
        // Each part of the card that is not a button, moved over the page's Paste button and
        // pressed: the page beneath does not see it.
        function test_pressesOnTheCardStayOnIt_data() {
            return [
                {tag: "sender line", name: "promptSender", x: 4, y: 4},
                {tag: "summary line", name: "promptSummary", x: 4, y: 4},
                {tag: "title", name: "promptTitle", x: 4, y: 4},
                {tag: "top padding", name: "", x: 40, y: 6},
                {tag: "beside the buttons", name: "promptReject", x: -40, y: 10},
            ]
        }

        function test_pressesOnTheCardStayOnIt(data) {
            const scene = createTemporaryObject(overPageComponent, root)
            const card = scene.card
            const paste = findByName(scene.page, "pasteButton")
            verify(paste)
            pasteSpy.target = findByName(scene.page, "transferUploadPanel")
            pasteSpy.clear()
            waitForRendering(scene)
            const under = paste.mapToItem(scene, paste.width / 2, paste.height / 2)
            const part = data.name.length > 0 ? findByName(card, data.name) : card
            const spot = part.mapToItem(card, data.x, data.y)
            card.x = under.x - spot.x
            card.y = under.y - spot.y
            mouseClick(scene, under.x, under.y)
            mouseClick(scene, under.x, under.y, Qt.RightButton)
            compare(pasteSpy.count, 0)
            // Without the card there, the same click reaches Paste.
            card.visible = false
            mouseClick(scene, under.x, under.y)
            compare(pasteSpy.count, 1)
            scene.page.selection.removeClipboardText()
        }

        // The waiting badge sits below the card, clear of every button on it.
        function test_waitingBadgeCoversNoButton() {
            const layer = createTemporaryObject(layerComponent, root)
            // The card is made after the window's next frame, in steps between frames: it is in
            // the scene before it is done.
            tryVerify(() => layer.prompt !== null, 30000)
            const card = layer.prompt
            const badge = findByName(layer, "promptPendingBadge")
            // Shown as a prompt with two more waiting would be (no core sends prompts here).
            card.senderName = "Pixel"
            card.itemCount = 3
            card.sizeText = "2.4 MB"
            card.visible = true
            badge.visible = true
            waitForRendering(layer)
            const b = badge.mapToItem(layer, 0, 0, badge.width, badge.height)
            for (const name of ["promptAccept", "promptReject", "promptClose"]) {
                const button = findByName(card, name)
                const r = button.mapToItem(layer, 0, 0, button.width, button.height)
                const apart = b.y >= r.y + r.height || r.y >= b.y + b.height
                        || b.x >= r.x + r.width || r.x >= b.x + b.width
                verify(apart, name)
            }
            verify(b.y >= card.y + card.height)
        }
    }
}
