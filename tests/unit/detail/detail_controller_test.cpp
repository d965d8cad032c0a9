// The detail page's loading, tabs, folder tree and root paging over the fake core.
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include "unit/detail/detail_fixture.h"

using namespace detail_test;
using namespace Qt::StringLiterals;
using core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY;
using core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD;
using core2app::TRANSFER_CONTENT_CATEGORY_FILE;
using core2app::TRANSFER_CONTENT_CATEGORY_MEDIA;

namespace {

// Builds `count` file items named stem plus the index padded to three digits. For example,
// files("docs", 2) gives "docs/f000.txt" and "docs/f001.txt", and an empty parent gives root paths
// such as "f000.txt". The padding keeps the text order of the names equal to their index order.
QList<Item> files(const QString& parent, int count, const QString& stem = QStringLiteral("f")) {
    QList<Item> items;
    for (int i = 0; i < count; ++i) {
        const QString name = stem + QString::number(i).rightJustified(3, u'0') + u".txt";
        items.append(fileItem(parent.isEmpty() ? name : parent + u'/' + name));
    }
    return items;
}

// The tabs as the tab row reads them, by role name.
QStringList tabLabels(TransferDetailController& c) {
    QAbstractItemModel* tabs = c.tabs();
    // Looks up the role number by its name in roleNames(). key(name, -1) yields -1 for an unknown
    // name, so a missing role reads as an invalid QVariant rather than as another role's data.
    const auto role = [&](int row, const char* name) {
        return tabs->index(row, 0).data(tabs->roleNames().key(name, -1));
    };
    QStringList labels;
    // Each label is the labelKey after its first dot, then "=", then the count, then "*" on the
    // selected tab, giving for example "media=3" or "all=5*".
    for (int row = 0; row < tabs->rowCount(); ++row) {
        labels.append(role(row, "labelKey").toString().section(u'.', 1) + u'=' +
                      role(row, "count").toString() +
                      (role(row, "selected").toBool() ? u"*" : u""));
    }
    return labels;
}

// Every announcement of a change of the tabs.
struct TabAnnouncements {
    // Spies on every model signal a view redraws from. size() sums them, so a test can assert that
    // a step announced nothing at all.
    explicit TabAnnouncements(QAbstractItemModel* tabs)
        : resets(tabs, &QAbstractItemModel::modelReset),
          inserts(tabs, &QAbstractItemModel::rowsInserted),
          removals(tabs, &QAbstractItemModel::rowsRemoved),
          moves(tabs, &QAbstractItemModel::rowsMoved),
          changes(tabs, &QAbstractItemModel::dataChanged) {}
    qsizetype size() const {
        return resets.size() + inserts.size() + removals.size() + moves.size() + changes.size();
    }
    QSignalSpy resets, inserts, removals, moves, changes;
};

}  // namespace

// Category 0 opens the page on DIRECTORY_CHILD at the root, offset 0, with pages of 50 for the
// fixture's default transfer 42. The counts of 3 media, 2 files and 0 folders give an "all" tab of
// 5 and no folders tab.
TEST_F(DetailTest, OpensWithAllWhenTheLocationHasNoCategoryAndShowsTheTabsOfTheCounts) {
    server->setCounts(3, 2, 0);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, files({}, 5));
    auto& c = open();
    EXPECT_TRUE(c.rootLoading());
    ASSERT_EQ(server->pageRequests().size(), 1u);
    const auto ask = server->pageRequests()[0].pagetransferitems();
    EXPECT_EQ(ask.transferid(), 42u);
    EXPECT_EQ(ask.category(), TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    EXPECT_EQ(ask.parentrelativepath(), "");
    EXPECT_EQ(ask.offset(), 0u);
    EXPECT_EQ(ask.pagesize(), 50u);
    // The tabs come from the counts that each page carries, so the tab row stays empty until the
    // first answer.
    EXPECT_EQ(c.tabs()->rowCount(), 0) << "no tabs before the first page";

    server->serveAll();
    EXPECT_FALSE(c.rootLoading());
    EXPECT_EQ(c.rootItemCount(), 5);
    EXPECT_EQ(tabLabels(c), (QStringList{u"all=5*"_s, u"media=3"_s, u"files=2"_s}));
    EXPECT_FALSE(c.showMediaGrid());
    EXPECT_EQ(c.treeModel()->rowCount(), 5);
}

