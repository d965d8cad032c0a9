// Renders the transfer detail page inside the desktop shell with made-up transfers, in light
// and dark: the folder tree with nested folders, the media grid with 60 photos and videos,
// loading, empty and error. One PNG each:
//   detail_screenshots <output folder> <label>
// The language is the one the environment's locale selects.
#include "detail/detail_page_context.h"
#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_services.h"
#include "monitoring/rum_monitor.h"
#include "screenshot_support.h"
#include "shell/pages/router.h"
#include "shell/pages/routes.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/item_pages_from.h"
#include "support/quick_item_find.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Item = core2app::TransferItemDetail;

using screenshots::waitFor;

// Builds a completed file entry whose name is the text after the last slash; with no slash, rfind
// gives npos and npos + 1 wraps to 0, so "notes.md" keeps its whole path as its name. An empty
// local gives an empty local path.
Item file(const std::string& path, uint64_t size, const QString& local = {}) {
    Item item;
    item.set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_FILE);
    item.set_name(path.substr(path.rfind('/') + 1));
    item.set_relativepath(path);
    item.set_size(size);
    item.set_localpath(local.toStdString());
    item.set_transfercompleted(true);
    return item;
}

// Reuses file() with size 0, so a folder is also marked completed and named by its last segment
// ("Holiday 2024/Beach" becomes "Beach"), then switches the node type and sets the count shown for
// it.
Item folder(const std::string& path, uint64_t count) {
    Item item = file(path, 0);
    item.set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
    item.set_directoryfilecount(count);
    return item;
}

// A photo-like picture: a gradient of its own hue with a sun.
QString writePicture(const QString& dir, int index) {
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 240);
    // Stepping by 37 degrees gives each index its own hue; index 3 starts at hue 111 and fades to
    // hue 151.
    const int hue = (index * 37) % 360;
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 240));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 60, 255));
    painter.setPen(Qt::NoPen);
    // The sun's x runs from 80 to 239 and the ground's top from 141 to 180, so neighbouring
    // pictures differ; index 3 puts the sun at x 149 and the ground at 159.
    painter.drawEllipse(QPointF(80 + (index * 23) % 160, 70), 28, 28);
    painter.setBrush(QColor::fromHsv((hue + 20) % 360, 160, 70));
    painter.drawRect(0, 180 - (index * 7) % 40, 320, 80);
    painter.end();
    const QString path = dir + u"/thumb_" + QString::number(index) + u".png";
    image.save(path);
    return path;
}

// One picture to take: name ends the PNG label, category 0 opens the page with no category, and
// then, if set, acts on the page's controller before the picture.
struct Scenario {
    const char* name;
    int category;
    // Answers one page; none = never answers.
    std::function<std::optional<CoreResult<core2app::Response_PageTransferItems>>(
        const core2app::Request_PageTransferItems&)>
        answer;
    std::function<void(TransferDetailController&)> then;
};

