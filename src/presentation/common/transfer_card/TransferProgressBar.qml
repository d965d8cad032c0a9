pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Common.TransferCard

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
    // Follows fillWidth; a new target during a move bends the move instead of restarting it.
    property real shownFillWidth: fillWidth
    property bool built: false

    implicitHeight: bar.height + 8 + detail.implicitHeight
    Accessible.role: Accessible.ProgressBar
    Accessible.name: percent.text

    Component.onCompleted: built = true
    Behavior on shownFillWidth {
        enabled: root.built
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
                width: root.shownFillWidth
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
