import QtQuick
import Plimo.Privacy

// Shows its content and, while the user has not answered the policy in force, the consent
// panel over it. While it exists it hands every change of the application's state to the model.
Item {
    id: root

    // The PersonalDataPermitModel.
    required property var model
    property real bottomInset: 0
    default property alias content: holder.data

    Item {
        id: holder

        anchors.fill: parent
    }

    Loader {
        objectName: "privacyConsentLoader"
        anchors.fill: parent
        active: root.model !== null && root.model.shouldAskForConsent
        focus: active
        // Unbound: the 6.4 loader cannot make a bound component.
        sourceComponent: PrivacyConsentSheet {
            model: root.model // qmllint disable unqualified
            bottomInset: root.bottomInset // qmllint disable unqualified
        }
    }

    Connections {
        target: Qt.application

        function onStateChanged() {
            if (root.model)
                // Qt.application is a QQuickApplication; the 6.4 tool knows only its base.
                root.model.applicationStateChanged(Qt.application.state) // qmllint disable type
        }
    }
}