// The tab row redraws what the tabs announce; a page that changes no count or selection
// announces nothing. The tree under the media grid is not shown, so it is built only once the tree
// shows.
TEST_F(DetailTest, TabsAreAnnouncedOnlyWhenTheyChangeAndTheTreeWaitsUntilItShows) {
    // Sixty media items exceed the page size of 50, so the grid needs a second page of 10.
    QList<Item> media;
    for (int i = 0; i < 60; ++i) {
        media.append(mediaItem(u"p"_s + QString::number(i) + u".jpg"_s));
    }
    server->setCounts(60, 1, 0);
    server->setItems(TRANSFER_CONTENT_CATEGORY_MEDIA, {}, media);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, {fileItem(u"a.txt"_s)});
    auto& c = open(TRANSFER_CONTENT_CATEGORY_MEDIA);
    TabAnnouncements tabs(c.tabs());
    QSignalSpy changed(&c, &TransferDetailController::changed);

    server->serveAll();
    // The first answer turns the empty tab row into three tabs with a single announcement.
    EXPECT_EQ(tabs.size(), 1) << "the first page brings the tabs";
    EXPECT_EQ(tabLabels(c), (QStringList{u"all=61"_s, u"media=60*"_s, u"files=1"_s}));
    c.loadNextPage();
    server->serveAll();
    EXPECT_EQ(c.rootItemCount(), 60);
    // The controller's own changed signal fires for each page, while the tab model stays silent
    // because neither the counts nor the selection moved.
    EXPECT_GT(changed.size(), 2);
    EXPECT_EQ(tabs.size(), 1) << "the second page changes no tab";
    EXPECT_TRUE(c.showMediaGrid());
    // The media grid is shown, so the tree holds no rows yet.
    EXPECT_EQ(c.treeModel()->rowCount(), 0);

    // Selecting a tab announces at once, before any page arrives. The answer then carries the same
    // counts and adds no further announcement.
    c.selectCategory(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    EXPECT_EQ(tabs.size(), 2) << "another tab is selected";
    server->serveAll();
    EXPECT_EQ(tabs.size(), 2);
    // The "all" tab counts 60 media plus 1 file, which makes 61.
    EXPECT_EQ(tabLabels(c), (QStringList{u"all=61*"_s, u"media=60"_s, u"files=1"_s}));
    EXPECT_EQ(treeLines(), (QStringList{u"0I:a.txt"_s}));
}

// Calls availableCategories directly and marks the DIRECTORY_CHILD tab with "*". Any result of at
// most one tab is treated as no tabs, which the first two cases expect when only a single kind is
// present.
TEST_F(DetailTest, TabsFollowTheKindsPresent) {
    struct Case {
        uint32_t media, files, folders;
        QStringList tabs;
    };
    const Case cases[] = {
        {0, 4, 0, {}},
        {0, 0, 2, {}},
        {3, 4, 0, {u"all=7*"_s, u"media=3"_s, u"files=4"_s}},
        {1, 1, 1, {u"all=3*"_s, u"media=1"_s, u"files=1"_s, u"folders=1"_s}},
        {0, 2, 5, {u"all=7*"_s, u"files=2"_s, u"folders=5"_s}},
    };
    // Each non-zero kind gets its own tab after "all", whose count is the sum of the three, for
    // example 1+1+1=3.
    for (const auto& tc : cases) {
        const auto tabs = transfer_detail::availableCategories(tc.media, tc.files, tc.folders);
        QStringList labels;
        for (const auto& tab : tabs) {
            labels.append(tab.labelKey.section(u'.', 1) + u'=' + QString::number(tab.count) +
                          (tab.category == TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD ? u"*" : u""));
        }
        if (tabs.size() <= 1) {
            labels.clear();
        }
        EXPECT_EQ(labels, tc.tabs) << tc.media << "/" << tc.files << "/" << tc.folders;
    }
}

