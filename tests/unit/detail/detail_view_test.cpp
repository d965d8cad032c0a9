// The detail page's real view, offscreen: a large window that one page of media does not fill
// still reaches every item, and a small one asks only for what it shows until scrolled.
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "bootstrap/app_services.h"
#include "detail/detail_page_context.h"
#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_services.h"
#include "i18n/translator.h"
#include "shell/pages/route_match.h"
#include "shell/qml_modules.h"
#include "support/log_free_parts.h"
#include "support/quick_item_find.h"
#include "ui/toast/toast_sink.h"

using namespace Qt::StringLiterals;

namespace {

template <class Predicate>
bool waitUntil(Predicate done, int limitMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A transfer of `count` photos and videos (or plain files with `files`), served a page at a time
// after a short delay.
// Its files open nowhere, its toasts show nothing and its texts are their keys.
struct MediaCore : TransferItemPages, DetailFileActions, ToastSink, TextCatalogue {
    int count = 200;
    bool files = false;
    int requests = 0;
    QStringList opened;

    TransferDetailServices services() {
        return {.pages = *this,
                .files = *this,
                .toasts = *this,
                .texts = *this,
                .thumbnails = [](PreviewEntry, QString) -> QCoro::Task<QString> {
                    co_return QString();
                }};
    }

    CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems ask) override {
        ++requests;
        QTimer timer;
        timer.start(std::chrono::milliseconds(5));
        co_await timer;
        core2app::Response_PageTransferItems reply;
        const int end = std::min<int>(count, static_cast<int>(ask.offset() + ask.pagesize()));
        for (int i = static_cast<int>(ask.offset()); i < end && files; ++i) {
            auto* item = reply.add_items();
            item->set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_FILE);
            item->set_name("f" + std::to_string(i) + ".txt");
            item->set_relativepath(item->name());
            item->set_localpath("/dl/" + item->name());
            item->set_transfercompleted(true);
        }
        for (int i = static_cast<int>(ask.offset()); i < end && !files; ++i) {
            auto* item = reply.add_items();
            item->set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_MEDIA);
            std::string name = "m";
            name += std::to_string(i);
            name += i % 3 == 0 ? ".mp4" : ".jpg";
            item->set_name(name);
            item->set_relativepath(item->name());
            item->set_localpath("/dl/" + item->name());
            item->set_mediatype(i % 3 == 0 ? core2app::TRANSFER_MEDIA_TYPE_VIDEO
                                           : core2app::TRANSFER_MEDIA_TYPE_IMAGE);
            item->set_transfercompleted(true);
        }
        reply.set_nextoffset(static_cast<uint32_t>(end));
        reply.set_hasmore(end < count);
        if (files) {
            reply.set_filecount(static_cast<uint32_t>(count));
            reply.set_category(core2app::TRANSFER_CONTENT_CATEGORY_FILE);
        } else {
            reply.set_mediacount(static_cast<uint32_t>(count));
            reply.set_category(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
        }
        reply.set_direction(core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
        reply.set_transferstatus(core2app_entity::TRANSFER_STATUS_COMPLETED);
        co_return std::move(reply);
    }
    QCoro::Task<void> openFile(QString path, QPointer<QObject>) override {
        opened.append(path);
        co_return;
    }
    QCoro::Task<DesktopFileRevealResult> reveal(QString, bool) override {
        co_return DesktopFileRevealResult::success;
    }
    void copyText(const QString&) override {}
    void toast(AppToastKind, const QString&) override {}
    QString text(const QString& key, const QVariantMap&) const override { return key; }
};

class DetailViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerPlimoQmlModules(engine, app.locale());
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const auto& warning : warnings) {
                ADD_FAILURE() << warning.toString().toStdString();
            }
        });
    }
    void TearDown() override { page.reset(); }

    // The page in a window of `size` over `with` (none: the page has no context).
    TransferDetailController* show(QSize size, DetailPageContext* with) {
        window.resize(size);
        window.show();
        QQmlComponent component(&engine,
                                QUrl(u"qrc:/qt/qml/Plimo/Detail/TransferDetailPage.qml"_s));
        const RouteMatch route = matchRoute(u"/transfer/detail/7?category=media"_s);
        page.reset(component.createWithInitialProperties(
            {{u"route"_s, QVariant::fromValue(route)},
             {u"context"_s, QVariant::fromValue<QObject*>(with)}}));
        auto* item = qobject_cast<QQuickItem*>(page.get());
        EXPECT_NE(item, nullptr) << component.errorString().toStdString();
        if (!item) {
            return nullptr;
        }
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        return item->property("controller").value<TransferDetailController*>();
    }
    TransferDetailController* show(QSize size) { return show(size, &context); }

    // Lets queued requests and their pages come in.
    static void settle() {
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Scrolls to the end until the list says it has no more.
    static void scrollToEnd(TransferDetailController* controller, QQuickItem* view) {
        for (int i = 0; i < 20 && controller->rootHasMore(); ++i) {
            const int before = controller->rootItemCount();
            QMetaObject::invokeMethod(view, "positionViewAtEnd");
            waitUntil([&] { return controller->rootItemCount() > before; }, 3000);
            settle();
        }
    }

    QQuickItem* grid() const { return find(u"transfer-detail-media-grid"_s); }

    QQuickItem* find(const QString& name) const {
        return findQuickItem(qobject_cast<QQuickItem*>(page.get()), name);
    }

    // The item named `name` that shows, among `item` and its visual descendants.
    static QQuickItem* findShown(QQuickItem* item, const QString& name) {
        if (item == nullptr || !item->isVisible()) {
            return nullptr;
        }
        if (item->objectName() == name) {
            return item;
        }
        for (auto* child : item->childItems()) {
            if (auto* found = findShown(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    // The process's services: the views' language, the toasts.
    AppServices app{logFreeParts()};
    MediaCore core;
    DetailPageContext context{core.services()};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> page;
};

}  // namespace

TEST_F(DetailViewTest, EveryPartLoads) {
    for (const char* file : {"DetailMediaTile", "DetailTreeRow", "DetailTabRow", "DetailItemMenu",
                             "TransferDetailPage"}) {
        QQmlComponent component(
            &engine, QUrl(u"qrc:/qt/qml/Plimo/Detail/"_s + QLatin1String(file) + u".qml"_s));
        EXPECT_FALSE(component.isError()) << file << ": " << component.errorString().toStdString();
    }
}

// The page reads its items through the context it is handed, in a controller of its engine;
// without a context it makes no controller, asks for nothing and shows an empty page without a
// script error.
TEST_F(DetailViewTest, ThePageWorksOverTheContextItIsHandedAndOnlyOverIt) {
    TransferDetailController* controller = show({900, 700});
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(qmlEngine(controller), &engine);
    EXPECT_EQ(controller->parent(), page.get());
    ASSERT_TRUE(waitUntil([&] { return controller->rootItemCount() >= 50; }));
    EXPECT_EQ(core.requests, 1);
    EXPECT_EQ(controller->transferId(), 7);
    EXPECT_TRUE(controller->showMediaGrid());
    settle();

    page.reset();
    core.requests = 0;
    EXPECT_EQ(show({900, 700}, nullptr), nullptr);
    settle();
    EXPECT_EQ(core.requests, 0);
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_FALSE(find(u"transfer-detail-tree"_s)->isVisible());
    EXPECT_FALSE(find(u"transfer-detail-empty-state"_s)->isVisible());
}

namespace {
int closedPages = 0;
}  // namespace

// Once a page and its rows are gone, the memory they held is handed back, once per page.
TEST_F(DetailViewTest, AClosedPageHandsItsMemoryBack) {
    closedPages = 0;
    TransferDetailServices counted = core.services();
    counted.pageClosed = [] { ++closedPages; };
    DetailPageContext withClose{counted};
    TransferDetailController* controller = show({900, 700}, &withClose);
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->rootItemCount() >= 50; }));
    settle();
    EXPECT_EQ(closedPages, 0);
    page.reset();
    EXPECT_EQ(closedPages, 1);
}

