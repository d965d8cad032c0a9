pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme

// The slow pulse of a placeholder: `progress` runs 0 → 1 → 0 in 3200 ms while running, and
// `boneColor` blends the base grey towards the pulse grey by it. It stands still at the base grey
// while the system asks for reduced motion.
Item {
    id: root

    property bool running: true
    property bool reduceMotion: Theme.reduceMotion
    readonly property bool pulsing: pulse.running
    property real progress: 0
    readonly property color baseColor: Theme.colors.skeletonBase
    readonly property color highlightColor: Theme.colors.skeletonHighlight
    readonly property color boneColor: Qt.rgba(
        baseColor.r + (highlightColor.r - baseColor.r) * progress,
        baseColor.g + (highlightColor.g - baseColor.g) * progress,
        baseColor.b + (highlightColor.b - baseColor.b) * progress,
        baseColor.a + (highlightColor.a - baseColor.a) * progress)
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    SequentialAnimation {
        id: pulse

        running: root.running && root.visible && !root.reduceMotion
        loops: Animation.Infinite
        onRunningChanged: if (!running) root.progress = 0

        NumberAnimation {
            target: root
            property: "progress"
            from: 0
            to: 1
            duration: 1600
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            target: root
            property: "progress"
            from: 1
            to: 0
            duration: 1600
            easing.type: Easing.InOutQuad
        }
    }

    Item {
        id: holder

        width: root.width
        height: root.height
    }
}
