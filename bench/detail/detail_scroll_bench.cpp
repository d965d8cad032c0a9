// Scrolls the media tab of a transfer of 1,000 photos from top to bottom at a steady pace
// while their thumbnails are made from real image files, and prints the longest time the UI
// thread was busy in one go:
//   ui_stall_ms_detail_scroll: X
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bootstrap/app_services.h"
#include "detail/detail_page_context.h"
#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_services.h"
#include "media/preview/preview_facade.h"
#include "shell/qml_modules.h"
#include "support/item_pages_from.h"
#include "support/quick_item_find.h"
#include "support/silent_toasts.h"

namespace {

constexpr int kPhotos = 1000;

// Camera-sized photos would take minutes to write; 1600 x 1200 JPEGs keep the decode real.
QStringList writePhotos(const QString& dir) {
    QStringList paths;
    QImage image(1600, 1200, QImage::Format_RGB32);
    for (int i = 0; i < kPhotos; ++i) {
        image.fill(QColor::fromHsv((i * 37) % 360, 140, 200));
        QPainter painter(&image);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPoint(200 + (i * 13) % 1200, 300), 120, 120);
        painter.end();
        const QString path = dir + u"/IMG_" + QString::number(i) + u".jpg";
        image.save(path, "JPEG", 85);
        paths.append(path);
    }
    return paths;
}

// The UI thread's own processor time: unlike the clock, it does not run while other work on a
// loaded machine holds the processor.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest time the UI thread could not run a 1 ms heartbeat: the gap between two beats
// less the beat's own interval; and of that gap, the longest time the thread itself ran.
class StallMeter : public QObject {
public:
    StallMeter() {
        beat_.setTimerType(Qt::PreciseTimer);
        connect(&beat_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            longestNs_ = std::max(longestNs_, now - last_ - kBeatNs);
            longestCpuNs_ = std::max(longestCpuNs_, cpu - lastCpu_);
            if (trace_ && (now - last_ > 30'000'000 || cpu - lastCpu_ > 8'000'000)) {
                qInfo("stall %.1f ms (%.1f ms running) at %.2f s", (now - last_) / 1e6,
                      (cpu - lastCpu_) / 1e6, now / 1e9);
            }
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuNs();
        beat_.start(1);
    }
    void stop() { beat_.stop(); }
    double longestMs() const { return static_cast<double>(std::max<qint64>(longestNs_, 0)) / 1e6; }
    double longestCpuMs() const { return static_cast<double>(longestCpuNs_) / 1e6; }

private:
    static constexpr qint64 kBeatNs = 1'000'000;
    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestCpuNs_ = 0;
    const bool trace_ = qEnvironmentVariableIsSet("PLIMO_BENCH_TRACE");
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AppServices root;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir().mkpath(dir.filePath(QStringLiteral("cache")))) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QStringList photos = writePhotos(dir.path());

    auto facade = std::make_shared<PreviewFacade>(
        PreviewThumbnailService::Options{dir.filePath(QStringLiteral("cache")), {}});
    // Pages of photos after a short delay; the page shows no toasts while it scrolls.
    const auto fetchPage = [&photos](core2app::Request_PageTransferItems ask)
        -> CoreTask<core2app::Response_PageTransferItems> {
        QTimer delay;
        delay.start(std::chrono::milliseconds(2));
        co_await delay;
        core2app::Response_PageTransferItems reply;
        const int end = std::min<int>(kPhotos, static_cast<int>(ask.offset() + ask.pagesize()));
        for (int i = static_cast<int>(ask.offset()); i < end; ++i) {
            auto* item = reply.add_items();
            item->set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_MEDIA);
            item->set_name("IMG_" + std::to_string(i) + ".jpg");
            item->set_relativepath(item->name());
            item->set_localpath(photos[i].toStdString());
            item->set_mediatype(core2app::TRANSFER_MEDIA_TYPE_IMAGE);
            item->set_transfercompleted(true);
        }
        reply.set_nextoffset(static_cast<uint32_t>(end));
        reply.set_hasmore(end < kPhotos);
        reply.set_mediacount(kPhotos);
        reply.set_category(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
        reply.set_direction(core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
        reply.set_transferstatus(core2app_entity::TRANSFER_STATUS_COMPLETED);
        co_return std::move(reply);
    };
    ItemPagesFrom itemPages(fetchPage);
    SilentToasts noToasts;
    DesktopDetailParts parts(itemPages, noToasts, root.telemetry());
    TransferDetailServices services = parts.services();
    services.thumbnails = [facade](PreviewEntry entry, QString session) -> QCoro::Task<QString> {
        co_return co_await facade->buildPreviewForLocalMedia(std::move(entry), std::move(session));
    };
    DetailPageContext pages(services);

    QQmlEngine engine;
    registerPlimoQmlModules(engine, root.locale());
    QQuickWindow window;
    window.resize(1100, 760);
    window.show();
    // As the application does: buffered delegates are built between frames.
    engine.setIncubationController(window.incubationController());
    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Plimo/Detail/TransferDetailPage.qml")));
    const QVariantMap route{
        {QStringLiteral("name"), QStringLiteral("transfer-detail")},
        {QStringLiteral("params"),
         QVariantMap{{QStringLiteral("transferId"), 1}, {QStringLiteral("category"), 1}}}};
    std::unique_ptr<QObject> page(component.createWithInitialProperties(
        {{QStringLiteral("route"), route},
         {QStringLiteral("context"), QVariant::fromValue<QObject*>(&pages)}}));
    auto* pageItem = qobject_cast<QQuickItem*>(page.get());
    if (!pageItem) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    pageItem->setParentItem(window.contentItem());
    pageItem->setSize(window.size());
    auto* controller = pageItem->property("controller").value<TransferDetailController*>();
    QQuickItem* grid = findQuickItem(pageItem, QStringLiteral("transfer-detail-media-grid"));
    if (!controller || !grid) {
        std::fprintf(stderr, "the page has no grid\n");
        return 1;
    }
    QElapsedTimer waited;
    waited.start();
    while (controller->rootItemCount() == 0 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // A steady pace: 24 px every 16 ms (1.5 screens a second), until the last row shows.
    StallMeter meter;
    meter.start();
    QElapsedTimer scrolling;
    scrolling.start();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qreal contentY = grid->property("contentY").toReal();
        const qreal maxY = grid->property("contentHeight").toReal() +
                           grid->property("originY").toReal() - grid->height();
        if (!controller->rootHasMore() && contentY >= maxY - 1) {
            loop.quit();
            return;
        }
        grid->setProperty("contentY", std::min(maxY, contentY + 24));
        if (scrolling.elapsed() > 120000) {
            loop.quit();
        }
    });
    tick.start(16);
    loop.exec();
    tick.stop();
    const bool reachedEnd = controller->rootItemCount() == kPhotos && !controller->rootHasMore();
    // Let the builds queued for the last screen finish while the meter still runs.
    waited.restart();
    while (controller->scheduler().runningCount() > 0 && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    meter.stop();
    std::printf("detail_scroll_seconds: %.1f\n", scrolling.elapsed() / 1000.0);
    std::printf("detail_scroll_thumbnails_decoded: %d\n", facade->thumbnails().decodeCount());
    std::printf("detail_scroll_longest_ui_run_ms: %.2f\n", meter.longestCpuMs());
    std::printf("ui_stall_ms_detail_scroll: %.2f\n", meter.longestMs());
    return reachedEnd ? 0 : 1;
}