// The item pages, file actions, toasts and texts are references handed in when the page's context
// is made: none can be left out.
static_assert(!std::is_default_constructible_v<TransferDetailServices>);

TEST_F(DetailViewTest, TheContextMakesNoControllerWithoutAPage) {
    EXPECT_EQ(context.controller(nullptr), nullptr);
}

// The arrow goes back to the list it came from: it says so, not "Close".
TEST_F(DetailViewTest, TheBackArrowIsNamedByWhatItDoes) {
    auto* controller = show(QSize(900, 700));
    ASSERT_NE(controller, nullptr);
    QQuickItem* back = find(u"transfer-detail-back"_s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(QQmlProperty::read(back, u"Accessible.name"_s, qmlContext(back)).toString(), u"Back");
    // The page's requests end before the page goes.
    ASSERT_TRUE(
        waitUntil([&] { return controller->rootItemCount() > 0 && !controller->rootLoading(); }));
    settle();
}

TEST_F(DetailViewTest, ALargeWindowThatOnePageDoesNotFillLoadsUntilFilledAndReachesEveryItem) {
    auto* controller = show({2560, 1440});
    ASSERT_NE(controller, nullptr);
    auto* view = grid();
    ASSERT_NE(view, nullptr);
    // One page of 50 tiles fills four of the window's rows: the page asks for more by itself
    // until the grid reaches below the window.
    ASSERT_TRUE(waitUntil([&] {
        return controller->rootItemCount() > 50 && !controller->rootLoading() &&
               view->property("contentHeight").toReal() > view->height();
    })) << "loaded "
        << controller->rootItemCount() << " without scrolling; loading "
        << controller->rootLoading() << ", more " << controller->rootHasMore() << ", content "
        << view->property("contentHeight").toReal() << " in " << view->height() << ", visible "
        << view->isVisible() << ", requests " << core.requests;
    settle();
    EXPECT_FALSE(controller->rootLoading());
    EXPECT_GT(view->property("contentHeight").toReal(), view->height() + 480);
    EXPECT_TRUE(view->isVisible());
    scrollToEnd(controller, view);
    EXPECT_EQ(controller->rootItemCount(), 200);
    EXPECT_FALSE(controller->rootHasMore());
    EXPECT_EQ(view->property("tileCount").toInt(), 200);
    EXPECT_EQ(core.requests, 4);
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    EXPECT_TRUE(
        waitUntil([&] { return find(u"transfer-detail-media-item-m199.jpg"_s) != nullptr; }));
}

TEST_F(DetailViewTest, ASmallWindowAsksForMoreOnlyWhenScrolledNearTheEnd) {
    auto* controller = show({900, 700});
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->rootItemCount() >= 50; }));
    settle();
    EXPECT_EQ(controller->rootItemCount(), 50) << "the first page fills the window";
    EXPECT_EQ(core.requests, 1);
    auto* view = grid();
    ASSERT_NE(view, nullptr);
    scrollToEnd(controller, view);
    EXPECT_EQ(controller->rootItemCount(), 200);
    EXPECT_EQ(core.requests, 4);
}

