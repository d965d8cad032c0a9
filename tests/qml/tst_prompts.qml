import QtQuick
import QtTest
import Plimo.Theme
import Plimo.Ui
import Plimo.Desktop.Prompts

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
    }
}
