/*
 * Checks how route paths map to tabs and how the page tracker reports them. tabFromPath turns a
 * path into a tab name. ShellPageTracker hands a tab to its callback for the first location and
 * for each later change, whether the location is set directly or followed from an attached Router.
 */
#include "shell/shell_page_tracker.h"

#include "shell/pages/router.h"

#include <gtest/gtest.h>

TEST(ShellPageTracker, TabOfEachPath) {
    // A query string is dropped, a detail path with an id maps to 'detail', and '/' counts as
    // home.
    const std::pair<const char*, const char*> cases[] = {
        {"/home", "home"},
        {"/", "home"},
        {"/send", "send"},
        {"/receive", "receive"},
        {"/me", "me"},
        {"/transfer/detail/42", "detail"},
        {"/receive?focusTransferId=3", "receive"},
    };
    for (const auto& [path, tab] : cases) {
        EXPECT_EQ(tabFromPath(QString::fromUtf8(path)), QString::fromUtf8(tab)) << path;
    }
}

TEST(ShellPageTracker, ReportsTheFirstLocationAndEveryChange) {
    QStringList tabs;
    ShellPageTracker tracker([&](const QString& tab) { tabs << tab; });
    tracker.setLocation(QStringLiteral("/home"));
    // The repeated '/home' is no change and adds nothing, so four calls give three tabs.
    tracker.setLocation(QStringLiteral("/home"));
    tracker.setLocation(QStringLiteral("/transfer/detail/7"));
    tracker.setLocation(QStringLiteral("/send"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("home"), QStringLiteral("detail"),
                                 QStringLiteral("send")}));
}

// Attached to a router, it reports the location the router shows now and then each location a
// navigation changes to, but not a navigation that stays where it is.
TEST(ShellPageTracker, FollowsTheRouterItIsAttachedTo) {
    QStringList tabs;
    Router router;
    ShellPageTracker tracker([&](const QString& tab) { tabs << tab; });
    // Attaching reports 'home' at once, the location the router shows before any navigation.
    tracker.attach(router);
    router.go(QStringLiteral("/send"));
    // This second go to '/send' stays where it is and is not reported, while the pop back to
    // '/send' is.
    router.go(QStringLiteral("/send"));
    router.push(QStringLiteral("/transfer/detail/7"));
    router.pop();
    router.go(QStringLiteral("/me"));
    EXPECT_EQ(tabs,
              (QStringList{QStringLiteral("home"), QStringLiteral("send"), QStringLiteral("detail"),
                           QStringLiteral("send"), QStringLiteral("me")}));
    EXPECT_EQ(tracker.location(), router.matchedLocation());
}
