import QtQuick
import QtTest
import Plimo.Records
import PlimoTest

// Transfer ids above 2^53 go from a record row through the cards to the card commands, the
// detail location, the route params and the focus highlight without being rounded.
Item {
    id: root

    width: 700
    height: 4000

    // Ids that a JavaScript number cannot hold, and their neighbours.
    readonly property var ids: ["9007199254740993", "9007199254740992", "9223372036854775807",
                                "9223372036854775806", "-9007199254740993"]

    // Stands in for a record list model: one loaded page of the rows above.
    ListModel {
        id: fakeModel

        property int status: 2
        property bool hasMore: false

        signal pageLoaded

        function maybeLoadMore(distance) {
            return false
        }

        function rowOfId(id) {
            for (let i = 0; i < count; ++i) {
                if (get(i).transferId === id)
                    return i
            }
            return -1
        }

        // No previewEntries: a ListModel keeps a list as a nested model, which no record row
        // holds; a row without entries is what the cards get for none.
        Component.onCompleted: {
            for (const id of root.ids) {
                append({transferId: id, status: 2, pausedReason: 0, pausedBy: "", failedReason: 0,
                        deviceName: "Bob", devicePlatform: 1, hasProgress: true,
                        transferredBytes: 512, totalBytes: 1024, speed: 2048, remainingMs: 42000,
                        previewMediaCount: 0, previewFileCount: 1, previewDirectoryCount: 0})
            }
        }
    }

    ReceiverCardList {
        id: receiveList

        width: 600
        height: root.height / 2
        model: fakeModel
        router: TestRouter
        cardCommands: TestCardCommands
    }

    SenderCardList {
        id: sendList

        y: root.height / 2
        width: 600
        height: root.height / 2
        model: fakeModel
        router: TestRouter
        cardCommands: TestCardCommands
    }

    TestCase {
        name: "TransferIds"
        when: windowShown

        function cleanup() {
            TestRouter.go("/home")
            TestCardActions.clear()
        }

        function test_ids_data() {
            return [
                {tag: "above 2^53", id: "9007199254740993", neighbour: "9007199254740992"},
                {tag: "largest", id: "9223372036854775807", neighbour: "9223372036854775806"},
                {tag: "negative", id: "-9007199254740993", neighbour: ""},
            ]
        }

        function test_ids(data) {
            const receiveCard = findChild(receiveList, "desktop-receive-row-" + data.id)
            const sendCard = findChild(sendList, "desktop-send-row-" + data.id)
            verify(receiveCard, "receive card")
            verify(sendCard, "send card")
            compare(receiveCard.transferId, data.id)

            receiveCard.openDetails(1)
            compare(TestRouter.location, "/transfer/detail/" + data.id + "?category=media")
            compare(TestRouter.params.transferId, data.id)
            sendCard.openDetails(2)
            compare(TestRouter.location, "/transfer/detail/" + data.id + "?category=file")

            receiveCard.runCommand(TransferCardCommands.PauseReceive)
            sendCard.runCommand(TransferCardCommands.ResumeSend)
            tryCompare(TestCardActions, "calls",
                       ["pauseReceive:" + data.id, "resumeSend:" + data.id])

            TestRouter.go("/receive?focusTransferId=" + data.id)
            compare(TestRouter.params.focusTransferId, data.id)
            if (data.neighbour === "")
                return
            receiveList.focusTransferId = TestRouter.params.focusTransferId
            fakeModel.pageLoaded()
            const item = findChild(receiveList, "desktop-receive-item-" + data.id)
            const neighbour = findChild(receiveList, "desktop-receive-item-" + data.neighbour)
            tryVerify(() => item.highlighted, 3000, "the focused row is highlighted")
            verify(!neighbour.highlighted, "the neighbouring id is not")
            receiveList.focusTransferId = ""
        }
    }
}
