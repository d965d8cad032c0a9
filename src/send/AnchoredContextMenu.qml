pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Plimo.Theme
import Plimo.Ui

// A popup menu whose top-left corner is at a point of the window; `entries` are
// {label, icon, value}. Reports the chosen value once, or nothing when it closes without one.
Menu {
    id: root

    property var entries: []
    signal chosen(string value)

    function openAt(host, x, y) {
        parent = host
        popup(host, x, y)
    }

    padding: Theme.spacings.space4

    PopupFocusReturn {
        popup: root
    }
    background: Rectangle {
        implicitWidth: 180
        radius: Theme.radii.radius8
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.border
    }

    Repeater {
        model: root.entries

        MenuItem {
            id: entry

            required property var modelData

            objectName: "menuEntry-" + modelData.value
            text: modelData.label
            Accessible.name: modelData.label
            onTriggered: root.chosen(modelData.value)

            contentItem: Row {
                spacing: Theme.spacings.space8

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: entry.modelData.icon
                    size: 16
                    color: Theme.colors.danger
                }

                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.label
                    color: Theme.colors.danger
                }
            }

            background: Rectangle {
                radius: Theme.radii.radius4
                color: entry.highlighted ? Theme.colors.hoverOverlay : "transparent"
            }
        }
    }
}
