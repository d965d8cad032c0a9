pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records

// The bar with its percentage, and below it the sizes, the speed and the remaining time.
Item {
    id: root

    property real transferredBytes: 0
    property real totalBytes: 0
    property real speedBytesPerSecond: 0
    property string remainingText
    property bool showSpeed: false

    readonly property real fraction: TransferCardViews.fraction(transferredBytes, totalBytes)
    // The fill in whole pixels: progress that moves it less than a pixel redraws nothing.
    readonly property int fillWidth: Math.round(track.width * fraction)
    // Follows fillWidth. A longer move glides, and a new target during a glide bends it
    // instead of restarting it. A move the glide would finish within about three frames
    // lands at once, in the frame that shows the new numbers: gliding it would draw those
    // frames and more whose steps are under a pixel, several times a second.
    property real shownFillWidth: 0
    readonly property int glideFrom: 20
    // During a glide the drawn fill moves in steps of glideStep pixels (about three frames of
    // the glide at full speed), never against the move, and lands on the exact target: a fast
    // transfer keeps the bar gliding, and each drawn step costs a frame.
    readonly property int glideStep: 20
    property int drawnFillWidth: 0
    property bool glide: false
    property bool built: false

    implicitHeight: bar.height + 8 + detail.implicitHeight
    Accessible.role: Accessible.ProgressBar
    Accessible.name: percent.text

    function drawFill() {
        const left = fillWidth - shownFillWidth
        if (Math.abs(left) < glideStep / 2) {
            drawnFillWidth = fillWidth
            return
        }
        const step = Math.round(shownFillWidth / glideStep) * glideStep
        drawnFillWidth = left > 0 ? Math.max(drawnFillWidth, Math.min(step, fillWidth))
                                  : Math.min(drawnFillWidth, Math.max(step, fillWidth))
    }

    // A newly built bar starts at its fraction.
    Component.onCompleted: {
        shownFillWidth = fillWidth
        drawFill()
        built = true
    }
    onFillWidthChanged: {
        glide = built && Math.abs(fillWidth - shownFillWidth) > glideFrom
        shownFillWidth = fillWidth
        drawFill()
    }
    onShownFillWidthChanged: drawFill()
    Behavior on shownFillWidth {
        enabled: root.glide
        SmoothedAnimation { velocity: 400; duration: 300 }
    }

    // Speed and remaining time change at most once a second.
    TransferRateThrottle {
        id: rates

        speed: root.speedBytesPerSecond
        remainingText: root.remainingText
    }

    Item {
        id: bar

        width: root.width
        height: Math.max(8, percent.implicitHeight)

        Rectangle {
            id: track

            objectName: "progressTrack"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, bar.width - 12 - percent.width)
            height: 8
            radius: 8
            color: Theme.surfaces.progressTrack

            Rectangle {
                objectName: "progressFill"
                // Whole steps during the move: a step of the move that does not reach the next
                // one changes nothing on screen and asks for no frame.
                width: root.drawnFillWidth
                height: parent.height
                radius: 8
                color: Theme.colors.accent
                visible: width > 0
            }
        }

        AppText {
            id: percent

            objectName: "progressPercent"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: TransferCardViews.percentText(root.fraction)
            textStyle: Theme.textStyles.cardTitle
        }
    }

    Text {
        id: detail

        objectName: "progressDetail"
        y: bar.height + 8
        width: root.width
        text: TransferCardViews.detailLine(root.transferredBytes, root.totalBytes,
                                           rates.shownSpeed, root.showSpeed,
                                           rates.shownRemainingText)
        textFormat: Text.PlainText
        color: Theme.colors.textSecondary
        font.pixelSize: 12
        lineHeightMode: Text.FixedHeight
        lineHeight: 18
        elide: Text.ElideRight
    }
}
