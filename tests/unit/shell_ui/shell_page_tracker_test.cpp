#include "presentation/desktop/shell/shell_page_tracker.h"

#include <gtest/gtest.h>

TEST(ShellPageTracker, TabOfEachPath) {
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
    tracker.setLocation(QStringLiteral("/home"));
    tracker.setLocation(QStringLiteral("/transfer/detail/7"));
    tracker.setLocation(QStringLiteral("/send"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("home"), QStringLiteral("detail"),
                                 QStringLiteral("send")}));
}
