// Renders the Received and Sent pages of the real root view, fed by a fake gateway: every card
// status, the loading placeholders, the empty pages and the error view, in light and dark:
//   records_screenshots <output folder> <label>
// The language is the one the environment's locale selects. Nothing is compared.
#include "bridge/core_requests.h"
#include "records/model/record_page_context.h"
#include "screenshot_support.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/app_card_commands.h"
#include "ui/toast/toast_controller.h"
#include "unit/discovery/fake_ffi_caller.h"

#include <QtQml/qqml.h>
#include <QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

using namespace core2app_entity;

namespace {

using screenshots::waitFor;

// A picture to stand in for a thumbnail.
QString writeThumbnail(const QString& dir, int index) {
    // Six base colours; `index % 6` picks one, so index 7 gets the same colour as index 1.
    static const QColor colors[] = {QColor(0x4F, 0x8A, 0xD8), QColor(0xE0, 0x8A, 0x3C),
                                    QColor(0x5B, 0xB5, 0x7A), QColor(0xB5, 0x5B, 0xA8),
                                    QColor(0xD8, 0x5B, 0x5B), QColor(0x3C, 0xB0, 0xC0)};
    // A 240 by 240 picture: a diagonal gradient from a lighter to a darker shade of the colour, a
    // half-transparent white circle and a dark triangle.
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 240, 240);
    gradient.setColorAt(0, colors[index % 6].lighter(140));
    gradient.setColorAt(1, colors[index % 6].darker(130));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(170, 70), 28, 28);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawPolygon(QPolygonF({QPointF(0, 240), QPointF(90, 120), QPointF(170, 240)}));
    painter.end();
    // The file is named after the index, for example thumb-3.png inside `dir`, and that path is
    // returned.
    const QString path = dir + QStringLiteral("/thumb-%1.png").arg(index);
    image.save(path);
    return path;
}

// The gateway of the pages: one page of records of every status, the peer devices, and on
// request an empty page, a failure, or a page that takes long to come. Nothing else is asked.
class FakeRecordsGateway : public FakeCoreRequests {
public:
    // Sets how the page pulls answer. records gives both full lists, empty gives lists with no
    // records, failure gives a core error and slow gives the full lists after 2.5 seconds.
    enum class Mode { records, empty, failure, slow };
    Mode mode = Mode::records;
    std::vector<ReceiveRecord> received;
    std::vector<SendRecord> sent;
    std::vector<DeviceInfo> devices;

    // Completes with the given reply as soon as it is awaited.
    template <class Reply>
    static CoreTask<Reply> answer(Reply reply) {
        co_return std::move(reply);
    }
    // Fails with a callFailure error and a fixed message.
    template <class Reply>
    static CoreTask<Reply> refuse() {
        co_return CoreError(CoreErrorCode::callFailure,
                            QStringLiteral("FFI error: SYSTEM_ERROR, database locked"));
    }
    // Waits on a single-shot 2500 ms timer inside the coroutine before answering. `reply` is a
    // by-value parameter, so it stays in the coroutine frame until then.
    template <class Reply>
    static CoreTask<Reply> later(Reply reply) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(2500);
        co_await timer;
        co_return std::move(reply);
    }

    // The request's paging is never read. Failure mode is checked first and gives the error;
    // otherwise every pull returns the whole list, or no records in empty mode.
    CoreTask<core2app::Response_PagePullReceiveRecords> pagePullReceiveRecords(
        core2app::Request_PagePullReceiveRecords) override {
        core2app::Response_PagePullReceiveRecords reply;
        if (mode == Mode::failure) {
            return refuse<decltype(reply)>();
        }
        if (mode != Mode::empty) {
            for (const auto& record : received) {
                *reply.add_receiverecords() = record;
            }
        }
        return mode == Mode::slow ? later(reply) : answer(reply);
    }
    CoreTask<core2app::Response_PagePullSentRecords> pagePullSentRecords(
        core2app::Request_PagePullSentRecords) override {
        core2app::Response_PagePullSentRecords reply;
        if (mode == Mode::failure) {
            return refuse<decltype(reply)>();
        }
        if (mode != Mode::empty) {
            for (const auto& record : sent) {
                *reply.add_sendrecords() = record;
            }
        }
        return mode == Mode::slow ? later(reply) : answer(reply);
    }
    // Device lookups answer the same in every mode.
    CoreTask<core2app::Response_GetAllDeviceInfos> getAllDeviceInfos(
        core2app::Request_GetAllDeviceInfos) override {
        core2app::Response_GetAllDeviceInfos reply;
        for (const auto& device : devices) {
            *reply.add_deviceinfos() = device;
        }
        return answer(reply);
    }
    // Copies in the record whose transfer id matches. With no match the reply holds no record, and
    // with duplicate ids the last one wins.
    CoreTask<core2app::Response_GetReceiveRecord> getReceiveRecord(
        core2app::Request_GetReceiveRecord request) override {
        core2app::Response_GetReceiveRecord reply;
        for (const auto& record : received) {
            if (record.transferid() == request.transferid()) {
                *reply.mutable_receiverecord() = record;
            }
        }
        return answer(reply);
    }
    CoreTask<core2app::Response_GetSendRecord> getSendRecord(
        core2app::Request_GetSendRecord request) override {
        core2app::Response_GetSendRecord reply;
        for (const auto& record : sent) {
            if (record.transferid() == request.transferid()) {
                *reply.mutable_sendrecord() = record;
            }
        }
        return answer(reply);
    }
};