TEST_F(DetailTest, SwitchingCategoryClearsTheTreeLoadsFromTheStartAndDropsLateAnswers) {
    server->setCounts(2, 2, 1);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {},
                     {folderItem(u"docs"_s, 1), fileItem(u"a.txt"_s)});
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"docs"_s, files(u"docs"_s, 1));
    server->setItems(TRANSFER_CONTENT_CATEGORY_MEDIA, {},
                     {mediaItem(u"p1.jpg"_s), mediaItem(u"p2.jpg"_s)});
    auto& c = open();
    // After docs is opened, its only child sits at depth 1 between docs and a.txt.
    server->serveAll();
    c.toggleFolder(u"docs"_s);
    server->serveAll();
    EXPECT_EQ(treeLines(), (QStringList{u"0I:docs"_s, u"1I:f000.txt"_s, u"0I:a.txt"_s}));

    // The same tab again changes nothing.
    const auto before = server->pageRequests().size();
    // Selecting the tab that is already selected must not send a request.
    c.selectCategory(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    task_runner::drainEvents();
    EXPECT_EQ(server->pageRequests().size(), before);

    // A folder page in flight when the category changes is dropped.
    c.toggleFolder(u"docs"_s);  // collapse
    // Reopening a folder whose children are loaded draws them from what is held, so the request
    // count stays at `before`.
    c.toggleFolder(u"docs"_s);  // open again: loaded, no request
    task_runner::drainEvents();
    EXPECT_EQ(server->pageRequests().size(), before);

    // A switch clears the root items, the tree rows and every expansion, then asks the new
    // category again from offset 0.
    c.selectCategory(TRANSFER_CONTENT_CATEGORY_MEDIA);
    task_runner::drainEvents();
    EXPECT_EQ(c.category(), TRANSFER_CONTENT_CATEGORY_MEDIA);
    EXPECT_EQ(c.rootItemCount(), 0);
    EXPECT_EQ(c.treeModel()->rowCount(), 0);
    EXPECT_FALSE(c.isExpanded(u"docs"_s));
    ASSERT_EQ(server->pageRequests().size(), before + 1);
    const auto ask = server->pageRequests().back().pagetransferitems();
    EXPECT_EQ(ask.category(), TRANSFER_CONTENT_CATEGORY_MEDIA);
    EXPECT_EQ(ask.offset(), 0u);

    // Switch again while the media page is out: its answer must not land in the files list.
    c.selectCategory(TRANSFER_CONTENT_CATEGORY_FILE);
    // serveAll answers the media request and then the files request. The media answer arrives
    // after the switch to files, so it must not fill the media model.
    server->serveAll();
    EXPECT_EQ(c.category(), TRANSFER_CONTENT_CATEGORY_FILE);
    EXPECT_EQ(c.mediaModel()->rowCount(), 0) << "the media answer came after the switch";
    EXPECT_TRUE(c.showMediaGrid() == false);
}

// The docs page is still unanswered when the category changes. After both answers, the tree holds
// only the folder row from the DIRECTORY answer, and docs no longer reports loading.
TEST_F(DetailTest, AReplyAfterTheSwitchIsDroppedAlsoForAFolderPage) {
    server->setCounts(0, 1, 1);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, {folderItem(u"docs"_s, 3)});
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"docs"_s, files(u"docs"_s, 3));
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY, {}, {folderItem(u"docs"_s, 3)});
    auto& c = open();
    server->serveAll();
    c.toggleFolder(u"docs"_s);
    task_runner::drainEvents();
    EXPECT_TRUE(c.isFolderLoading(u"docs"_s));
    c.selectCategory(TRANSFER_CONTENT_CATEGORY_DIRECTORY);
    server->serveAll();
    EXPECT_EQ(treeLines(), QStringList{u"0I:docs"_s});
    EXPECT_FALSE(c.isFolderLoading(u"docs"_s));
}

