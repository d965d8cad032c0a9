import QtQuick
import QtQuick.Controls.Basic as T
import Plimo.Theme
import Plimo.Ui
import Plimo.Desktop.Detail

// The cell after the last root item while the next page loads or after it failed.
Item {
    id: tail

    property TransferDetailController owner: null
    readonly property bool active: owner !== null && (owner.rootLoading || owner.rootFailed)

    height: active && (owner.rootItemCount > 0 || owner.showMediaGrid) ? 56 : 0
    visible: height > 0

    T.BusyIndicator {
        palette.dark: Theme.colors.textSecondary
        anchors.centerIn: parent
        width: 28
        height: 28
        visible: tail.owner !== null && tail.owner.rootLoading
        running: visible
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