// Answers one request from a full list: offset 40 with page size 50 over the 60 media gives 20
// items, next offset 60 and hasmore false. The three counts are returned as passed, not counted
// from the list.
CoreResult<core2app::Response_PageTransferItems> page(
    const QList<Item>& all, const core2app::Request_PageTransferItems& ask, uint32_t media,
    uint32_t files, uint32_t folders,
    core2app_entity::TransferStatus status = core2app_entity::TRANSFER_STATUS_COMPLETED) {
    core2app::Response_PageTransferItems reply;
    const auto slice = all.mid(ask.offset(), ask.pagesize());
    for (const auto& item : slice) {
        *reply.add_items() = item;
    }
    reply.set_nextoffset(ask.offset() + static_cast<uint32_t>(slice.size()));
    reply.set_hasmore(reply.nextoffset() < all.size());
    reply.set_mediacount(media);
    reply.set_filecount(files);
    reply.set_directorycount(folders);
    // A request with no category is answered as a folder listing, which is what the tree scenarios
    // rely on.
    reply.set_category(ask.category() == core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN
                           ? core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD
                           : ask.category());
    reply.set_direction(core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
    reply.set_transferstatus(status);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    // A nonzero result from prepare ends the program with that code.
    if (const int failed = screenshots::prepare(argc, argv, "detail", output)) {
        return failed;
    }
    // The toast the root view shows.
    ToastController& toasts = output.services->toasts();
    // The folder lives until main returns, so every preview path stays readable while pictures are
    // taken.
    QTemporaryDir pictures;
    if (!pictures.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the pictures\n");
        return 1;
    }

    // The tree: two top folders (one with a sub-folder), a few files.
    const QList<Item> root{folder("Holiday 2024", 14),
                           folder("Contracts", 3),
                           file("Quarterly report.pdf", 2'340'000),
                           file("budget.xlsx", 48'200),
                           file("notes.md", 3'100),
                           file("song.mp3", 5'800'000)};
    // Keyed by the parent's relative path; a folder with no entry here, such as "Contracts", is
    // answered as empty.
    QHash<std::string, QList<Item>> children;
    children["Holiday 2024"] = {
        folder("Holiday 2024/Beach", 9), folder("Holiday 2024/Mountains", 5),
        file("Holiday 2024/itinerary.docx", 38'400), file("Holiday 2024/tickets.pdf", 210'000)};
    children["Holiday 2024/Beach"] = {file("Holiday 2024/Beach/IMG_0142.jpg", 3'200'000),
                                      file("Holiday 2024/Beach/IMG_0143.jpg", 3'050'000),
                                      file("Holiday 2024/Beach/sunset.mov", 48'000'000)};
    QList<Item> media;
    // Of the 60 items, indices with i % 5 == 2 are the 12 videos, i % 7 == 3 marks 9 as live
    // photos, and i % 11 == 10 leaves 5 (10, 21, 32, 43, 54) without a preview.
    for (int i = 0; i < 60; ++i) {
        const bool video = i % 5 == 2;
        Item item =
            file((video ? "VID_" : "IMG_") + std::to_string(2000 + i) + (video ? ".mp4" : ".jpg"),
                 2'000'000);
        item.set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_MEDIA);
        item.set_mediatype(video ? core2app::TRANSFER_MEDIA_TYPE_VIDEO
                                 : core2app::TRANSFER_MEDIA_TYPE_IMAGE);
        if (i % 7 == 3) {
            item.set_sourcemediakind(core2app_entity::TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO);
        }
        if (i % 11 != 10) {  // a few without a picture keep the placeholder
            item.set_previewpath(writePicture(pictures.path(), i).toStdString());
        }
        media.append(item);
    }

    // Six scenarios; the final check wants 12 pictures, so each entry of kThemes must yield one
    // per scenario.
    const Scenario scenarios[] = {
        {"tree", 0,
         [&](const auto& ask) -> std::optional<CoreResult<core2app::Response_PageTransferItems>> {
             // operator[] on the hash inserts an empty list for an unknown path and returns it.
             const auto& list =
                 ask.parentrelativepath().empty() ? root : children[ask.parentrelativepath()];
             return page(list, ask, 60, 4, 2);
         },
         [](TransferDetailController& c) {
             // The nested folder is toggled only after a short wait so its parent's expansion has
             // had time to run.
             c.toggleFolder(QStringLiteral("Holiday 2024"));
             waitFor(100);
             c.toggleFolder(QStringLiteral("Holiday 2024/Beach"));
         }},
        {"media",
         core2app::TRANSFER_CONTENT_CATEGORY_MEDIA,
         [&](const auto& ask) -> std::optional<CoreResult<core2app::Response_PageTransferItems>> {
             return page(media, ask, 60, 4, 2);
         },
         {}},
        {"canceled", 0,
         [&](const auto& ask) -> std::optional<CoreResult<core2app::Response_PageTransferItems>> {
             // A copy, so the completed flags set here leave root and children unchanged for the
             // other scenarios.
             QList<Item> list =
                 ask.parentrelativepath().empty() ? root : children[ask.parentrelativepath()];
             for (int i = 0; i < list.size(); ++i) {
                 // Indices 2 and 5 become incomplete, so the cancelled page shows a mix.
                 list[i].set_transfercompleted(i % 3 != 2);
             }
             return page(list, ask, 60, 4, 2, core2app_entity::TRANSFER_STATUS_CANCELLED);
         },
         [](TransferDetailController& c) { c.toggleFolder(QStringLiteral("Holiday 2024")); }},
        {"loading",
         0,
         [](const auto&) -> std::optional<CoreResult<core2app::Response_PageTransferItems>> {
             // No answer: the read is held by the page source below, keeping the page loading
             // while its picture is taken.
             return std::nullopt;
         },
         {}},
        {"empty",
         0,
         [](const auto& ask) -> std::optional<CoreResult<core2app::Response_PageTransferItems>> {
             return page({}, ask, 0, 0, 0);
         },
         {}},
        {"error",
         0,
         [](const auto&) -> std::optional<CoreResult<core2app::Response_PageTransferItems>> {
             return CoreResult<core2app::Response_PageTransferItems>(
                 CoreError(CoreErrorCode::callFailure, QStringLiteral("core down")));
         },
         {}},
    };

    // Reads that are not answered while the picture is taken, let go afterwards.
    auto held = std::make_shared<QList<QPointer<QTimer>>>();
    // The scenario whose answers the page reads.
    const Scenario* shown = nullptr;
    // Reads shown at each call, so a page opened for a scenario gets that scenario's answers.
    ItemPagesFrom itemPages([&shown, held](core2app::Request_PageTransferItems ask)
                                -> CoreTask<core2app::Response_PageTransferItems> {
        auto result = shown->answer(ask);
        if (!result) {
            // The timer lives in the coroutine frame, so its address stays valid while the read
            // waits; the QPointer in held becomes null if the frame is destroyed first.
            QTimer hold;
            hold.start(std::chrono::hours(1));
            held->append(&hold);
            co_await hold;
            held->removeAll(&hold);
            // Once released, a held read ends as a call failure rather than with data.
            co_return CoreError(CoreErrorCode::callFailure);
        }
        co_return *result;
    });
    DesktopDetailParts detailParts(itemPages, toasts, output.services->telemetry());
    DetailPageContext detailPage(detailParts.services());

    screenshots::Stage stage(QSize(900, 700), *output.services);
    // Handed to the QML root under the name "detailPage".
    stage.services.insert(QStringLiteral("detailPage"), QVariant::fromValue<QObject*>(&detailPage));
    if (!stage.open()) {
        return 1;
    }
    Router& router = stage.router;
    QQuickWindow& window = stage.window;
    QQuickItem* item = stage.root.get();

    int written = 0;
    for (const auto& [theme, themeName] : screenshots::kThemes) {
        stage.preference.setPreferenceIndex(theme);
        for (const auto& scenario : scenarios) {
            shown = &scenario;
            // Going home before pushing makes each scenario open a fresh detail page for transfer
            // 7; category 0 passes no category.
            router.go(QStringLiteral("/home"));
            router.push(DesktopRoutes::transferDetailLocation(
                7, scenario.category ? std::optional(static_cast<core2app::TransferContentCategory>(
                                           scenario.category))
                                     : std::nullopt));
            waitFor(300);
            if (scenario.then) {
                // If the page item or its controller is not found, then is skipped and the picture
                // is taken anyway.
                auto* pageItem = findQuickItem(item, QStringLiteral("page-transfer-detail"));
                auto* controller =
                    pageItem ? pageItem->property("controller").value<TransferDetailController*>()
                             : nullptr;
                if (controller) {
                    scenario.then(*controller);
                }
            }
            waitFor(700);  // thumbnails decode, the theme blend settles
            output.grab(window, QLatin1String(themeName) + u'-' + QLatin1String(scenario.name));
            ++written;
            // Restarting each held timer with 0 releases the loading scenario's waiting reads
            // right after its picture.
            for (const QPointer<QTimer>& hold : *held) {
                if (hold) {
                    hold->start(0);
                }
            }
            // Events are pumped for at most 5 seconds until every held read has removed itself, so
            // none carries into the next scenario.
            QDeadlineTimer deadline(5000);
            while (!held->isEmpty() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        }
    }
    // The run reports success only if all 12 pictures were taken.
    return output.finish(written == 12);
}
