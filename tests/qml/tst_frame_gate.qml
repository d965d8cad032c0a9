import QtQuick
import QtTest
import Plimo.Records

// The gate opens at the next frame and closes at once; a wish that ends before the frame
// opens nothing, so the view behind the gate is never made.
Item {
    id: root

    width: 200
    height: 200

    FrameGate {
        id: gate
    }

    Loader {
        id: view

        active: gate.open
        sourceComponent: Rectangle {
            width: 10
            height: 10
            color: "grey"
        }
    }

    SignalSpy {
        id: openings

        target: gate
        signalName: "openChanged"
    }

    TestCase {
        name: "FrameGate"
        when: windowShown

        function init() {
            gate.wanted = false
            openings.clear()
        }

        function test_opensAtTheNextFrameAndClosesAtOnce() {
            gate.wanted = true
            compare(gate.open, false, "not before a frame")
            compare(view.item, null)
            tryCompare(gate, "open", true)
            verify(view.item !== null)
            gate.wanted = false
            compare(gate.open, false, "closed without waiting for a frame")
            compare(view.item, null)
        }

        function test_wishOverBeforeTheFrameMakesNothing() {
            gate.wanted = true
            gate.wanted = false
            waitForRendering(root)
            wait(50)
            compare(openings.count, 0)
            compare(gate.open, false)
        }

        function test_wishRenewedBeforeTheFrameStillOpens() {
            gate.wanted = true
            gate.wanted = false
            gate.wanted = true
            tryCompare(gate, "open", true)
            compare(openings.count, 1)
        }
    }
}
