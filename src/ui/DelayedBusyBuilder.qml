import QtQuick
import Plimo.Ui

// Shows a busy indicator only for work that lasts: content binds to `showBusy`, which turns
// true after `busy` has lasted 400 ms and then stays at least 300 ms.
Item {
    id: root

    property alias busy: rule.busy
    property alias showDelay: rule.showDelay
    property alias minimumVisible: rule.minimumVisible
    readonly property alias showBusy: rule.showBusy

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    DelayedBusy {
        id: rule
    }
}
