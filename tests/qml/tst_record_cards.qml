import QtQuick
import QtTest
import Plimo.Records
import PlimoTest

// Record cards per status: which controls show, their accessible names, plain-text peers.
Item {
    id: root

    width: 700
    height: 900

    function record(status, extra) {
        const base = {transferId: "7", status: status, pausedReason: 0, pausedBy: "", failedReason: 0,
                      deviceName: "<b>Bob</b>", devicePlatform: 1, hasProgress: true,
                      transferredBytes: 512, totalBytes: 1024, speed: 2048, remainingMs: 42000,
                      previewEntries: [{fileId: 1, name: "a.txt", kind: "file", size: 5,
                                        previewPath: ""}],
                      previewMediaCount: 0, previewFileCount: 4, previewDirectoryCount: 0}
        return Object.assign(base, extra || {})
    }

    ReceiveCard {
        id: receiveCard
        width: 600
        commandServices: TestCardCommands
    }

    SendCard {
        id: sendCard
        y: 450
        width: 600
        commandServices: TestCardCommands
    }

    TransferProgressBar {
        id: lonelyBar
        y: 850
        width: 600
        totalBytes: 1000000
    }

    TestCase {
        name: "RecordCards"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_pendingReceiveAsksForADecision() {
            receiveCard.record = root.record(1)
            const reject = find(receiveCard, "rejectButton")
            const accept = find(receiveCard, "acceptButton")
            verify(reject.visible && accept.visible)
            compare(reject.Accessible.name, qsTrId("records.receive.reject"))
            compare(accept.Accessible.name, qsTrId("records.receive.accept"))
            verify(!find(receiveCard, "tail").visible)
            verify(!find(receiveCard, "progressBar").visible)
            compare(find(receiveCard, "deviceName").text, "<b>Bob</b>")
            compare(find(receiveCard, "deviceName").textFormat, Text.PlainText)
        }

        function test_runningCardsShowProgressAndNamedButtons_data() {
            return [{tag: "receive", card: receiveCard, title: "records.receive.transferring",
                     pause: "records.receive.pauseTransfer", stop: "records.receive.stopTransfer"},
                    {tag: "send", card: sendCard, title: "records.sending",
                     pause: "records.pauseTransfer", stop: "records.stopTransfer"}]
        }

        function test_runningCardsShowProgressAndNamedButtons(data) {
            data.card.record = root.record(2)
            const bar = find(data.card, "progressBar")
            verify(bar.visible)
            compare(find(bar, "progressPercent").text, "50%")
            verify(find(bar, "progressDetail").text.indexOf("512 B / 1.0 KB · 2.0 KB/s · ") === 0)
            compare(find(data.card, "tailTitle").text, qsTrId(data.title))
            const primary = find(data.card, "primaryAction")
            const secondary = find(data.card, "secondaryAction")
            verify(primary.visible && secondary.visible)
            // Each button is named by what it does, not by the state it leads to.
            compare(primary.Accessible.name, qsTrId(data.pause))
            compare(qsTrId(data.pause), "Pause transfer")
            compare(secondary.Accessible.name, qsTrId(data.stop))
        }

        function test_theFillMovesInWholePixels() {
            const track = find(lonelyBar, "progressTrack")
            const fill = find(lonelyBar, "progressFill")
            verify(track.width > 100)
            const pixels = fraction => Math.round(track.width * fraction)
            // A third of a pixel past the half: the fill stops on the whole pixel.
            const start = 0.5 + 1 / (3 * track.width)
            lonelyBar.transferredBytes = Math.round(1000000 * start)
            tryCompare(fill, "width", pixels(start))
            // Another tenth of a pixel leaves it there.
            lonelyBar.transferredBytes = Math.round(1000000 * (start + 0.1 / track.width))
            tryCompare(fill, "width", pixels(start))
            // A real move still gets there, on a whole pixel, and so does every step on the way.
            const steps = []
            const watch = () => steps.push(fill.width)
            fill.widthChanged.connect(watch)
            lonelyBar.transferredBytes = 900123
            tryCompare(fill, "width", pixels(0.900123))
            fill.widthChanged.disconnect(watch)
            verify(steps.length > 1, "the fill glides in steps")
            compare(steps.filter(width => width !== Math.round(width)), [])
        }

        function test_aShortMoveLandsAtOnce() {
            const track = find(lonelyBar, "progressTrack")
            const fill = find(lonelyBar, "progressFill")
            const pixels = fraction => Math.round(track.width * fraction)
            lonelyBar.transferredBytes = 300000
            tryCompare(fill, "width", pixels(0.3))
            // A few pixels on: there at once, no glide drawing frames after it.
            const fraction = 0.3 + 5 / track.width
            lonelyBar.transferredBytes = Math.round(1000000 * fraction)
            compare(fill.width, pixels(fraction))
        }

        // Starts on a whole glide step and 1 to 10 pixels past one, either way: a step rounded
        // from such a start lies behind it.
        function test_aSteadyGlideDrawsFewStepsAlongTheMove_data() {
            const cases = []
            for (const past of [0, 1, 5, 9, 10, 11]) {
                cases.push({tag: "forward " + past + " px past a step", at: 0.1, past: past,
                            step: 40})
                cases.push({tag: "back " + past + " px past a step", at: 0.9, past: past,
                            step: -40})
            }
            return cases
        }

        // A fast transfer keeps the fill gliding, a new target every tenth of a second bending
        // the glide: each drawn step is a frame.
        function test_aSteadyGlideDrawsFewStepsAlongTheMove(data) {
            const track = find(lonelyBar, "progressTrack")
            const fill = find(lonelyBar, "progressFill")
            const bytesAt = pixels => Math.round(1000000 * pixels / track.width)
            const from = 20 * Math.round(track.width * data.at / 20) + data.past
            lonelyBar.transferredBytes = bytesAt(from)
            tryCompare(fill, "width", from)
            const steps = []
            const watch = () => steps.push(fill.width)
            fill.widthChanged.connect(watch)
            const reports = 8
            for (let i = 1; i <= reports; ++i) {
                lonelyBar.transferredBytes = bytesAt(from + i * data.step)
                wait(100)
            }
            const to = from + reports * data.step
            tryCompare(fill, "width", to)
            fill.widthChanged.disconnect(watch)
            const distance = Math.abs(to - from)
            verify(steps.length > 2, "the fill glides: " + steps)
            // Drawn at every frame of the glide, a step would be about 7 pixels.
            verify(steps.length <= distance / 10, steps.length + " steps for " + distance + " pixels")
            let last = from
            for (const width of steps) {
                verify(Math.sign(width - last) === Math.sign(data.step),
                       "the fill never goes back: " + steps)
                last = width
            }
        }

        function test_pendingSendCanOnlyBeCancelled() {
            sendCard.record = root.record(1)
            const primary = find(sendCard, "primaryAction")
            verify(primary.visible)
            compare(primary.Accessible.name, qsTrId("common.cancel"))
            verify(!find(sendCard, "secondaryAction").visible)
            verify(!find(sendCard, "decisionButtons").visible)
        }

        function test_unknownStatusDrawsNothingCompletedHasNoButtons() {
            receiveCard.record = root.record(0)
            compare(receiveCard.visible, false)
            compare(receiveCard.implicitHeight, 0)
            receiveCard.record = root.record(4)
            verify(receiveCard.visible)
            verify(!find(receiveCard, "primaryAction").visible, "a completed card has no buttons")
            verify(!find(receiveCard, "secondaryAction").visible)
        }
    }
}
