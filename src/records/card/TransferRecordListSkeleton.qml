pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Records

// `count` placeholder cards: in place (a list's loading footer) or as a scrolling list of
// their own (the first load).
Item {
    id: root

    property bool wide: true
    property int count: 6
    property bool embedded: false
    property real spacing: 10
    property real leftPadding: wide ? 20 : 16
    property real rightPadding: wide ? 20 : 16
    property real topPadding: embedded ? 0 : 8
    property real bottomPadding: embedded ? 0 : 8

    implicitHeight: content.implicitHeight + topPadding + bottomPadding
    Accessible.ignored: true

    Flickable {
        anchors.fill: parent
        interactive: !root.embedded
        contentHeight: root.implicitHeight
        clip: !root.embedded
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content

            objectName: "skeletonCards"
            x: root.leftPadding
            y: root.topPadding
            width: root.width - root.leftPadding - root.rightPadding
            spacing: root.spacing

            Repeater {
                model: root.count

                TransferPendingCardSkeleton {
                    width: content.width
                    wide: root.wide
                }
            }
        }
    }
}
