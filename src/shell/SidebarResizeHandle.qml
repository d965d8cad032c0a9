import QtQuick
import Plimo.Theme

// The 6-wide strip on the sidebar's edge; dragging it reports horizontal moves. Assistive
// technology moves it by `step` with its increase and decrease actions.
Item {
    id: root

    readonly property bool hovering: hover.hovered
    readonly property bool dragging: drag.active
    property real step: 20
    signal dragged(real dx)

    width: 6
    Accessible.role: Accessible.Grip
    Accessible.name: qsTrId("nav.resizeSidebar")
    Accessible.onIncreaseAction: root.dragged(root.step)
    Accessible.onDecreaseAction: root.dragged(-root.step)

    Rectangle {
        objectName: "resizeLine"
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        width: root.hovering || root.dragging ? 2 : 1
        color: root.hovering || root.dragging ? Theme.surfaces.resizeHandleActive
                                              : Theme.surfaces.resizeHandle
        Behavior on width { NumberAnimation { duration: 120 } }
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.SizeHorCursor
    }

    DragHandler {
        id: drag

        property real lastX: 0

        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        cursorShape: Qt.SizeHorCursor
        onActiveChanged: lastX = translation.x
        onTranslationChanged: {
            const dx = translation.x - lastX
            lastX = translation.x
            if (dx !== 0)
                root.dragged(dx)
        }
    }
}
