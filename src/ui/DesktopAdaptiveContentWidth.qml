import QtQuick
import Plimo.Ui

// A box at most 860 wide at the top centre of what the parent offers; pages put their
// content inside.
Item {
    id: root

    property real maxWidth: 860
    property string contentKey
    default property alias content: box.data
    readonly property real contentWidth: AdaptiveContentWidth.resolve(Math.min(width, maxWidth))

    Item {
        id: box

        objectName: root.contentKey
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        width: root.contentWidth
        height: root.height
    }
}
