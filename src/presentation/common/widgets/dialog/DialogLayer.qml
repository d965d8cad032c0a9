import QtQuick
import Plimo.Ui

// Presents the danger confirmations that C++ code asks through DialogHost.
Item {
    id: root

    property var pending: null

    Component.onCompleted: DialogHost.presenterAttached = true
    Component.onDestruction: DialogHost.presenterAttached = false

    Connections {
        target: DialogHost

        function onDangerConfirmRequested(request) {
            if (root.pending)
                root.pending.dismiss()
            root.pending = request
            dialog.ask(request.title, request.message, request.cancelLabel, request.confirmLabel)
        }
    }

    AppDangerConfirmDialog {
        id: dialog

        objectName: "dangerConfirmDialog"
        onFinished: confirmed => {
            const request = root.pending
            root.pending = null
            if (request) {
                if (confirmed)
                    request.confirm()
                else
                    request.cancel()
            }
        }
    }
}
