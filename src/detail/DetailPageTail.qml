import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Detail

// The cell after the last root item while the next page loads or after it failed.
Item {
    id: tail

    property TransferDetailController owner: null
    readonly property bool active: owner !== null && (owner.rootLoading || owner.rootFailed)

    height: active && (owner.rootItemCount > 0 || owner.showMediaGrid) ? 56 : 0
    visible: height > 0

    BusyRing {
        anchors.centerIn: parent
        size: 20
        color: Theme.colors.textSecondary
        visible: tail.owner !== null && tail.owner.rootLoading
    }

    AppButton {
        objectName: "transfer-detail-tail-retry"
        anchors.centerIn: parent
        visible: tail.owner !== null && !tail.owner.rootLoading && tail.owner.rootFailed
        variant: "text"
        text: qsTrId("common.retry")
        Accessible.name: text
        Accessible.role: Accessible.Button
        onClicked: tail.owner.loadNextPage()
    }
}
