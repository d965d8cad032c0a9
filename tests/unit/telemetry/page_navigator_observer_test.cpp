// Page views and first-screen timing against a fake window.
#include <gtest/gtest.h>

#include "ombrel_rum/ombrel.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "support/fake_clock.h"

using namespace ombrel;

namespace {

// Records each event name and performance URL in call order, so a test reads the lists as the
// observer's whole output; performanceUrl is the base that timingUrl extends with its query.
class FakePageClient : public RumPageClient {
public:
    void reportEvent(const QString& name) override { events << name; }
    void sendPerformance(const QString& url) override { performance << url; }
    QString performanceUrl() const override {
        return QStringLiteral("https://rum/speed/performance");
    }

    QStringList events;
    QStringList performance;
};

// A render node with a fixed kind, window rectangle and laid-out flag that always reports itself
// attached; children hands out pointers into children_, which stay valid only while add is not
// called again.
class FakeNode : public RenderNode {
public:
    FakeNode(RenderBoxKind kind, QRectF rect, bool laidOut = true)
        : kind_(kind), rect_(rect), laidOut_(laidOut) {}
    RenderBoxKind kind() const override { return kind_; }
    bool isAttached() const override { return true; }
    bool isLaidOut() const override { return laidOut_; }
    QRectF windowRect() const override { return rect_; }
    QString describe() const override { return QStringLiteral("fake"); }
    std::vector<const RenderNode*> children() const override {
        std::vector<const RenderNode*> out;
        for (const auto& child : children_) {
            out.push_back(&child);
        }
        return out;
    }
    // Returns *this so calls chain, which builds a flat row of siblings under one node rather than
    // a nested tree.
    FakeNode& add(FakeNode child) {
        children_.push_back(std::move(child));
        return *this;
    }

private:
    RenderBoxKind kind_;
    QRectF rect_;
    bool laidOut_;
    std::vector<FakeNode> children_;
};

// Collects post-frame callbacks and runs them only when drawFrame is called, so each test decides
// when a frame happens and reads the clock between frames; the root height of 876 matches the root
// rectangle.
class FakeFrames : public PageFrameSource {
public:
    void addPostFrameCallback(std::function<void()> callback) override {
        callbacks.push_back(std::move(callback));
    }
    const RenderNode* rootNode() const override { return &root; }
    double rootHeight() const override { return 876; }

    void drawFrame() {
        // The list is emptied before the callbacks run, so a callback that registers again for the
        // next frame lands in a fresh list and waits for the next drawFrame instead of looping
        // here.
        auto pending = std::exchange(callbacks, {});
        for (auto& callback : pending) {
            callback();
        }
    }

    std::vector<std::function<void()>> callbacks;
    FakeNode root{RenderBoxKind::other, QRectF(0, 0, 400, 876)};
};

// Builds the exact URL the observer should send: the page name as both from and referer, the
// first-screen time in milliseconds, and -1 for every network phase; timingUrl("/send", 40) gives
// "...from=/send&referer=/send&firstScreenTiming=40&dnsLookup=-1...".
QString timingUrl(const QString& page, qint64 ms) {
    return QStringLiteral(
               "https://rum/speed/performance?from=%1&referer=%1&firstScreenTiming=%2"
               "&dnsLookup=-1&tcp=-1&ssl=-1&ttfb=-1&contentDownload=-1&domParse=-1"
               "&resourceDownload=-1")
        .arg(page)
        .arg(ms);
}

// The third field, the dialog name, is left empty, so the page name comes from the route name
// alone.
RouteInfo route(quintptr id, std::optional<QString> name) {
    return RouteInfo{id, std::move(name), std::nullopt};
}

class PageObserverTest : public ::testing::Test {
protected:
    // clock is declared before observer, so it is built first and exists when the observer is
    // given it; each read then moves it on by 1 ms, so two reads never return the same time.
    PageObserverTest() : clock(QDateTime::fromMSecsSinceEpoch(1000)), observer(clock) {
        clock.setReadStep(FakeClock::ms(1));
    }
    void SetUp() override {
        // The frame source is set before init, so the client bound by init can already schedule
        // frame callbacks on it.
        observer.setFrameSource(&frames);
        observer.init(&client);
    }

    FakeClock clock;
    FakePageClient client;
    FakeFrames frames;
    PageNavigatorObserver observer;
};

}  // namespace

// A dialog name wins over the route name, "/" becomes firstPage, and both a null route and a route
// without a name give unknown.
TEST(PageNames, ComeFromDialogNameOrRouteName) {
    EXPECT_EQ(convertPageName(nullptr), QStringLiteral("unknown"));
    const RouteInfo root{1, QStringLiteral("/"), std::nullopt};
    EXPECT_EQ(convertPageName(&root), QStringLiteral("firstPage"));
    const RouteInfo unnamed{2, std::nullopt, std::nullopt};
    EXPECT_EQ(convertPageName(&unnamed), QStringLiteral("unknown"));
    const RouteInfo dialog{3, QStringLiteral("/x"), QStringLiteral("confirm")};
    EXPECT_EQ(convertPageName(&dialog), QStringLiteral("confirm"));
    EXPECT_TRUE(PageInfo::route(unnamed).isUnknown());
    EXPECT_FALSE(PageInfo::route(root).isUnknown());
}

