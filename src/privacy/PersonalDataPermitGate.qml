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
        // Unbound: the 6.4 loader cannot make a bound component, and Qt 6.4's qmllint resolves
        // outer ids only in bound ones.
        sourceComponent: PrivacyConsentSheet {
            model: root.model // qmllint disable unqualified
            bottomInset: root.bottomInset // qmllint disable unqualified
        }
    }

    Connections {
        target: Application

        function onStateChanged() {
            if (root.model)
                root.model.applicationStateChanged(Application.state)
        }
    }
}