// Builds a peer device entry from its id, name and platform.
DeviceInfo device(const char* id, const char* name, DevicePlatform platform) {
    DeviceInfo info;
    info.set_deviceid(id);
    info.set_devicename(name);
    info.set_deviceplatform(platform);
    return info;
}

// A piece of transfer content: the item nodes plus the counts and byte total that fill() copies
// into a record.
struct Items {
    TransferItemContext context;
    uint32_t media = 0, files = 0, folders = 0;
    uint64_t size = 0;
};

// Builds nodes in this order: one file per thumbnail, then plain files, then folders. File ids
// start at 1 and grow by one per file node; folders take no id.
Items items(const std::vector<QString>& thumbnails, int mediaWithoutThumbnail,
            const std::vector<std::pair<const char*, uint64_t>>& files,
            const std::vector<std::pair<const char*, uint64_t>>& folders) {
    Items out;
    uint64_t id = 1;
    for (const QString& thumbnail : thumbnails) {
        auto* node = out.context.add_transferitemnodelist();
        node->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
        node->mutable_filenode()->set_fileid(id++);
        // The name is chosen after the id has grown. The first thumbnail gets id 1 and, since 2 %
        // 3 is not 0, IMG_2041.jpg; the second gets id 2 and clip.mp4; the third and fourth are
        // images again.
        node->mutable_filenode()->set_filename(id % 3 == 0 ? "clip.mp4" : "IMG_2041.jpg");
        // Every thumbnail file counts 3,400,000 bytes.
        node->mutable_filenode()->set_filesize(3'400'000);
        node->mutable_filenode()->set_previewpath(thumbnail.toStdString());
        out.size += 3'400'000;
        ++out.media;
    }
    // Media without a thumbnail only raise the count and get no node, so mediaAndFiles reports 10
    // media over 4 media nodes.
    out.media += mediaWithoutThumbnail;
    for (const auto& [name, size] : files) {
        auto* node = out.context.add_transferitemnodelist();
        node->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
        node->mutable_filenode()->set_fileid(id++);
        node->mutable_filenode()->set_filename(name);
        node->mutable_filenode()->set_filesize(size);
        out.size += size;
        ++out.files;
    }
    for (const auto& [name, size] : folders) {
        auto* node = out.context.add_transferitemnodelist();
        node->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
        node->mutable_dirnode()->set_dirname(name);
        // A folder adds its total size to `size` and counts once, whatever it holds.
        node->mutable_dirnode()->set_totalfilesize(size);
        out.size += size;
        ++out.folders;
    }
    return out;
}

// Copies content into a send or receive record. Extra files and folders raise only the counts, not
// the nodes or the size: `files` with 4 extra files gives a file count of 7 and a total item count
// of 7.
template <class Record>
void fill(Record& record, uint64_t id, TransferStatus status, const Items& content,
          uint32_t extraFiles = 0, uint32_t extraFolders = 0) {
    record.set_transferid(id);
    record.set_status(status);
    *record.mutable_transferitemcontext() = content.context;
    record.set_mediacount(content.media);
    record.set_filecount(content.files + extraFiles);
    record.set_directorycount(content.folders + extraFolders);
    record.set_totalitemcount(content.media + content.files + content.folders + extraFiles +
                              extraFolders);
    record.set_totalsize(content.size);
}

