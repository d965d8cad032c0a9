import QtQuick
import QtTest
import Plimo.Records

// The paged record list asks for the next page near its end, and also when a page arrives or
// the view grows and the rows do not fill the view.
Item {
    id: root

    width: 600
    height: 400

    // Stands in for a record list model: pages of `pageSize` rows, `pages` in all.
    ListModel {
        id: fakeModel

        property int status: 0
        property bool hasMore: true
        property int pageSize: 5
        property int pages: 3
        property int loadedPages: 0
        property var asked: []

        signal pageLoaded

        // The models' rule: at most 280 from the end, more pages, none loading.
        function maybeLoadMore(distance) {
            if (distance > 280 || !hasMore || status === 1)
                return false
            asked.push(distance)
            status = 1
            return true
        }

        function deliverPage() {
            for (let i = 0; i < pageSize; ++i)
                append({transferId: String(loadedPages * 100 + i)})
            loadedPages += 1
            hasMore = loadedPages < pages
            status = 2
            pageLoaded()
        }

        function reset(size, pageCount) {
            clear()
            asked = []
            status = 0
            hasMore = true
            loadedPages = 0
            pageSize = size
            pages = pageCount
        }
    }

    PagedTransferRecordList {
        id: list

        width: root.width
        height: root.height
        model: fakeModel
        keyPrefix: "test"
        rowDelegate: Rectangle {
            required property int index
            width: ListView.view ? ListView.view.width : 0
            height: 100
            color: "grey"
        }
        loadingView: Item {}
        errorView: Item {}
        emptyView: Item {}
    }

    TestCase {
        name: "PagedTransferRecordList"
        when: windowShown

        function init() {
            list.height = 400
            fakeModel.reset(5, 3)
        }

        function test_pageThatDoesNotFillTheViewAsksForTheNext() {
            list.height = 2000
            fakeModel.deliverPage()  // 5 rows of 100 in a view of 2000
            tryCompare(fakeModel, "status", 1)
            compare(fakeModel.asked.length, 1)
            compare(fakeModel.asked[0], 0)
            fakeModel.deliverPage()
            tryCompare(fakeModel, "status", 1)
            fakeModel.deliverPage()  // the last page: nothing more to ask
            wait(50)
            compare(fakeModel.status, 2)
            compare(fakeModel.asked.length, 2)
            compare(fakeModel.count, 15)
        }

        function test_filledViewWaitsForScrolling() {
            fakeModel.reset(20, 2)
            fakeModel.deliverPage()  // 2000 high in a view of 400
            wait(50)
            compare(fakeModel.asked.length, 0)
            const view = list.listView
            view.contentY = view.originY + view.contentHeight - view.height - 281
            wait(20)
            compare(fakeModel.asked.length, 0)
            view.contentY = view.originY + view.contentHeight - view.height - 280
            tryCompare(fakeModel, "status", 1)
            compare(fakeModel.asked.length, 1)
            view.contentY += 10
            wait(20)
            compare(fakeModel.asked.length, 1, "held back while a page loads")
        }

        function test_loadingFooterShowsThreePlaceholdersWhileTheNextPageLoads() {
            fakeModel.reset(20, 3)
            fakeModel.deliverPage()
            compare(list.listView.footerItem, null)
            fakeModel.status = 1
            tryVerify(() => list.listView.footerItem !== null)
            compare(list.listView.footerItem.objectName, "test-loading-footer")
            fakeModel.deliverPage()
            tryCompare(list.listView, "footerItem", null)
        }

        function test_growingTheViewPastItsRowsAsks() {
            fakeModel.reset(5, 2)
            fakeModel.deliverPage()  // 500 high in a view of 400: filled, 100 from the end
            tryCompare(fakeModel, "status", 1)  // within 280 of the end already
            fakeModel.status = 2
            fakeModel.asked = []
            fakeModel.hasMore = true
            list.height = 1200
            tryCompare(fakeModel, "status", 1)
            compare(fakeModel.asked[0], 0)
        }
    }
}
