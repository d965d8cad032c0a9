// The router as the telemetry page observer sees it: one page view per stacked page, a page stack
// that follows the router's, without any window.
#include <gtest/gtest.h>

#include "ombrel_rum/ombrel.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "run_task.h"
#include "shell/pages/router.h"
#include "shell/pages/router_page_observer.h"
#include "support/fake_clock.h"

using namespace Qt::StringLiterals;

namespace {

class RecordingPageClient : public ombrel::RumPageClient {
public:
    void reportEvent(const QString& name) override { pageViews << name; }
    void sendPerformance(const QString&) override {}
    QString performanceUrl() const override { return u"https://rum/performance"_s; }

    QStringList pageViews;
};

QStringList stackNames(const ombrel::PageNavigatorObserver& pages) {
    QStringList names;
    for (const ombrel::PageInfo& page : pages.pageStack()) {
        names << page.pageName;
    }
    return names;
}

TEST(RouterPageObserverTest, FollowsTheRouterWithOnePageViewPerStackedPage) {
    struct Step {
        const char* action;
        QString location;
        QStringList stack;
        QStringList newPageViews;
    };
    const std::vector<Step> steps = {
        {"push",
         u"/transfer/detail/7?category=file"_s,
         {u"home"_s, u"transfer-detail"_s},
         {u"[PagePV]pageName: transfer-detail"_s}},
        // go() leaves one page and is no page view.
        {"go", u"/me"_s, {u"me"_s}, {}},
        {"push",
         u"/transfer/detail/8"_s,
         {u"me"_s, u"transfer-detail"_s},
         {u"[PagePV]pageName: transfer-detail"_s}},
        {"pop", {}, {u"me"_s}, {}},
        // Nothing left to pop.
        {"pop", {}, {u"me"_s}, {}},
        // An unknown location lands on home.
        {"go", u"/nowhere"_s, {u"home"_s}, {}},
    };

    RecordingPageClient client;
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(1000));
    ombrel::PageNavigatorObserver pages(clock);
    pages.init(&client);
    Router router;
    RouterPageObserver adapter(pages);
    adapter.attach(router);
    // The page the router already showed counts as pushed.
    EXPECT_EQ(stackNames(pages), QStringList{u"home"_s});
    EXPECT_EQ(client.pageViews, QStringList{u"[PagePV]pageName: home"_s});

    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.action) + " " + step.location.toStdString());
        const QStringList before = client.pageViews;
        const QString action = QString::fromLatin1(step.action);
        if (action == u"push"_s) {
            router.push(step.location);
        } else if (action == u"go"_s) {
            router.go(step.location);
        } else {
            router.pop();
        }
        EXPECT_EQ(stackNames(pages), step.stack);
        EXPECT_EQ(client.pageViews.mid(before.size()), step.newPageViews);
    }
}

TEST(RouterPageObserverTest, EachShownPageHasItsOwnIdentity) {
    ombrel::PageNavigatorObserver pages;
    Router router;
    RouterPageObserver adapter(pages);
    adapter.attach(router);
    router.push(u"/transfer/detail/1"_s);
    router.push(u"/transfer/detail/1"_s);
    ASSERT_EQ(pages.pageStack().size(), 3u);
    EXPECT_NE(pages.pageStack()[1].uniqueId, pages.pageStack()[2].uniqueId);
    // Popping the top leaves the page below as the same page, not a new one.
    const quintptr below = pages.pageStack()[1].uniqueId;
    router.pop();
    EXPECT_EQ(pages.pageStack().back().uniqueId, below);
}

}  // namespace
