// The window's own memory for the detail page of a transfer of 100,000 files in one folder: once
// a small page has been shown and closed (what any page costs the engine for good), the page is
// shown, the folder opened and read page by page to its end, then the page is closed. The
// process's anonymous resident memory before the page opened against after it closed, read each
// second for 60 s (the page's items come from a page source of the bench, so the figure is the
// window's: its controller, rows, delegates and their freed heap).
//   detail_page_window_anon_kib: before, open, closed, then after 1, 10 and 60 s
//   memory detail_page_window_returned_mib: X (60 s after closing less before opening)
#include <QCoroTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bootstrap/app_services.h"
#include "detail/detail_page_context.h"
#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_services.h"
#include "shell/qml_modules.h"
#include "support/item_pages_from.h"
#include "support/silent_toasts.h"

namespace {

constexpr int kFiles = 100'000;
constexpr int kWaitSeconds = 60;
constexpr int kPageSize = 50;
const QString kFolder = QStringLiteral("tree");

// The process's anonymous resident memory, in KiB.
long anonKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stol(line.substr(8));
        }
    }
    return 0;
}

// Runs the event loop until `done` holds or `limitMs` has passed; whether it held.
template <typename Done>
bool runUntil(Done done, int limitMs) {
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&late] { late = true; });
    limit.start(limitMs);
    while (!done() && !late) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

core2app::TransferItemDetail* addFile(core2app::Response_PageTransferItems& reply, int n) {
    auto* item = reply.add_items();
    item->set_fileid(static_cast<uint64_t>(n) + 1);
    item->set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_FILE);
    item->set_name("file" + std::to_string(n) + ".dat");
    item->set_relativepath("tree/" + item->name());
    item->set_localpath("/received/tree/" + item->name());
    item->set_size(4096);
    item->set_transfercompleted(true);
    return item;
}

// The root holds one folder of every file; the folder's pages are its files in order.
CoreTask<core2app::Response_PageTransferItems> pageOf(core2app::Request_PageTransferItems ask) {
    // Answered from the event loop, as the core's replies are.
    QTimer delay;
    delay.start(0);
    co_await delay;
    core2app::Response_PageTransferItems reply;
    reply.set_filecount(kFiles);
    reply.set_directorycount(1);
    reply.set_direction(core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
    reply.set_transferstatus(core2app_entity::TRANSFER_STATUS_COMPLETED);
    reply.set_category(ask.category());
    if (ask.parentrelativepath() == kFolder.toStdString()) {
        const int end = std::min<int>(kFiles, static_cast<int>(ask.offset() + ask.pagesize()));
        for (int n = static_cast<int>(ask.offset()); n < end; ++n) {
            addFile(reply, n);
        }
        reply.set_nextoffset(static_cast<uint32_t>(end));
        reply.set_hasmore(end < kFiles);
    } else {
        auto* folder = reply.add_items();
        folder->set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
        folder->set_name(kFolder.toStdString());
        folder->set_relativepath(kFolder.toStdString());
        folder->set_localpath("/received/tree");
        folder->set_directoryfilecount(kFiles);
        folder->set_transfercompleted(true);
        reply.set_nextoffset(1);
        reply.set_hasmore(false);
    }
    co_return std::move(reply);
}

// Opens the detail page in `window`, opens its folder and reads it until `rows` of it are shown,
// calls `whileOpen`, then closes the page. The rows shown; -1 when the page failed.
template <typename WhileOpen>
int showPage(QQmlEngine& engine, DetailPageContext& pages, QQuickWindow& window, int rows,
             WhileOpen whileOpen) {
    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Plimo/Detail/TransferDetailPage.qml")));
    const QVariantMap route{{QStringLiteral("name"), QStringLiteral("transfer-detail")},
                            {QStringLiteral("params"),
                             QVariantMap{{QStringLiteral("transferId"), 1},
                                         {QStringLiteral("category"),
                                          int(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY)}}}};
    std::unique_ptr<QObject> page(component.createWithInitialProperties(
        {{QStringLiteral("route"), route},
         {QStringLiteral("context"), QVariant::fromValue<QObject*>(&pages)}}));
    auto* pageItem = qobject_cast<QQuickItem*>(page.get());
    if (pageItem == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return -1;
    }
    pageItem->setParentItem(window.contentItem());
    pageItem->setSize(window.size());
    auto* controller = pageItem->property("controller").value<TransferDetailController*>();
    if (controller == nullptr ||
        !runUntil([controller] { return controller->rootItemCount() > 0; }, 10000)) {
        std::fprintf(stderr, "the page shows no folder\n");
        return -1;
    }
    // A page at a time, as the view asks for them when the person scrolls.
    controller->toggleFolder(kFolder);
    int shown = 0;
    for (;;) {
        if (!runUntil([controller] { return !controller->isFolderLoading(kFolder); }, 10000)) {
            std::fprintf(stderr, "a page did not come\n");
            return -1;
        }
        shown = controller->treeModel()->rowCount();
        if (shown > rows) {
            break;
        }
        controller->loadFolderPage(kFolder);
    }
    runFor(200);
    whileOpen();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AppServices root;
    ItemPagesFrom itemPages(&pageOf);
    SilentToasts noToasts;
    DesktopDetailParts parts(itemPages, noToasts, root.telemetry());
    DetailPageContext pages(parts.services());

    QQmlEngine engine;
    registerPlimoQmlModules(engine, root.locale());
    QQuickWindow window;
    window.resize(1100, 760);
    window.show();
    engine.setIncubationController(window.incubationController());
    // The window has shown a detail page before, as a person's has: what showing one at all
    // costs the engine for good (types, caches) is not this page's.
    if (showPage(engine, pages, window, kPageSize, [] {}) < 0) {
        return 1;
    }
    runFor(1000);
    const long before = anonKb();
    long open = 0;
    const int shown = showPage(engine, pages, window, kFiles, [&open] { open = anonKb(); });
    if (shown < 0) {
        return 1;
    }
    runFor(200);
    const long closed = anonKb();
    long afterSeconds[kWaitSeconds + 1] = {};
    for (int second = 1; second <= kWaitSeconds; ++second) {
        runFor(1000);
        afterSeconds[second] = anonKb();
    }
    std::printf("detail_page_window_rows: %d\n", shown);
    std::printf(
        "detail_page_window_anon_kib: before %ld, open %ld, closed %ld, after 1 s %ld, 10 s %ld, "
        "%d s %ld\n",
        before, open, closed, afterSeconds[1], afterSeconds[10], kWaitSeconds,
        afterSeconds[kWaitSeconds]);
    std::printf("memory detail_page_window_returned_mib: %.1f\n",
                double(afterSeconds[kWaitSeconds] - before) / 1024.0);
    return 0;
}
