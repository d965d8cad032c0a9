import QtQuick
import Plimo.Ui

// Shows one danger confirmation at a time: a new request dismisses the one still open.
Item {
    id: root

    property var pending: null

    function present(request) {
        if (pending)
            pending.dismiss()
        pending = request
        dialog.ask(request.title, request.message, request.cancelLabel, request.confirmLabel)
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
