pragma ComponentBehavior: Bound
import QtQuick

// The slow pulse of a placeholder: `progress` runs 0 → 1 → 0 in 3200 ms while running.
Item {
    id: root

    property bool running: true
    property real progress: 0
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    SequentialAnimation {
        running: root.running && root.visible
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
