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
    // The home page made ahead of the view, shown for the first route; else the view makes it.
    property Item homePage: null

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
            // Route name -> the file of its page (the pages the first screen does not show load
            // theirs after its frame); routes without one show the placeholder. The home page
            // may come made ahead.
            pages: ({
                "me": "qrc:/qt/qml/Plimo/Settings/DesktopMePage.qml",
                "transfer-detail": "qrc:/qt/qml/Plimo/Detail/TransferDetailPage.qml",
                "home": "qrc:/qt/qml/Plimo/Send/TransferPage.qml",
                "send": "qrc:/qt/qml/Plimo/Records/DesktopSendRecordsPage.qml",
                "receive": "qrc:/qt/qml/Plimo/Records/DesktopReceiveRecordsPage.qml"
            })
            pageProperties: ({
                "home": {context: app.sendPage},
                "me": {themePreference: app.themePreference, context: app.mePage},
                "transfer-detail": {router: app.router, context: app.detailPage},
                "send": {router: app.router, context: app.recordPages},
                "receive": {router: app.router, context: app.recordPages}
            })
            madePages: app.homePage ? {"home": app.homePage} : ({})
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
}
