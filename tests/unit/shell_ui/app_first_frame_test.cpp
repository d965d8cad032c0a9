// The first screen is drawn before the transfer core's library is loaded: the library (and what it
// brings, TLS and the store) is not for the first frame; the core starts right after it. That
// frame shows the send page, which belongs to the root view.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "bootstrap/plimo_app.h"
#include "fake_core_driver.h"
#include "support/log_free_parts.h"
#include "support/quick_item_find.h"

using namespace Qt::StringLiterals;

namespace {

TEST(AppFirstFrameTest, TheCoreStartsOnlyOnceTheFirstScreenIsDrawn) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    FakeCore fake;
    fake.reset();
    std::optional<BootstrapEnd> end;
    {
        AppServicesParts parts = logFreeParts();
        parts.coreLibrary = FakeCore::libraryPath();
        parts.coreEnvironment = CoreStartEnvironment::fixed(
            documents.path(), QStringLiteral("Test Machine"),
            documents.path() + QStringLiteral("/downloads"), core2app_entity::PLATFORM_LINUX);
        PlimoApp app(std::move(parts));
        QQmlEngine engine;
        QQuickWindow window;
        // The first frame drawn with the root view in the window, and how often the core's
        // library had been entered by then. The GUI thread waits while the scene is synchronised.
        std::atomic<bool> syncedWithView{false};
        std::atomic<int> startsAtFirstFrame{-1};
        // Whether the send page was shown in the first frame with the view.
        std::optional<bool> pageAtFirstFrame;
        QObject::connect(
            &window, &QQuickWindow::afterSynchronizing, &window,
            [&window, &syncedWithView, &pageAtFirstFrame] {
                syncedWithView = !window.contentItem()->childItems().isEmpty();
                if (syncedWithView && !pageAtFirstFrame) {
                    const QQuickItem* page = findQuickItem(window.contentItem(), u"page-home"_s);
                    pageAtFirstFrame = page != nullptr && page->isVisible();
                }
            },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [&fake, &syncedWithView, &startsAtFirstFrame] {
                int none = -1;
                if (syncedWithView) {
                    startsAtFirstFrame.compare_exchange_strong(none, int(fake.initializeCount()));
                }
            },
            Qt::DirectConnection);
        app.start(engine, window).then([&end](BootstrapEnd ended) { end = ended; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, 10000));
        EXPECT_EQ(end, BootstrapEnd::success);
        EXPECT_EQ(startsAtFirstFrame, 0) << "the core's library was entered before the first "
                                            "frame with the view (-1: no such frame)";
        EXPECT_EQ(fake.initializeCount(), 1u);
        EXPECT_EQ(fake.initCoreCount(), 1u);
        EXPECT_EQ(pageAtFirstFrame, true);
        // The page goes with the view.
        QQuickItem* view = window.contentItem()->childItems().value(0);
        const QQuickItem* page = findQuickItem(view, u"page-home"_s);
        ASSERT_NE(page, nullptr);
        bool inView = false;
        for (const QObject* up = page->parent(); up != nullptr; up = up->parent()) {
            inView = inView || up == view;
        }
        EXPECT_TRUE(inView);
    }
    QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