// Without init there is no client: the observer still keeps its page stack but never asks for a
// frame callback.
TEST(PageObserverUnbound, KeepsTheStackOnly) {
    PageNavigatorObserver observer;
    FakeFrames frames;
    observer.setFrameSource(&frames);
    const auto a = route(1, QStringLiteral("/"));
    observer.didPush(a, nullptr);
    EXPECT_EQ(observer.pageStack().size(), 1u);
    EXPECT_TRUE(frames.callbacks.empty());
}

TEST_F(PageObserverTest, PushReportsPageViewAndTimesTheFirstFrame) {
    // Boxes over half the height: timed to the start of the first frame.
    frames.root.add(FakeNode(RenderBoxKind::text, QRectF(0, 100, 100, 400)));
    const auto send = route(1, QStringLiteral("/send"));
    observer.didPush(send, nullptr);  // start = 1000
    EXPECT_EQ(client.events, QStringList{QStringLiteral("[PagePV]pageName: /send")});
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1040));
    frames.drawFrame();  // frame time 1040
    // Pushed at 1000 and drawn at 1040, so 1040 − 1000 = 40 ms.
    EXPECT_EQ(client.performance, QStringList{timingUrl(QStringLiteral("/send"), 40)});
    frames.drawFrame();
    EXPECT_EQ(client.performance.size(), 1);
    EXPECT_EQ(frames.callbacks.size(), 1u);  // keeps watching frames
}

TEST_F(PageObserverTest, CoveringBoxesEndTheMeasurementInsideTheWalk) {
    frames.root
        .add(FakeNode(RenderBoxKind::text, QRectF(0, 0, 100, 70)))            // top band only
        .add(FakeNode(RenderBoxKind::image, QRectF(0, 70, 100, 400), false))  // not laid out
        .add(FakeNode(RenderBoxKind::image, QRectF(0, 76, 100, 500)))
        .add(FakeNode(RenderBoxKind::checkbox, QRectF(0, 500, 100, 376)));
    observer.didPush(route(1, QStringLiteral("/")), nullptr);  // start 1000
    clock.setNow(QDateTime::fromMSecsSinceEpoch(2000));
    frames.drawFrame();  // frame 2000; the box that completes the cover reads 2001
    // "/" is reported as firstPage, and the covering box's read of 2001 minus the start of 1000
    // gives 1001.
    EXPECT_EQ(client.performance, QStringList{timingUrl(QStringLiteral("firstPage"), 1001)});
}

// Push home and its frame give timing one, push detail and its frame give timing two, and the pop
// back to home adds none; a replace adds a timing but no page view, and after a removal a frame
// adds nothing.
TEST_F(PageObserverTest, ReplaceTimesWithoutPageViewAndPopDoesNotRetime) {
    const auto home = route(1, QStringLiteral("/home"));
    const auto detail = route(2, QStringLiteral("/detail"));
    const auto other = route(3, QStringLiteral("/other"));
    observer.didPush(home, nullptr);
    frames.drawFrame();
    observer.didPush(detail, &home);
    frames.drawFrame();
    observer.didPop(detail, &home);
    frames.drawFrame();
    EXPECT_EQ(client.performance.size(), 2);
    const auto missing = route(99, QStringLiteral("/gone"));
    // detail was popped, so the stack is [home], and the appended other makes it [home, other].
    observer.didReplace(&other, &missing);  // old route not on the stack: appended
    ASSERT_EQ(observer.pageStack().size(), 2u);
    EXPECT_EQ(observer.pageStack().back().pageName, QStringLiteral("/other"));
    // Putting detail back in other's place re-times detail on the next frame, although detail was
    // already timed once.
    observer.didReplace(&detail, &other);
    EXPECT_EQ(observer.pageStack().back().pageName, QStringLiteral("/detail"));
    frames.drawFrame();
    EXPECT_EQ(client.events, (QStringList{QStringLiteral("[PagePV]pageName: /home"),
                                          QStringLiteral("[PagePV]pageName: /detail")}));
    ASSERT_EQ(client.performance.size(), 3);
    EXPECT_TRUE(client.performance.last().contains(QStringLiteral("from=/detail&")));
    observer.didRemove(detail, nullptr);
    EXPECT_EQ(observer.pageStack().size(), 1u);
    frames.drawFrame();
    EXPECT_EQ(client.performance.size(), 3);
}

// The page without a name is timed as unknown on the first frame; the second frame adds nothing.
TEST_F(PageObserverTest, UnknownPagesAreTimedOnce) {
    frames.root.add(FakeNode(RenderBoxKind::text, QRectF(0, 80, 10, 10)))
        .add(FakeNode(RenderBoxKind::toggle, QRectF(0, 76, 10, 800)))
        .add(FakeNode(RenderBoxKind::text, QRectF(0, 80, 10, 800)));
    observer.didPush(route(5, std::nullopt), nullptr);
    frames.drawFrame();
    frames.drawFrame();
    EXPECT_EQ(client.performance.size(), 1);
    EXPECT_TRUE(client.performance.first().contains(QStringLiteral("from=unknown&")));
}
