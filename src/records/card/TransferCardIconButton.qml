import QtQuick
import Plimo.Theme
import Plimo.Ui

// A 44 × 44 round icon button of a card's tail row. Without an icon it is an empty, hidden
// slot: its drawing and pointer handling are made only once it has one.
Item {
    id: root

    property string icon
    property color color: Theme.colors.textPrimary
    property string label
    signal clicked

    implicitWidth: 44
    implicitHeight: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.focusable: true
    Accessible.onPressAction: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    // Made outside this file's context by the loader (not a bound component file); the 6.4
    // lint tool resolves outer ids only in bound components.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: root.icon.length > 0

        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.colors.hoverOverlay
                opacity: tap.pressed || hover.hovered ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 120 } }
            }

            FocusRing {
                shown: root.activeFocus
                offset: -2
                controlRadius: parent.width / 2
            }

            AppIcon {
                anchors.centerIn: parent
                name: root.icon
                size: 20
                color: root.color
            }

            HoverHandler {
                id: hover

                cursorShape: Qt.PointingHandCursor
            }

            TapHandler {
                id: tap

                onTapped: root.clicked()
            }
        }
    }
    // qmllint enable unqualified
}