// "big" has 70 children, one sub-folder and 69 files. With pages of 50, the first page holds
// children 0 to 49, and the second page asks from offset 50.
TEST_F(DetailTest, FoldersPageTheirChildrenListRepeatsOnceAndKeepThemWhenCollapsed) {
    server->setCounts(0, 0, 1);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, {folderItem(u"big"_s, 70)});
    QList<Item> children{folderItem(u"big/sub"_s, 1)};
    children.append(files(u"big"_s, 69));
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"big"_s, children);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"big/sub"_s, {});
    // The second page of "big" repeats the last two items of the first.
    server->setTwist([&](const core2app::Request_PageTransferItems& ask, ItemServer::Page& page) {
        // The twist puts children 48 and 49 before the natural second page of 20, so that page
        // holds 22 items, two of which are already in the tree.
        if (ask.parentrelativepath() == "big" && ask.offset() == 50) {
            page.items.prepend(children[49]);
            page.items.prepend(children[48]);
        }
    });
    auto& c = open();
    server->serveAll();

    c.toggleFolder(u"big"_s);
    task_runner::drainEvents();
    EXPECT_TRUE(c.isFolderLoading(u"big"_s));
    EXPECT_EQ(treeLines(), QStringList{u"0I:big"_s}) << "no status line while the first page loads";
    auto ask = server->pageRequests().back().pagetransferitems();
    EXPECT_EQ(ask.category(), TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    EXPECT_EQ(ask.parentrelativepath(), "big");
    EXPECT_EQ(ask.offset(), 0u);
    server->serveAll();
    auto lines = treeLines();
    // 52 rows are big, its first 50 children, and the trailing load-more row.
    ASSERT_EQ(lines.size(), 52);
    EXPECT_EQ(lines[1], u"1I:sub"_s);
    EXPECT_EQ(lines.last(), u"1L:big"_s) << "Load more under a folder with more";

    c.loadFolderPage(u"big"_s);
    task_runner::drainEvents();
    EXPECT_EQ(server->pageRequests().back().pagetransferitems().offset(), 50u);
    EXPECT_EQ(treeLines().last(), u"1R:big"_s) << "Reading... while a later page loads";
    server->serveAll();
    lines = treeLines();
    // 71 rows are big plus 70 distinct children: the two repeated items are not added twice, and
    // the status row is gone because hasMore is false.
    EXPECT_EQ(lines.size(), 71) << "70 children once each, and no status line at the end";
    EXPECT_EQ(lines.removeDuplicates(), 0);

    // Open the empty sub-folder: "Nothing here" under it.
    c.toggleFolder(u"big/sub"_s);
    server->serveAll();
    // sub is big's first child at row 1, so its empty-folder row at depth 2 lands at row 2.
    EXPECT_EQ(treeLines()[2], u"2E:big/sub"_s);

    // Collapsing keeps the children; opening again asks nothing.
    const auto asked = server->pageRequests().size();
    c.toggleFolder(u"big"_s);
    EXPECT_EQ(treeLines(), QStringList{u"0I:big"_s});
    c.toggleFolder(u"big"_s);
    task_runner::drainEvents();
    EXPECT_EQ(server->pageRequests().size(), asked);
    // 72 rows are the 71 from before plus the empty row of sub, which stayed expanded while big
    // was collapsed.
    EXPECT_EQ(treeLines().size(), 72);
}

// A failed first page leaves a retry row under the folder. Collapsing and reopening the folder
// asks again, because no children were ever held for it.
TEST_F(DetailTest, AFailedFolderPageOffersRetryAndOpeningItAgainAsksAgain) {
    server->setCounts(0, 0, 1);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, {folderItem(u"docs"_s, 2)});
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"docs"_s, files(u"docs"_s, 2));
    auto& c = open();
    server->serveAll();
    c.toggleFolder(u"docs"_s);
    task_runner::drainEvents();
    server->answerNext(/*fail=*/true);
    task_runner::drainEvents();
    EXPECT_EQ(treeLines(), (QStringList{u"0I:docs"_s, u"1X:docs"_s}));

    c.toggleFolder(u"docs"_s);
    c.toggleFolder(u"docs"_s);
    task_runner::drainEvents();
    EXPECT_EQ(server->pending(), 1) << "a folder whose first page failed is asked again";
    server->serveAll();
    EXPECT_EQ(treeLines(), (QStringList{u"0I:docs"_s, u"1I:f000.txt"_s, u"1I:f001.txt"_s}));
}

// 120 files come in pages of 50, 50 and 20, so full loading needs three requests.
TEST_F(DetailTest, RootPagesComeByScrollingNearTheEndAndRetry) {
    server->setCounts(0, 120, 0);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, files({}, 120));
    auto& c = open();
    server->serveAll();
    EXPECT_EQ(c.rootItemCount(), 50);
    EXPECT_TRUE(c.rootHasMore());

    // With 50 rows loaded, 481 is reported without a request, while 480 asks for the next page.
    c.reportViewport(481);
    task_runner::drainEvents();
    EXPECT_EQ(server->pending(), 0) << "far from the end nothing is asked";
    c.reportViewport(480);
    // A second report while a page is out adds no request.
    c.reportViewport(100);
    task_runner::drainEvents();
    ASSERT_EQ(server->pending(), 1) << "one request at a time";
    EXPECT_EQ(server->pageRequests().back().pagetransferitems().offset(), 50u);
    server->answerNext(/*fail=*/true);
    task_runner::drainEvents();
    EXPECT_TRUE(c.rootFailed());
    EXPECT_EQ(c.rootItemCount(), 50) << "what came stays";

    // After a failure, scrolling near the end does not ask again; only loadNextPage does.
    c.reportViewport(0);
    task_runner::drainEvents();
    EXPECT_EQ(server->pending(), 0) << "a failed page is asked again only by Retry";
    c.loadNextPage();
    server->serveAll();
    EXPECT_FALSE(c.rootFailed());
    EXPECT_EQ(c.rootItemCount(), 100);
    c.reportViewport(0);
    server->serveAll();
    // The third page brings the last 20 items, 100+20=120, and hasMore turns false, so later
    // reports ask nothing.
    EXPECT_EQ(c.rootItemCount(), 120);
    EXPECT_FALSE(c.rootHasMore());
    c.reportViewport(0);
    task_runner::drainEvents();
    EXPECT_EQ(server->pending(), 0);
}

