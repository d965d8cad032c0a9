import QtQuick
import Plimo.Ui
import Qt5Compat.GraphicalEffects
import Plimo.Theme

// Covers the last tile of a collapsed media grid with the count of media not shown.
Item {
    id: root

    property int remainingCount: 0
    property Item tile: null
    property real blurSigma: 8
    signal tapped
    signal secondaryTapped(point position)

    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTrId("transferPreview.viewMoreMedia", root.remainingCount)
    Accessible.onPressAction: root.tapped()

    function attachTile() {
        if (tile) {
            tile.parent = tileHolder
            tile.anchors.fill = tileHolder
        }
    }

    onTileChanged: attachTile()
    Component.onCompleted: attachTile()

    Item {
        id: tileHolder

        anchors.fill: parent
    }

    // About three sigmas of blur. The software renderer runs no shader: the dark cover alone.
    FastBlur {
        anchors.fill: parent
        visible: GraphicsInfo.api !== GraphicsInfo.Software
        source: tileHolder
        radius: root.blurSigma * 3
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0xAD / 255)
    }

    AppText {
        objectName: "overlayCount"
        anchors.centerIn: parent
        text: "+" + root.remainingCount
        textStyle: Theme.textStyles.sectionTitle
        color: "white"
    }

    Rectangle {
        id: ink

        anchors.fill: parent
        color: "white"
        opacity: tap.pressed ? 0.12 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        onTapped: root.tapped()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onPressedChanged: if (pressed) root.secondaryTapped(point.position)
    }
}
