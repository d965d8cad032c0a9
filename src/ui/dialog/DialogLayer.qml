import QtQuick
import Plimo.Ui

// Presents the danger confirmations that C++ code asks through DialogHost. The dialog is made
// with the first request, so a start without dialogs loads no controls.
Item {
    id: root

    Component.onCompleted: DialogHost.presenterAttached = true
    Component.onDestruction: DialogHost.presenterAttached = false

    Loader {
        id: presenter

        anchors.fill: parent
    }

    Connections {
        target: DialogHost

        function onDangerConfirmRequested(request) {
            if (presenter.status === Loader.Null)
                presenter.source = "DangerConfirmPresenter.qml"
            // Loaded by URL, so the controls load only with the first dialog: Qt 6.4's qmllint
            // types Loader.item as QObject and cannot see it is a DangerConfirmPresenter.
            presenter.item.present(request) // qmllint disable type
        }
    }
}