// Each case bends the answers of the core, and the controller must stop within four requests even
// though the view reports the end ten times.
TEST_F(DetailTest, ACoreThatRepeatsItselfOrNeverMovesItsCursorEndsTheList) {
    struct Case {
        const char* name;
        ItemServer::Twist twist;
        int expectedItems;
    };
    const Case cases[] = {
        {"cursor stays",
         [](const auto&, ItemServer::Page& page) {
             // The cursor never moves past offset 0 while hasMore stays true, so only the first 50
             // items remain.
             page.nextOffset = 0;
             page.hasMore = true;
         },
         50},
        {"empty pages with more",
         [](const auto& ask, ItemServer::Page& page) {
             // Pages come back empty while still claiming more, so the list ends with no items.
             page.items.clear();
             page.nextOffset = ask.offset() + 50;
             page.hasMore = true;
         },
         0},
        {"the same page again",
         [](const auto& ask, ItemServer::Page& page) {
             // Offsets 0, 50 and 100 each give 50 items, the later ones repeating the names of the
             // first. hasMore turns false at offset 100, so all 150 items are kept.
             if (ask.offset() > 0) {
                 page.items = files({}, 50);
             }
             page.hasMore = ask.offset() < 100;
         },
         150},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh server per case counts requests only from its own creation, because first_
        // records the requests the fake already holds. open() also replaces the controller.
        server = std::make_unique<ItemServer>(fake);
        server->setCounts(0, 100, 0);
        server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, files({}, 60));
        server->setTwist(tc.twist);
        auto& c = open();
        for (int i = 0; i < 10; ++i) {
            server->serveAll();
            c.reportViewport(0);  // a view that never fills keeps asking
        }
        server->serveAll();
        EXPECT_FALSE(c.rootLoading());
        EXPECT_FALSE(c.rootHasMore());
        EXPECT_EQ(c.rootItemCount(), tc.expectedItems);
        EXPECT_LE(server->requestCount(), 4u);
    }
}

// A failed first page for transfer 999999 leaves retry showing, with loading off. Scrolling does
// not ask again, but loadNextPage does and sets loading again.
TEST_F(DetailTest, AnUnknownTransferShowsRetryAndDoesNotLoadForever) {
    auto& c = open(0, 999999);
    server->answerNext(/*fail=*/true);
    task_runner::drainEvents();
    EXPECT_TRUE(c.rootFailed());
    EXPECT_FALSE(c.rootLoading());
    EXPECT_EQ(c.rootItemCount(), 0);
    c.reportViewport(0);
    task_runner::drainEvents();
    EXPECT_EQ(server->pending(), 0);
    c.loadNextPage();
    task_runner::drainEvents();
    EXPECT_EQ(server->pending(), 1);
    EXPECT_TRUE(c.rootLoading());
}

// For a failed receive, the media tab shows the tree instead of the grid. Each row's badge follows
// transfercompleted: "received" when it is true and "notReceived" when it is false.
TEST_F(DetailTest, AFailedReceiveShowsTheNoticeTheTreeOnTheMediaTabAndABadgeOnEveryRow) {
    server->setDirection(core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE,
                         core2app_entity::TRANSFER_STATUS_FAILED);
    server->setCounts(2, 0, 0);
    Item missing = mediaItem(u"b.jpg"_s);
    missing.set_transfercompleted(false);
    server->setItems(TRANSFER_CONTENT_CATEGORY_MEDIA, {}, {mediaItem(u"a.jpg"_s), missing});
    auto& c = open(TRANSFER_CONTENT_CATEGORY_MEDIA);
    server->serveAll();
    EXPECT_EQ(c.noticeKind(), u"failed"_s);
    EXPECT_FALSE(c.showMediaGrid());
    const auto& rows = c.treeModel()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].badge, u"received"_s);
    EXPECT_EQ(rows[1].badge, u"notReceived"_s);
}

