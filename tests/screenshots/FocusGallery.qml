import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records
import Plimo.Shell
import Plimo.Prompts
import Plimo.Send

// The keyboard focus ring where a person meets it first: a sidebar entry, a card's buttons, an
// incoming prompt, the send page's icon and Send buttons and its clipboard text, and a question
// of the FAQ. focusOn(name) gives the named control the focus as Tab would.
Item {
    id: gallery

    property var router: null

    width: 900
    height: 700

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function focusOn(name) {
        const item = find(gallery, name)
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
        return item !== null
    }

    function record(id, status) {
        return {transferId: id, status: status, pausedReason: 0, pausedBy: "", failedReason: 0,
                deviceName: "MacBook Pro", devicePlatform: 1, hasProgress: true,
                transferredBytes: 512 << 20, totalBytes: 1024 << 20, speed: 12 << 20,
                remainingMs: 42000, previewMediaCount: 0, previewDirectoryCount: 0,
                previewFileCount: 1,
                previewEntries: [{fileId: 1, name: "report.pdf", kind: "file", size: 1 << 20,
                                  previewPath: ""}]}
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.pageBackground
    }

    DesktopShell {
        anchors.fill: parent
        router: gallery.router
    }

    TransferCardSpacingScope {
        x: 204
        y: 72
        width: 440
        height: cards.height

        Column {
            id: cards

            width: parent.width
            spacing: 10

            ReceiveCard {
                objectName: "runningCard"
                width: parent.width
                record: gallery.record("1", 2)
            }

            ReceiveCard {
                objectName: "waitingCard"
                width: parent.width
                record: gallery.record("2", 1)
            }
        }
    }

    Row {
        x: 204
        y: 500
        spacing: 16

        IconButton {
            objectName: "iconButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "file-plus"
            label: "Add files"
        }

        SendButton {
            objectName: "sendButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 240
            label: "Send"
        }
    }

    ClipboardTextEntry {
        objectName: "clipboardEntry"
        x: 204
        y: 560
        width: 440
        text: "Meeting moved to 10:30, room 4"
    }

    FaqAccordion {
        x: gallery.width - width - 20
        y: 260
        width: 220
        compact: true
        items: ListModel {
            ListElement { question: "What can I send?"; answer: "Files, folders and text." }
            ListElement { question: "Where are my files?"; answer: "In the save folder." }
        }
    }

    DesktopIncomingPromptCard {
        x: gallery.width - width - 20
        y: 48
        width: 300
        senderName: "Pixel 8"
        itemCount: 3
        sizeText: "24.5 MB"
    }
}
