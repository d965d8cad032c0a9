// Page views and first-screen timing in a real Qt Quick window: the router's navigations through
// the router adapter, the frames through the window's frame source.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

#include "ombrel_rum/ombrel.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "shell/pages/router.h"
#include "shell/pages/router_page_observer.h"
#include "shell/window/quick_page_frame_source.h"
#include "support/fake_clock.h"

using namespace Qt::StringLiterals;

namespace {

// Records what the page observer reports instead of sending it. Page view names go to pageViews,
// and performance URLs go to timings; these URLs carry the page in from= and the first-screen time
// in firstScreenTiming=.
class RecordingPageClient : public ombrel::RumPageClient {
public:
    void reportEvent(const QString& name) override { pageViews << name; }
    void sendPerformance(const QString& url) override { timings << url; }
    QString performanceUrl() const override { return u"https://rum/performance"_s; }

    QStringList pageViews;
    QStringList timings;
};

// Pumps events in 5 ms slices until done holds or limitMs of real time passes. It returns done's
// final value, so a success on the last slice still counts.
bool processUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

// Runs a few more frames' worth of events, to see that nothing else arrives.
void settle() {
    // The predicate never holds, so this always runs the full 150 ms.
    processUntil([] { return false; }, 150);
}

QString pageOf(const QString& timingUrl) {
    // Yields an empty string when the URL has no from parameter, because captured(1) of a failed
    // match is empty.
    return QRegularExpression(u"[?&]from=([^&]*)"_s).match(timingUrl).captured(1);
}

qint64 firstScreenOf(const QString& timingUrl) {
    // A minus sign is allowed. A missing parameter parses as 0, since toLongLong of an empty
    // string is 0, and the test's greater-than-zero check then rejects it.
    return QRegularExpression(u"[?&]firstScreenTiming=(-?\\d+)"_s)
        .match(timingUrl)
        .captured(1)
        .toLongLong();
}

class PageFramesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each read of the time is 5 ms after the one before.
        clock.setReadStep(FakeClock::ms(5));
        window.resize(480, 360);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nRectangle { color: 'white'; Text { id: label;"
            " objectName: 'label'; anchors.fill: parent; text: 'start' } }",
            QUrl());
        content.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(content, nullptr) << component.errorString().toStdString();
        content->setParentItem(window.contentItem());
        content->setSize(QSizeF(480, 360));
        // Every navigation changes what is drawn, as the routed pages do.
        QObject::connect(&router, &Router::locationChanged, content.get(), [this] {
            content->findChild<QQuickItem*>(u"label"_s)->setProperty("text", router.location());
        });

        // The client and frame source are set before the router is attached and the window shown,
        // so the start page's view and its first frame reach the observer.
        pages.init(&client);
        pages.setFrameSource(&frames);
        adapter.attach(router);
        window.show();
    }

    // frames is declared after pages and so is destroyed before it; detaching here keeps pages
    // from holding it past that point.
    void TearDown() override { pages.setFrameSource(nullptr); }

    // Declaration order matters: pages takes clock and frames takes window, so each is declared
    // after what it uses.
    FakeClock clock;
    ombrel::PageNavigatorObserver pages{clock};
    RecordingPageClient client;
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> content;
    QuickPageFrameSource frames{window};
    Router router;
    RouterPageObserver adapter{pages};
};

TEST_F(PageFramesWindowTest, EachNavigationGivesOneTimingAfterItsFrame) {
    // The start page: a page view and, after the first frame, its timing.
    ASSERT_TRUE(processUntil([&] { return client.timings.size() == 1; }));
    EXPECT_EQ(client.pageViews, QStringList{u"[PagePV]pageName: home"_s});
    EXPECT_EQ(pageOf(client.timings.first()), u"home"_s);

    struct Step {
        const char* action;
        QString location;
        QStringList pageViews;  // new ones
        QString timedPage;      // empty: no timing
    };
    // For each step the test checks the new page views right after the call, then that no timing
    // has arrived yet. It waits for one timing only when timedPage is set.
    const std::vector<Step> steps = {
        {"push",
         u"/transfer/detail/3"_s,
         {u"[PagePV]pageName: transfer-detail"_s},
         u"transfer-detail"_s},
        // Back to a page that was timed before: no second timing.
        {"pop", {}, {}, {}},
        // Replacing shows no page view but is timed.
        {"go", u"/send"_s, {}, u"send"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        // Settling first lets any late frame of the previous step arrive before the counts are
        // taken.
        settle();
        const qsizetype viewsBefore = client.pageViews.size();
        const qsizetype timingsBefore = client.timings.size();
        const QString action = QString::fromLatin1(step.action);
        if (action == u"push"_s) {
            router.push(step.location);
        } else if (action == u"go"_s) {
            router.go(step.location);
        } else {
            router.pop();
        }
        EXPECT_EQ(client.pageViews.mid(viewsBefore), step.pageViews);
        // The timing waits for a drawn frame.
        EXPECT_EQ(client.timings.size(), timingsBefore);
        // Example: the start page gives 1 timing. The push step expects 2, the pop step stays at
        // 2, and the go step expects 3.
        const qsizetype expected = timingsBefore + (step.timedPage.isEmpty() ? 0 : 1);
        if (!step.timedPage.isEmpty()) {
            ASSERT_TRUE(processUntil([&] { return client.timings.size() == expected; }));
            EXPECT_EQ(pageOf(client.timings.last()), step.timedPage);
            EXPECT_GT(firstScreenOf(client.timings.last()), 0);
        }
        settle();
        // The count must still equal expected after settling, so later frames produced no second
        // timing.
        EXPECT_EQ(client.timings.size(), expected);
    }
}

// Each case builds a single item from inline QML and checks kindOf's class. Label counts as text
// just as Text does, and Rectangle and Item fall to other.
TEST(QuickRenderNodeTest, CountsTextsImagesSwitchesAndCheckboxes) {
    QQmlEngine engine;
    const std::vector<std::pair<QByteArray, ombrel::RenderBoxKind>> cases = {
        {"import QtQuick\nText {}", ombrel::RenderBoxKind::text},
        {"import QtQuick\nTextInput {}", ombrel::RenderBoxKind::text},
        {"import QtQuick\nTextEdit {}", ombrel::RenderBoxKind::text},
        {"import QtQuick\nImage {}", ombrel::RenderBoxKind::image},
        {"import QtQuick.Controls\nLabel {}", ombrel::RenderBoxKind::text},
        {"import QtQuick.Controls\nSwitch {}", ombrel::RenderBoxKind::toggle},
        {"import QtQuick.Controls\nCheckBox {}", ombrel::RenderBoxKind::checkbox},
        {"import QtQuick\nRectangle {}", ombrel::RenderBoxKind::other},
        {"import QtQuick\nItem {}", ombrel::RenderBoxKind::other},
    };
    for (const auto& [source, kind] : cases) {
        SCOPED_TRACE(source.toStdString());
        QQmlComponent component(&engine);
        component.setData(source, QUrl());
        std::unique_ptr<QObject> object(component.create());
        auto* item = qobject_cast<QQuickItem*>(object.get());
        ASSERT_NE(item, nullptr) << component.errorString().toStdString();
        EXPECT_EQ(QuickRenderNode::kindOf(*item), kind);
    }
}

}  // namespace
