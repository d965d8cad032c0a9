pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records
import Plimo.Send
import Plimo.Shell
import Plimo.Settings
import Plimo.Detail
import Plimo.Prompts

// The whole application: the page background, the desktop frame with the routed pages, and
// above them the toast and dialog layers. The window title follows the language.
Item {
    id: app

    required property Router router
    required property DesktopWindowStyleCoordinator windowStyle
    required property ThemePreferenceModel themePreference
    required property MePageContext mePage
    required property ClipboardReceiveLayerController clipboardLayer
    required property SendPageContext sendPage
    required property DetailPageContext detailPage
    required property RecordPageContext recordPages
    required property DesktopIncomingPromptController prompts
    // For the sidebar marks and the shell's toasts.
    required property TransferActivitySource activity

    anchors.fill: parent

    Binding {
        target: Theme
        property: "preference"
        value: app.themePreference ? app.themePreference.preference : 0
    }

    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "title"
        value: qsTrId("app.title")
    }

    // A control that goes away with the keyboard focus passes it to a neighbour.
    FocusKeeper {}

    Rectangle {
        objectName: "pageBackground"
        anchors.fill: parent
        color: Theme.colors.pageBackground
    }

    ToastLayer {
        anchors.fill: parent
        sidebarWidth: app.windowStyle ? app.windowStyle.sidebarWidth : 180

        DesktopShell {
            objectName: "desktopShell"
            anchors.fill: parent
            router: app.router
            windowStyle: app.windowStyle
            activity: app.activity
            // Route name -> page component, or the file of a page the first screen does not
            // show; routes without one show the placeholder.
            pages: ({
                "me": "qrc:/qt/qml/Plimo/Settings/DesktopMePage.qml",
                "transfer-detail": "qrc:/qt/qml/Plimo/Detail/TransferDetailPage.qml",
                "home": transferPage,
                "send": "qrc:/qt/qml/Plimo/Records/DesktopSendRecordsPage.qml",
                "receive": "qrc:/qt/qml/Plimo/Records/DesktopReceiveRecordsPage.qml"
            })
            pageProperties: ({
                "me": {themePreference: app.themePreference, context: app.mePage},
                "transfer-detail": {router: app.router, context: app.detailPage},
                "send": {router: app.router, context: app.recordPages},
                "receive": {router: app.router, context: app.recordPages}
            })
        }

        // The incoming-transfer prompts, over every page.
        Loader {
            id: promptLayer

            anchors.fill: parent
            asynchronous: true
        }

        // A text another device sent, over every page and under the toasts.
        Loader {
            id: clipboardLayer

            anchors.fill: parent
            asynchronous: true
        }
    }

    DialogLayer {
        anchors.fill: parent
    }

    // The prompts and the received text show nothing on the first screen, and nothing can ask
    // for them before it (the transfer core starts after it): their files load once the
    // window's first frame is out.
    Connections {
        id: firstFrame

        target: app.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            promptLayer.setSource("qrc:/qt/qml/Plimo/Prompts/DesktopIncomingPromptLayer.qml", {
                objectName: "incomingPrompts",
                windowStyle: app.windowStyle,
                controller: app.prompts
            })
            clipboardLayer.setSource("qrc:/qt/qml/Plimo/Send/ClipboardReceiveDialogLayer.qml", {
                objectName: "clipboardReceiveLayer",
                controller: app.clipboardLayer
            })
        }
    }

    Component {
        id: transferPage

        TransferPage {
            context: app.sendPage
        }
    }
}
