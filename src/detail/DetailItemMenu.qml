pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as T
import Plimo.Theme
import Plimo.Ui

// The context menu of one item: open or expand, its location, copy path.
T.Menu {
    id: menu

    property var controller: null
    property string source: "tree"
    // The item the menu is for; rows move while it is open.
    property string itemKey
    property var entries: []

    objectName: "transfer-detail-item-menu"
    padding: Theme.spacings.space4
    implicitWidth: 240

    PopupFocusReturn {
        popup: menu
    }

    // Shows the menu of `row` of `source` ("tree" or "media") at a point of `item`.
    function openFor(item, source, row, x, y) {
        menu.source = source
        menu.itemKey = controller ? controller.menuKey(source, row) : ""
        menu.entries = controller ? controller.menuEntries(source, row) : []
        if (menu.entries.length === 0)
            return
        menu.parent = item
        menu.popup(item, x, y)
    }

    background: Rectangle {
        radius: Theme.radii.radius8
        color: Theme.surfaces.card
        border.width: 1
        border.color: Theme.colors.border
    }

    Instantiator {
        model: menu.entries

        delegate: T.MenuItem {
            id: entry

            required property var modelData

            objectName: "transfer-detail-menu-" + modelData.value
            height: 48
            enabled: modelData.enabled === true
            text: qsTrId(modelData.labelKey)
            Accessible.name: text
            Accessible.role: Accessible.MenuItem
            onTriggered: menu.controller.triggerMenu(menu.source, menu.itemKey,
                                                         modelData.value)

            contentItem: AppText {
                leftPadding: Theme.spacings.space8
                text: entry.text
                color: entry.enabled ? Theme.colors.textPrimary : Theme.colors.textTertiary
                elide: Text.ElideRight
            }

            background: Rectangle {
                radius: Theme.radii.radius4
                color: entry.highlighted ? Theme.colors.hoverOverlay : "transparent"
            }
        }

        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
