/*
 * Tests the desktop router from three sides. First, matchRoute turns a location into a route name,
 * a matched path without the query and the params that route keeps. Second, DesktopRoutes and
 * Router build transfer-detail locations that survive that matching. Third, Router keeps a page
 * stack where go replaces it, push adds to it and pop returns to the page below. RecordingObserver
 * logs every NavigatorObserver callback, while QSignalSpy and QAbstractItemModelTester watch the
 * stack model's signals. The last test checks that Router::instance follows whichever
 * ProcessService owns a router.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "common/process/process_service.h"
#include "core2app/ffi.pb.h"
#include "shell/pages/router.h"
#include "shell/pages/routes.h"

using namespace Qt::StringLiterals;

namespace {

using core2app::TransferContentCategory;

// One expected match: the normalised location, the route name, the path without its query, and the
// params the route keeps.
struct Expected {
    QString location;
    QString name;
    QString matchedLocation;
    QVariantMap params;
};

TEST(RouteMatchTest, MatchesTheTableWithRedirectParamsAndFallback) {
    // / is redirected to /home. focusTransferId is kept as text only when it is a whole number
    // that fits in 64 bits. So -5 stays, while abc, 1e3 and the 20-digit value above
    // 9223372036854775807 are dropped, still on the receive page. A category comes back as a
    // number, with media 1 and file 2. It is case-sensitive, so Media gives 0, and it is 0 when
    // absent. An id above 2^53 stays exact because it is kept as text.
    const std::vector<std::pair<QString, Expected>> cases = {
        {u"/"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u"/home"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u"/send"_s, {u"/send"_s, u"send"_s, u"/send"_s, {}}},
        {u"/me"_s, {u"/me"_s, u"me"_s, u"/me"_s, {}}},
        {u"/receive"_s, {u"/receive"_s, u"receive"_s, u"/receive"_s, {}}},
        {u"/receive?focusTransferId=-5"_s,
         {u"/receive?focusTransferId=-5"_s,
          u"receive"_s,
          u"/receive"_s,
          {{u"focusTransferId"_s, u"-5"_s}}}},
        {u"/receive?focusTransferId=abc"_s,
         {u"/receive?focusTransferId=abc"_s, u"receive"_s, u"/receive"_s, {}}},
        {u"/receive?focusTransferId=1e3"_s,
         {u"/receive?focusTransferId=1e3"_s, u"receive"_s, u"/receive"_s, {}}},
        {u"/receive?focusTransferId=99999999999999999999"_s,
         {u"/receive?focusTransferId=99999999999999999999"_s, u"receive"_s, u"/receive"_s, {}}},
        {u"/transfer/detail/42?category=media"_s,
         {u"/transfer/detail/42?category=media"_s,
          u"transfer-detail"_s,
          u"/transfer/detail/42"_s,
          {{u"transferId"_s, u"42"_s}, {u"category"_s, 1}}}},
        {u"/transfer/detail/7?category=file"_s,
         {u"/transfer/detail/7?category=file"_s,
          u"transfer-detail"_s,
          u"/transfer/detail/7"_s,
          {{u"transferId"_s, u"7"_s}, {u"category"_s, 2}}}},
        {u"/transfer/detail/7?category=Media"_s,
         {u"/transfer/detail/7?category=Media"_s,
          u"transfer-detail"_s,
          u"/transfer/detail/7"_s,
          {{u"transferId"_s, u"7"_s}, {u"category"_s, 0}}}},
        {u"/transfer/detail/9007199254740993"_s,
         {u"/transfer/detail/9007199254740993"_s,
          u"transfer-detail"_s,
          u"/transfer/detail/9007199254740993"_s,
          {{u"transferId"_s, u"9007199254740993"_s}, {u"category"_s, 0}}}},
        {u"/transfer/detail/9223372036854775807?category=file"_s,
         {u"/transfer/detail/9223372036854775807?category=file"_s,
          u"transfer-detail"_s,
          u"/transfer/detail/9223372036854775807"_s,
          {{u"transferId"_s, u"9223372036854775807"_s}, {u"category"_s, 2}}}},
        {u"/receive?focusTransferId=9007199254740993"_s,
         {u"/receive?focusTransferId=9007199254740993"_s,
          u"receive"_s,
          u"/receive"_s,
          {{u"focusTransferId"_s, u"9007199254740993"_s}}}},
        // Locations that match no route land on the home page.
        {u"/nowhere"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u"/home/"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u"/transfer/detail/abc"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u"/transfer/detail/"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u""_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
        {u"https://example.invalid/home"_s, {u"/home"_s, u"home"_s, u"/home"_s, {}}},
    };
    // The rows above also show that a trailing slash, a non-numeric or missing id, an empty string
    // and an absolute URL all fall back to home.
    for (const auto& [location, expected] : cases) {
        SCOPED_TRACE(location.toStdString());
        const RouteMatch match = matchRoute(location);
        EXPECT_EQ(match.location, expected.location);
        EXPECT_EQ(match.name, expected.name);
        EXPECT_EQ(match.matchedLocation, expected.matchedLocation);
        EXPECT_EQ(match.params, expected.params);
    }
}

TEST(DesktopRoutesTest, DetailLocationRoundTripsThroughTheRoute) {
    using C = TransferContentCategory;
    // The category goes into the query by its lowercase name. With no category, or with
    // DIRECTORY_CHILD, the location has no query.
    EXPECT_EQ(DesktopRoutes::transferDetailLocation(42, core2app::TRANSFER_CONTENT_CATEGORY_MEDIA),
              QStringLiteral("/transfer/detail/42?category=media"));
    EXPECT_EQ(DesktopRoutes::transferDetailLocation(7), QStringLiteral("/transfer/detail/7"));
    EXPECT_EQ(DesktopRoutes::transferDetailLocation(
                  7, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD),
              QStringLiteral("/transfer/detail/7"));
    // Matching the built location keeps the negative id as text. Each category reads back as its
    // enum number, except DIRECTORY_CHILD: it wrote no query and so reads back as 0.
    for (C category :
         {core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN, core2app::TRANSFER_CONTENT_CATEGORY_MEDIA,
          core2app::TRANSFER_CONTENT_CATEGORY_FILE, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY,
          core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD}) {
        SCOPED_TRACE(static_cast<int>(category));
        const RouteMatch match = matchRoute(DesktopRoutes::transferDetailLocation(-3, category));
        EXPECT_EQ(match.params.value(QStringLiteral("transferId")), u"-3"_s);
        const int expected = category == core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD
                                 ? 0
                                 : static_cast<int>(category);
        EXPECT_EQ(match.params.value(QStringLiteral("category")).toInt(), expected);
    }
}

// Views hand ids over as text: ids above 2^53 reach the detail location exactly, malformed
// text opens no detail page.
TEST(RouterTest, DetailLocationTakesTheIdAsExactText) {
    Router router;
    // The integer argument is the category, and 1 gives media. Up to the int64 maximum the id text
    // is copied unchanged. One past it, exponent form, empty text and a leading space each give
    // /home instead.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"9007199254740993"_s, u"/transfer/detail/9007199254740993?category=media"_s},
        {u"9223372036854775807"_s, u"/transfer/detail/9223372036854775807?category=media"_s},
        {u"-9007199254740993"_s, u"/transfer/detail/-9007199254740993?category=media"_s},
        {u"9.007199254740992e15"_s, u"/home"_s},
        {u"9223372036854775808"_s, u"/home"_s},
        {u""_s, u"/home"_s},
        {u" 42"_s, u"/home"_s},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id.toStdString());
        const QString location = router.transferDetailLocation(id, 1);
        EXPECT_EQ(location, expected);
        // Only real detail locations are matched back, to confirm the id text survives matching
        // unchanged.
        if (expected != u"/home"_s) {
            EXPECT_EQ(matchRoute(location).params.value(u"transferId"_s), id);
        }
    }
}

// Records each callback as its kind, the new location and the location left behind; previous is
// empty for the first page.
struct RecordingObserver : NavigatorObserver {
    struct Call {
        NavigationKind kind;
        QString location;
        std::optional<QString> previous;
    };
    std::vector<Call> calls;
    void onNavigation(NavigationKind kind, const RouteMatch& route,
                      const std::optional<RouteMatch>& previous) override {
        calls.push_back({kind, route.location,
                         previous ? std::optional<QString>(previous->location) : std::nullopt});
    }
};

TEST(RouterTest, StartsAtHomeAndTellsTheObserver) {
    RecordingObserver observer;
    Router router({&observer});
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    EXPECT_EQ(router.depth(), 1);
    ASSERT_EQ(observer.calls.size(), 1u);
    // Construction alone reports a push of the home page with nothing before it.
    EXPECT_EQ(observer.calls[0].kind, NavigationKind::push);
    EXPECT_FALSE(observer.calls[0].previous);
}

// The page stack's rows, bottom first, as "name" with a "*" on the top one.
QStringList stackRows(const RouterPageStack& stack) {
    QStringList rows;
    for (int row = 0; row < stack.rowCount(); ++row) {
        const QModelIndex index = stack.index(row);
        const auto route = index.data(RouterPageStack::RouteRole).value<RouteMatch>();
        // RouteRole and NameRole must agree on every row.
        EXPECT_EQ(route.name, index.data(RouterPageStack::NameRole).toString());
        rows.append(route.name +
                    (index.data(RouterPageStack::IsTopRole).toBool() ? u"*"_s : QString()));
    }
    return rows;
}

TEST(RouterTest, GoReplacesTheStackWhilePushStacksAndPopReturns) {
    RecordingObserver observer;
    Router router({&observer});
    // Fatal mode aborts the test at the first model-consistency violation during the navigations
    // below.
    QAbstractItemModelTester tester(router.pageStack(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&router, &Router::locationChanged);
    QSignalSpy inserted(router.pageStack(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(router.pageStack(), &QAbstractItemModel::rowsRemoved);
    EXPECT_EQ(stackRows(*router.pageStack()), QStringList{u"home*"_s});

    router.go(QStringLiteral("/receive?focusTransferId=12"));
    EXPECT_EQ(router.routeName(), QStringLiteral("receive"));
    EXPECT_EQ(router.params().value(QStringLiteral("focusTransferId")), u"12"_s);
    EXPECT_EQ(router.depth(), 1);

    // Category 3 is written into the location as directory.
    router.push(router.transferDetailLocation(u"12"_s, 3));
    EXPECT_EQ(router.location(), QStringLiteral("/transfer/detail/12?category=directory"));
    EXPECT_EQ(router.matchedLocation(), QStringLiteral("/transfer/detail/12"));
    EXPECT_EQ(router.depth(), 2);
    EXPECT_TRUE(router.canPop());
    EXPECT_EQ(stackRows(*router.pageStack()), (QStringList{u"receive"_s, u"transfer-detail*"_s}));
    const auto detail =
        router.pageStack()->index(1).data(RouterPageStack::RouteRole).value<RouteMatch>();
    EXPECT_EQ(detail, router.top());

    router.pop();
    EXPECT_EQ(router.location(), QStringLiteral("/receive?focusTransferId=12"));
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(stackRows(*router.pageStack()), QStringList{u"receive*"_s});

    // A pop at depth 1 emits no locationChanged, removes no row and makes no observer call, which
    // the counts below rely on.
    router.pop();  // nothing below: stays
    EXPECT_EQ(router.depth(), 1);

    router.push(QStringLiteral("/transfer/detail/1"));
    router.go(QStringLiteral("/me"));  // the sidebar replaces the whole stack
    EXPECT_EQ(router.depth(), 1);
    EXPECT_FALSE(router.canPop());
    EXPECT_EQ(stackRows(*router.pageStack()), QStringList{u"me*"_s});
    // Going to the current location still replaces the stack and signals a change.
    router.go(QStringLiteral("/me"));  // the active entry again: still a navigation
    EXPECT_EQ(stackRows(*router.pageStack()), QStringList{u"me*"_s});

    // Six changes: go, push, pop, push, go, go; the pop at depth 1 adds none.
    EXPECT_EQ(changed.count(), 6);
    // Each go() takes every row out and puts its page in; each push adds one, a pop takes one.
    EXPECT_EQ(inserted.count(), 5);
    // Four removals: the first go removes home and the pop removes the detail page. Each later go
    // removes all its rows in one signal, even the two rows left by the push before /me.
    EXPECT_EQ(removed.count(), 4);

    std::vector<NavigationKind> kinds;
    for (const auto& call : observer.calls) {
        kinds.push_back(call.kind);
    }
    // Seven calls: the constructor's push plus one for each of the six navigations that changed
    // the location.
    EXPECT_EQ(kinds, (std::vector<NavigationKind>{NavigationKind::push, NavigationKind::replace,
                                                  NavigationKind::push, NavigationKind::pop,
                                                  NavigationKind::push, NavigationKind::replace,
                                                  NavigationKind::replace}));
    // For a pop, location is the page uncovered and previous is the page popped.
    EXPECT_EQ(observer.calls[3].location, QStringLiteral("/receive?focusTransferId=12"));
    EXPECT_EQ(observer.calls[3].previous, QStringLiteral("/transfer/detail/12?category=directory"));
}

TEST(RouterTest, UnknownLocationLandsOnHome) {
    Router router;
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    EXPECT_EQ(router.routeName(), QStringLiteral("home"));
    // The second constructor argument is the starting location, here redirected from / to /home.
    Router fromRoot({}, QStringLiteral("/"));
    EXPECT_EQ(fromRoot.location(), QStringLiteral("/home"));
}

TEST(RouterInstanceTest, IsTheOwnedRouterWhileItLives) {
    ProcessService<Router> owned(std::make_unique<Router>());
    // instance() gives the router owned by the innermost live ProcessService, and returns to the
    // outer one once the inner is destroyed.
    EXPECT_EQ(&Router::instance(), &*owned);
    {
        ProcessService<Router> inner(std::make_unique<Router>());
        EXPECT_EQ(&Router::instance(), &*inner);
    }
    EXPECT_EQ(&Router::instance(), &*owned);
}

}  // namespace