// Progress figures for a transferring or paused card, stored as given.
TransferringContext progress(uint64_t done, uint64_t total, uint64_t speed, uint64_t remainingMs) {
    TransferringContext context;
    context.set_transferredsize(done);
    context.set_totalsize(total);
    context.set_transferspeed(speed);
    context.set_estimatedremainingtime(remainingMs);
    return context;
}

// A live photo, a video whose still could not be made and a photo whose thumbnail cannot be
// read, in front of `content`.
Items withOddMedia(Items content, const QString& livePhotoThumbnail, const QString& dir) {
    // The three odd nodes come first and raise the media count by 3, but their sizes are not added
    // to `size`.
    TransferItemContext odd;
    auto* live = odd.add_transferitemnodelist();
    // A media bundle whose primary image resource carries the given thumbnail as its preview.
    live->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    auto* bundle = live->mutable_mediabundle();
    bundle->set_mediakind(TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO);
    bundle->set_displayname("IMG_3001.HEIC");
    auto* photo = bundle->add_resources();
    photo->set_role(TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE);
    photo->mutable_filenode()->set_fileid(900);
    photo->mutable_filenode()->set_filename("IMG_3001.HEIC");
    photo->mutable_filenode()->set_filesize(2'100'000);
    photo->mutable_filenode()->set_previewpath(livePhotoThumbnail.toStdString());
    // A file node with no preview path at all.
    auto* video = odd.add_transferitemnodelist();
    video->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
    video->mutable_filenode()->set_fileid(901);
    video->mutable_filenode()->set_filename("screen recording.mkv");
    video->mutable_filenode()->set_filesize(88'000'000);
    // A file with a space and a '#' in its name that holds plain text, not image data. If it
    // cannot be written, the preview path still points at it.
    const QString broken = dir + QStringLiteral("/broken #1.png");
    QFile file(broken);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("not a picture");
    }
    auto* unreadable = odd.add_transferitemnodelist();
    unreadable->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
    unreadable->mutable_filenode()->set_fileid(902);
    unreadable->mutable_filenode()->set_filename("scan.png");
    unreadable->mutable_filenode()->set_filesize(1'200'000);
    unreadable->mutable_filenode()->set_previewpath(broken.toStdString());
    // The original nodes follow the three new ones, in their own order.
    for (const auto& node : content.context.transferitemnodelist()) {
        *odd.add_transferitemnodelist() = node;
    }
    content.context = odd;
    content.media += 3;
    return content;
}

