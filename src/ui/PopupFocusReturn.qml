import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to the control that had it when `popup` opened, once the popup
// has closed: Qt leaves it on the window, so the next Tab would start over at the top. Nothing
// happens when the person moved the focus elsewhere meanwhile or that control is gone.
QtObject {
    id: keeper

    property T.Popup popup: null
    // The control to return to; null once it is destroyed.
    property Item before: null

    function within(item: Item): bool {
        const content = keeper.popup ? keeper.popup.contentItem : null
        for (let each = item; each; each = each.parent) {
            if (each === content || each === keeper.popup.background)
                return true
        }
        return false
    }

    property Connections watcher: Connections {
        target: keeper.popup

        function onAboutToShow() {
            const host = keeper.popup.parent
            const current = host ? host.Window.activeFocusItem : null
            keeper.before = current && current !== host.Window.contentItem
                    && !keeper.within(current) ? current : null
        }

        function onClosed() {
            const target = keeper.before
            keeper.before = null
            const host = keeper.popup.parent
            if (!target || !host || !target.visible || !target.enabled)
                return
            const current = host.Window.activeFocusItem
            if (!current || current === host.Window.contentItem || keeper.within(current))
                target.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
