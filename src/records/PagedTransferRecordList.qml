import QtQuick
import QtQuick.Controls.Basic as Controls
import Plimo.Records

// A record list model shown page by page: the loading view while page one loads, the error
// view, the empty view, or the rows with a placeholder footer while the next page loads. The
// next page is asked for near the end of the list, and also when a page arrives (or the view
// grows) and the rows do not fill the view, so a tall window never strands later records.
// Not a bound component file: the list view creates its footer outside this file's context.
Item {
    id: root

    // A TransferRecordListModel (the received or the sent one).
    property var model: null
    // One row; it gets the row's roles as `model` and its `index`.
    property Component rowDelegate: null
    property Component loadingView: null
    property Component errorView: null
    property Component emptyView: null
    property bool wideSkeleton: true
    property int footerSkeletonCount: 3
    property real itemSpacing: 10
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 0
    property real bottomPadding: 0
    property string keyPrefix
    // What the list is called for assistive technology.
    property string accessibleName
    readonly property alias listView: list

    // 0 firstLoading, 1 loadingMore, 2 loaded, 3 error.
    readonly property int phase: model ? model.status : 0
    readonly property bool showsRows: (phase === 1 || phase === 2) && model.count > 0

    function distanceToEnd() {
        return Math.max(0, list.originY + list.contentHeight + list.bottomMargin
                           - (list.contentY + list.height))
    }

    function requestMoreIfNear() {
        if (root.model && root.showsRows)
            root.model.maybeLoadMore(root.distanceToEnd())
    }

    // After a page arrived or the view grew: lay the rows out, then ask when the end is near
    // (a view that is not filled is at its end).
    function checkFilled() {
        if (!root.model || !root.showsRows)
            return
        list.forceLayout()
        root.requestMoreIfNear()
    }

    // The loading view is made when a frame shows it: page one often arrives first.
    FrameGate {
        id: loadingGate

        wanted: root.phase === 0
    }

    Loader {
        objectName: root.keyPrefix + "-loading"
        anchors.fill: parent
        active: loadingGate.open
        sourceComponent: root.loadingView
    }

    Loader {
        objectName: root.keyPrefix + "-error"
        anchors.fill: parent
        active: root.phase === 3
        sourceComponent: root.errorView
    }

    Loader {
        objectName: root.keyPrefix + "-empty"
        anchors.fill: parent
        active: (root.phase === 1 || root.phase === 2) && root.model.count === 0
        sourceComponent: root.emptyView
    }

    ListView {
        id: list

        objectName: root.keyPrefix + "-list"
        visible: root.showsRows
        x: root.leftPadding
        width: parent.width - root.leftPadding - root.rightPadding
        height: parent.height
        topMargin: root.topPadding
        bottomMargin: root.bottomPadding
        model: root.showsRows ? root.model : null
        delegate: root.rowDelegate
        spacing: root.itemSpacing
        cacheBuffer: 600
        boundsBehavior: Flickable.StopAtBounds
        footer: root.phase === 1 ? loadingFooter : null
        Accessible.role: Accessible.List
        Accessible.name: root.accessibleName

        onContentYChanged: root.requestMoreIfNear()
        // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
        onHeightChanged: Qt.callLater(root.checkFilled) // qmllint disable type

        Controls.ScrollBar.vertical: Controls.ScrollBar {
            parent: list.parent
            x: list.x + list.width + Math.min(root.rightPadding, 12) - width
            y: list.y
            height: list.height
            policy: Controls.ScrollBar.AsNeeded
        }
    }

    // Reaches the file's ids: a bound component here is not ready when the list makes its footer,
    // and Qt 6.4's qmllint resolves outer ids only in bound components.
    // qmllint disable unqualified
    Component {
        id: loadingFooter

        Item {
            objectName: root.keyPrefix + "-loading-footer"
            width: list.width
            height: footerSkeleton.implicitHeight + root.itemSpacing

            TransferRecordListSkeleton {
                id: footerSkeleton

                y: root.itemSpacing
                width: parent.width
                height: implicitHeight
                wide: root.wideSkeleton
                count: root.footerSkeletonCount
                embedded: true
                spacing: 12
                leftPadding: 0
                rightPadding: 0
            }
        }
    }
    // qmllint enable unqualified

    Connections {
        target: root.model

        function onPageLoaded() {
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            Qt.callLater(root.checkFilled) // qmllint disable type
        }
    }
}