// Rows of tiles are reused as the grid scrolls: the pointer still finds the tile under it and a
// tap opens that tile's item, wherever the grid was scrolled to.
TEST_F(DetailViewTest, ATapOpensTheTileUnderThePointerWhereverTheGridIsScrolled) {
    auto* controller = show({900, 700});
    ASSERT_NE(controller, nullptr);
    auto* view = grid();
    ASSERT_NE(view, nullptr);
    scrollToEnd(controller, view);
    ASSERT_EQ(controller->rootItemCount(), 200);
    const int columns = view->property("columns").toInt();
    const qreal cell = view->property("cellHeight").toReal();
    ASSERT_EQ(columns, 5);
    struct Case {
        const char* name;
        int scrolledRows;
        int index;
    };
    const Case cases[] = {
        {"the first tile", 0, 0},
        {"the last column", 0, 4},
        {"a row reused further down", 12, 63},
        {"the last tile", 38, 199},
        {"back near the top", 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->setProperty("contentY",
                          std::min(c.scrolledRows * cell, view->property("contentHeight").toReal() +
                                                              view->property("originY").toReal() -
                                                              view->height()));
        const QString name =
            u"m"_s + QString::number(c.index) + (c.index % 3 == 0 ? u".mp4"_s : u".jpg"_s);
        QQuickItem* tile = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            tile = findShown(view, u"transfer-detail-media-item-"_s + name);
            return tile != nullptr;
        }));
        const QPointF centre = tile->mapToScene({tile->width() / 2, tile->height() / 2});
        QTest::mouseMove(&window, centre.toPoint());
        EXPECT_TRUE(waitUntil([&] { return tile->property("hovered").toBool(); }, 3000));
        EXPECT_EQ(view->property("hoveredIndex").toInt(), c.index);
        core.opened.clear();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        EXPECT_TRUE(waitUntil([&] { return !core.opened.isEmpty(); }, 3000));
        EXPECT_EQ(core.opened, QStringList{u"/dl/"_s + name});
    }
}

// The menu key and Shift+F10 open a focused row's menu as a right click does; Escape closes it
// and gives the focus back to the row.
TEST_F(DetailViewTest, TheMenuKeysOpenAFocusedRowsMenu) {
    core.files = true;
    core.count = 3;
    ASSERT_NE(show({900, 700}), nullptr);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = findShown(qobject_cast<QQuickItem*>(page.get()), u"transfer-detail-item-f1.txt"_s);
        return row != nullptr;
    }));
    auto* menu = page->findChild<QObject*>(u"transfer-detail-item-menu"_s);
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"the menu key", Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, c.key, c.modifiers);
        EXPECT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }, 3000));
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }, 3000));
        EXPECT_TRUE(waitUntil([&] { return row->hasActiveFocus(); }, 3000));
    }
    // F10 alone is not the menu's key.
    row->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_F10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->property("opened").toBool());
}

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