// Writes six thumbnails into `thumbnailDir` and fills the gateway's devices and both record lists.
// The records keep only paths to these files, so the folder must stay until the pages are done.
void buildRecords(FakeRecordsGateway& gateway, const QString& thumbnailDir) {
    std::vector<QString> thumbs;
    for (int i = 0; i < 6; ++i) {
        thumbs.push_back(writeThumbnail(thumbnailDir, i));
    }
    // The names include markup and one too long for a card line. Record 102's sender,
    // unknown-peer, has no entry here.
    gateway.devices = {
        device("mac", "MacBook Pro", PLATFORM_MACOS),
        device("phone", "Pixel 8 <b>Pro</b>", PLATFORM_ANDROID),
        device("ipad", "Lena's iPad with a rather long name that does not fit", PLATFORM_IOS),
        device("win", "DESKTOP-7Q2L", PLATFORM_WINDOWS)};
    // Byte totals: mediaAndFiles is 4 × 3,400,000 + 2,400,000 = 16,000,000; twoMedia is 6,800,000
    // + 1,610,612,736 = 1,617,412,736; oddMedia counts only its thumbnail file, two files and a
    // folder, 55,712,048.
    const auto mediaAndFiles = items({thumbs[0], thumbs[1], thumbs[2], thumbs[3]}, 6,
                                     {{"Quarterly report 2026.pdf", 2'400'000}}, {});
    const auto twoMedia = items({thumbs[4], thumbs[5]}, 0, {}, {{"Holiday 2026", 1'610'612'736}});
    const auto oddMedia =
        withOddMedia(items({thumbs[1]}, 0, {{"report.final.pdf", 310'000}, {"Makefile", 2'048}},
                           {{"photos.2024", 52'000'000}}),
                     thumbs[2], thumbnailDir);
    const auto files = items(
        {}, 0, {{"notes.txt", 1'023}, {"budget.xlsx", 48'211}, {"design-final-v3.fig", 12'900'000}},
        {});
    const auto folders = items({}, 0, {{"archive.zip", 734'003'200}},
                               {{"Camera 2025", 2'200'000'000}, {"Scans", 41'000'000}});

    // The returned reference points into gateway.received and holds only until the next push_back,
    // which may move the elements, so each call's changes are made at once.
    auto receive = [&](uint64_t id, const char* sender, TransferStatus status, const Items& content,
                       uint32_t extraFiles = 0, uint32_t extraFolders = 0) -> ReceiveRecord& {
        ReceiveRecord record;
        fill(record, id, status, content, extraFiles, extraFolders);
        record.set_senderdeviceid(sender);
        gateway.received.push_back(record);
        return gateway.received.back();
    };
    // Record 107 below gets 4 extra files, so its card reports 7 files while listing three.
    receive(108, "phone", TRANSFER_STATUS_PENDING, mediaAndFiles);
    *receive(107, "mac", TRANSFER_STATUS_TRANSFERRING, files, 4).mutable_transferringcontext() =
        progress(5'400'000, 13'000'000, 2'100'000, 135'000);
    {
        // Paused records carry both the progress reached and who paused.
        auto& record = receive(106, "ipad", TRANSFER_STATUS_PAUSED, twoMedia);
        *record.mutable_transferringcontext() = progress(700'000'000, 1'617'000'000, 0, 0);
        record.mutable_pausedcontext()->set_transferpausedreason(TRANSFER_PAUSED_REASON_MANUAL);
        record.mutable_pausedcontext()->set_pausedby("TRANSFER_PAUSED_BY_RECEIVER");
    }
    {
        auto& record = receive(105, "win", TRANSFER_STATUS_PAUSED, files);
        *record.mutable_transferringcontext() = progress(1'000'000, 13'000'000, 0, 0);
        record.mutable_pausedcontext()->set_transferpausedreason(TRANSFER_PAUSED_REASON_MANUAL);
        record.mutable_pausedcontext()->set_pausedby("TRANSFER_PAUSED_BY_SENDER");
    }
    // With 3 extra folders this record reports 5 folders and 6 items: 1 file, 2 folders and the 3
    // extras.
    receive(104, "mac", TRANSFER_STATUS_COMPLETED, folders, 0, 3);
    receive(109, "phone", TRANSFER_STATUS_COMPLETED, oddMedia);
    receive(103, "phone", TRANSFER_STATUS_FAILED, files)
        .mutable_failedcontext()
        ->set_transferfailedreason(TRANSFER_FAILED_REASON_WRITE_FILE_ERROR);
    receive(102, "unknown-peer", TRANSFER_STATUS_FAILED, files)
        .mutable_failedcontext()
        ->set_transferfailedreason(TRANSFER_FAILED_REASON_DATA_CORRUPTED);
    receive(101, "ipad", TRANSFER_STATUS_CANCELLED, files);

    auto send = [&](uint64_t id, const char* receiver, TransferStatus status, const Items& content,
                    uint32_t extraFiles = 0) -> SendRecord& {
        SendRecord record;
        fill(record, id, status, content, extraFiles);
        record.set_receiverdeviceid(receiver);
        gateway.sent.push_back(record);
        return gateway.sent.back();
    };
    // Sent records reuse the same content sets, with other statuses and receivers.
    send(208, "mac", TRANSFER_STATUS_PENDING, twoMedia);
    *send(207, "phone", TRANSFER_STATUS_TRANSFERRING, mediaAndFiles).mutable_transferringcontext() =
        progress(31'000'000, 36'400'000, 12'500'000, 3'700'000);
    {
        auto& record = send(206, "win", TRANSFER_STATUS_PAUSED, files);
        *record.mutable_transferringcontext() = progress(6'000'000, 13'000'000, 0, 0);
        record.mutable_pausedcontext()->set_transferpausedreason(TRANSFER_PAUSED_REASON_MANUAL);
        record.mutable_pausedcontext()->set_pausedby("TRANSFER_PAUSED_BY_RECEIVER");
    }
    {
        // Unlike 206, this paused record has no transferring context and so no progress figures.
        auto& record = send(205, "ipad", TRANSFER_STATUS_PAUSED, files);
        record.mutable_pausedcontext()->set_transferpausedreason(TRANSFER_PAUSED_REASON_MANUAL);
        record.mutable_pausedcontext()->set_pausedby("TRANSFER_PAUSED_BY_SENDER");
    }
    send(204, "mac", TRANSFER_STATUS_COMPLETED, folders);
    send(209, "phone", TRANSFER_STATUS_COMPLETED, oddMedia);
    send(203, "phone", TRANSFER_STATUS_FAILED, files)
        .mutable_failedcontext()
        ->set_transferfailedreason(TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND);
    send(202, "win", TRANSFER_STATUS_FAILED, files)
        .mutable_failedcontext()
        ->set_transferfailedreason(TRANSFER_FAILED_REASON_ORIGINAL_FILE_MODIFIED);
    send(201, "ipad", TRANSFER_STATUS_CANCELLED, files);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    if (const int failed = screenshots::prepare(argc, argv, "records", output)) {
        return failed;
    }
    // Holds the thumbnails for the whole run and is removed when main returns.
    QTemporaryDir thumbnails;
    if (!thumbnails.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the thumbnails\n");
        return 1;
    }

    FakeRecordsGateway gateway;
    buildRecords(gateway, thumbnails.path());
    // Card actions and the record pages reach the core only through the fake gateway.
    CoreTransferRecordActions cardActions(gateway);
    AppCardCommands cards(cardActions, output.services->toasts());
    RecordPageContext recordPages({.caller = gateway}, cards.environment());

    screenshots::Stage stage(QSize(900, 700), *output.services);
    // Added before open() so the root view is created with the record pages in place.
    stage.services.insert(QStringLiteral("recordPages"),
                          QVariant::fromValue<QObject*>(&recordPages));
    if (!stage.open()) {
        return 1;
    }
    Router& router = stage.router;
    QQuickWindow& window = stage.window;

    // One picture: where to go, what the gateway answers, the window height for it and how long to
    // wait before the first grab.
    struct Shot {
        const char* name;
        const char* location;
        FakeRecordsGateway::Mode mode;
        int height;  // tall enough for every card
        int settleMs;
    };
    const Shot shots[] = {
        {"received", "/receive", FakeRecordsGateway::Mode::records, 2650, 2500},
        {"sent", "/send", FakeRecordsGateway::Mode::records, 2350, 2500},
        {"received-loading", "/receive", FakeRecordsGateway::Mode::slow, 900, 500},
        {"received-empty", "/receive", FakeRecordsGateway::Mode::empty, 700, 600},
        {"sent-empty", "/send", FakeRecordsGateway::Mode::empty, 700, 600},
        {"received-error", "/receive", FakeRecordsGateway::Mode::failure, 700, 600},
        {"sent-error", "/send", FakeRecordsGateway::Mode::failure, 700, 600},
    };
    int written = 0;
    for (const auto& [theme, themeName] : screenshots::kThemes) {
        stage.preference.setPreferenceIndex(theme);
        for (const Shot& shot : shots) {
            // The mode is set after leaving for /home and before the page is shown again, so any
            // pull the page makes on arrival sees the new mode.
            router.go(QStringLiteral("/home"));
            gateway.mode = shot.mode;
            // Each shot gets its own height; the full lists need 2650 or 2350 pixels to hold every
            // card.
            window.resize(900, shot.height);
            router.go(QString::fromLatin1(shot.location));
            waitFor(shot.settleMs);
            // Cards lay out and thumbnails load at their own pace on a busy machine: take the
            // picture once two grabs agree (the pulsing placeholders never do).
            QImage image = window.grabWindow();
            // Up to 20 more grabs 250 ms apart, at most 5 seconds; the last grab is saved even if
            // no two matched. The slow shot skips this and keeps its first grab.
            for (int i = 0; i < 20 && shot.mode != FakeRecordsGateway::Mode::slow; ++i) {
                waitFor(250);
                QImage next = window.grabWindow();
                const bool settled = next == image;
                image = std::move(next);
                if (settled) {
                    break;
                }
            }
            // Passing the window runs the text and accessibility checks on what it shows.
            output.save(image, QLatin1String(themeName) + u'-' + QLatin1String(shot.name), &window);
            ++written;
        }
    }
    router.go(QStringLiteral("/home"));
    waitFor(2600);  // the slow page's reply lands on a closed model
    stage.root.reset();
    // Seven shots in each of two themes: the run is complete only when 14 pictures were saved.
    return output.finish(written == int(std::size(shots)) * 2);
}