// The newline and the tab in a peer's name become spaces, while the slashes and the markup stay as
// literal text in both the name and the tooltip. The two identical items both appear.
TEST_F(DetailTest, PeerNamesAreShownAsOneLineOfPlainText) {
    server->setCounts(0, 1, 0);
    Item hostile = fileItem(u"evil"_s);
    hostile.set_name("../../etc/\npasswd\t<b>x</b>");
    hostile.set_relativepath("");
    hostile.set_fileid(7);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, {hostile, hostile});
    auto& c = open();
    server->serveAll();
    ASSERT_EQ(c.treeModel()->rowCount(), 2) << "root items are listed as they come";
    const QModelIndex first = c.treeModel()->index(0);
    EXPECT_EQ(first.data(TransferDetailTreeModel::NameRole).toString(),
              u"../../etc/ passwd <b>x</b>"_s);
    EXPECT_EQ(first.data(TransferDetailTreeModel::ToolTipRole).toString(),
              u"../../etc/ passwd <b>x</b>"_s);
}

// After each step, the merged tree is compared with the rows drawn after c is collapsed and
// reopened, which redraws the tree from the controller's state.
TEST_F(DetailTest, PagesMergedIntoTheTreeLeaveItAsARebuildWouldMakeIt) {
    server->setCounts(0, 0, 3);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {},
                     {folderItem(u"a"_s, 120), folderItem(u"b"_s, 55), folderItem(u"c"_s, 1)});
    QList<Item> inA{folderItem(u"a/in"_s, 60)};
    inA.append(files(u"a"_s, 59));
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"a"_s, inA);
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"a/in"_s, files(u"a/in"_s, 60));
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"b"_s, files(u"b"_s, 55));
    server->setItems(TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"c"_s, files(u"c"_s, 1));
    auto& c = open();
    server->serveAll();
    c.toggleFolder(u"c"_s);
    server->serveAll();

    // Every row with all it shows; a folder closed and opened again is drawn from scratch.
    auto snapshot = [&] {
        QStringList lines;
        for (const auto& row : c.treeModel()->rows()) {
            lines.append(row.identity + u'|' + QString::number(row.expanded) +
                         QString::number(row.folderLoading) + row.badge);
        }
        return lines;
    };
    auto expectAsRebuilt = [&](const char* step) {
        const QStringList merged = snapshot();
        c.toggleFolder(u"c"_s);
        c.toggleFolder(u"c"_s);
        EXPECT_EQ(merged, snapshot()) << step;
    };
    const struct {
        const char* step;
        std::function<void()> act;
    } steps[] = {
        {"a opened, its first page waiting", [&] { c.toggleFolder(u"a"_s); }},
        {"a's first page in", [&] { server->answerNext(); }},
        {"a/in and b opened",
         [&] {
             c.toggleFolder(u"a/in"_s);
             c.toggleFolder(u"b"_s);
         }},
        {"a/in's first page in, b's waiting", [&] { server->answerNext(); }},
        {"b's first page in", [&] { server->answerNext(); }},
        {"more of a and of b asked",
         [&] {
             c.loadFolderPage(u"a"_s);
             c.loadFolderPage(u"b"_s);
         }},
        {"a's second page in", [&] { server->answerNext(); }},
        {"b's second page failed", [&] { server->answerNext(/*fail=*/true); }},
        {"more of a/in asked", [&] { c.loadFolderPage(u"a/in"_s); }},
        {"a/in's second page in", [&] { server->answerNext(); }},
    };
    for (const auto& s : steps) {
        s.act();
        task_runner::drainEvents();
        expectAsRebuilt(s.step);
    }
    const QStringList lines = treeLines();
    // The rows are the 3 root folders, then a's 60 children (in plus 59 files), then a/in's 60
    // files, then b's first 50 and its retry row, then c's single file.
    EXPECT_EQ(lines.size(), 3 + 60 + 60 + 50 + 1 + 1);
    EXPECT_EQ(lines.count(u"1X:b"_s), 1);
}
