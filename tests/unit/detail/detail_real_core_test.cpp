// The detail page over a real transfer core: two cores in two processes move a folder and two
// photos; the receiver's page lists the real tree and makes real thumbnails.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_items.h"
#include "detail/transfer_detail_services.h"
#include "i18n/translator.h"
#include "media/preview/preview_facade.h"
#include "support/task_runner.h"
#include "support/test_core_process.h"
#include "ui/toast/toast_sink.h"

using namespace Qt::StringLiterals;
using core2app::FFIRequest;
using core2app::FFIResponse;

namespace {

// Spins the event loop until the check returns true or 30 seconds pass, and reports which of the
// two happened.
bool poll(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 30'000);
}

// One transfer core in its own process, rooted in a temporary directory that holds its database,
// logs and downloads; construction returns once the core reports a listening port or the wait runs
// out, and peerId, deviceId and port then let the other core reach it.
class Core {
public:
    explicit Core(const std::string& name) {
        for (const char* dir : {"db", "logs", "downloads"}) {
            // All three directories are made before the core is started with them.
            QDir(root_.path()).mkpath(QString::fromLatin1(dir));
        }
        // The directories are passed in the order database, logs, downloads, along with the
        // display name.
        process_.init({path("db"), path("logs"), path("downloads")}, name);
        process_.startNetwork();
        // The listen port reads 0 until the network is up; peerId and port keep the values of the
        // last reply, so a timeout leaves port at 0, which the test asserts against.
        poll([&] {
            FFIRequest r;
            r.mutable_getlocalpeerinfo();
            const auto info = call(r).getlocalpeerinfo();
            peerId = info.peerid();
            port = static_cast<uint16_t>(info.listenport());
            return port != 0;
        });
        FFIRequest r;
        r.mutable_getlocaldeviceinfo();
        // The device id is read once, after the listening port is known.
        deviceId = call(r).getlocaldeviceinfo().deviceinfo().deviceid();
    }

    std::string path(const char* leaf) const {
        return QString(root_.path() + u'/' + QLatin1String(leaf)).toStdString();
    }
    QString downloads() const { return root_.path() + u"/downloads"_s; }

    FFIResponse call(const FFIRequest& request) {
        // A call that yields no response gives a default-built one, so callers read its fields
        // without checking for absence.
        return process_.call(request).value_or(FFIResponse{});
    }

    // Lists every device, with homeVisibleOnly off, until the given device reports connected;
    // false means the 30 second wait ran out.
    bool connectedTo(const std::string& otherDeviceId) {
        return poll([&] {
            FFIRequest r;
            r.mutable_getalldeviceinfos()->set_homevisibleonly(false);
            const FFIResponse reply = call(r);
            for (const auto& d : reply.getalldeviceinfos().deviceinfos()) {
                if (d.deviceid() == otherDeviceId &&
                    d.connectionstatus() == core2app_entity::CONNECTION_STATUS_CONNECTED) {
                    return true;
                }
            }
            return false;
        });
    }

    plimo::driver::CoreProcess& process() { return process_; }

    std::string peerId;
    std::string deviceId;
    uint16_t port = 0;

private:
    // Declared before the process, so by member order the process is destroyed first and the
    // directories it uses are removed after it.
    QTemporaryDir root_;
    plimo::test::TestCoreProcess process_;
};

// An ASSERT here returns from this helper only; the calling test goes on with the failure
// recorded.
void writeImage(const QString& path, QColor color) {
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// The sender connects over the loopback address and sends a folder and two photos, which the
// receiver accepts; once the receive record is completed, a detail page over the receiver's items
// is checked for its tree, its local files and its thumbnails.
TEST(DetailRealCore, TheReceiversPageListsTheRealTreeAndMakesRealThumbnails) {
    Core sender("Sender");
    Core receiver("Receiver");
    ASSERT_NE(receiver.port, 0);
    {
        FFIRequest r;
        auto* c = r.mutable_connectpeerbylan();
        c->set_remotepeerid(receiver.peerId);
        c->set_port(receiver.port);
        c->add_iplist("127.0.0.1");
        c->set_host("localhost");
        ASSERT_EQ(sender.call(r).metadata().errcode(), core2app::OK);
    }
    // Both sides must list each other as connected before the send is made.
    ASSERT_TRUE(sender.connectedTo(receiver.deviceId));
    ASSERT_TRUE(receiver.connectedTo(sender.deviceId));

    // Source tree: Trip/day1/notes.txt, Trip/readme.txt and Trip/beach.png in one folder, plus
    // photo1.png and photo2.png at the top.
    QTemporaryDir source;
    ASSERT_TRUE(QDir(source.path()).mkpath(u"Trip/day1"_s));
    writeText(source.path() + u"/Trip/day1/notes.txt"_s, "first day");
    writeText(source.path() + u"/Trip/readme.txt"_s, "trip");
    writeImage(source.path() + u"/Trip/beach.png"_s, Qt::blue);
    writeImage(source.path() + u"/photo1.png"_s, Qt::darkGreen);
    writeImage(source.path() + u"/photo2.png"_s, Qt::darkRed);

    FFIRequest send;
    auto* s = send.mutable_sendfile();
    // One directory item for Trip; the loop below adds one media item per photo, each with a
    // single primary image resource.
    auto* folder = s->add_waitsenditems();
    folder->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
    folder->mutable_directory()->set_absolutedirectorypath(
        QString(source.path() + u"/Trip"_s).toStdString());
    for (const char* name : {"photo1.png", "photo2.png"}) {
        auto* media = s->add_waitsenditems();
        media->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA);
        auto* bundle = media->mutable_media();
        bundle->set_mediakind(core2app_entity::TRANSFER_MEDIA_KIND_IMAGE);
        bundle->set_displayname(name);
        auto* resource = bundle->add_resources();
        resource->set_absolutefilepath(
            QString(source.path() + u'/' + QLatin1String(name)).toStdString());
        resource->set_role(core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE);
        resource->set_mimetype("image/png");
    }
    s->set_destdeviceid(receiver.deviceId);
    s->set_protocolversion(2);
    const FFIResponse sent = sender.call(send);
    ASSERT_EQ(sent.metadata().errcode(), core2app::OK) << sent.metadata().errinfo();
    const uint64_t transferId = sent.sendfile().transferid();
    // The accept waits for the receiver's new-record event carrying this transfer id.
    ASSERT_TRUE(receiver.process()
                    .awaitEvent([transferId](const core2app::Event& e) {
                        return e.has_newreceivedrecord() &&
                               e.newreceivedrecord().transferid() == transferId;
                    })
                    .has_value());
    FFIRequest accept;
    accept.mutable_acceptreceivefile()->set_transferid(transferId);
    ASSERT_EQ(receiver.call(accept).metadata().errcode(), core2app::OK);
    // Polls the receive record until its status is completed, so every file is on disk before the
    // page reads it.
    ASSERT_TRUE(poll([&] {
        FFIRequest r;
        r.mutable_getreceiverecord()->set_transferid(transferId);
        return receiver.call(r).getreceiverecord().receiverecord().status() ==
               core2app_entity::TRANSFER_STATUS_COMPLETED;
    }));

    // The page reads the receiver's item pages and builds thumbnails into a cache of its own.
    QTemporaryDir cache;
    // Thumbnails go into a cache directory of the test's own, so their paths can be checked
    // against it below.
    auto facade =
        std::make_shared<PreviewFacade>(PreviewThumbnailService::Options{cache.path(), {}});
    // The receiver's item pages; its files open nowhere and its texts are their keys.
    struct ReceiverPages : TransferItemPages, DetailFileActions, ToastSink, TextCatalogue {
        explicit ReceiverPages(Core& receiver) : receiver(receiver) {}
        // Forwards the page's request to the receiver core as it is and turns an error code other
        // than OK into a call failure carrying the core's error text.
        CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
            core2app::Request_PageTransferItems ask) override {
            FFIRequest r;
            *r.mutable_pagetransferitems() = ask;
            const FFIResponse reply = receiver.call(r);
            if (reply.metadata().errcode() != core2app::OK) {
                co_return CoreError(CoreErrorCode::callFailure,
                                    QString::fromStdString(reply.metadata().errinfo()));
            }
            co_return reply.pagetransferitems();
        }
        QCoro::Task<void> openFile(QString, QPointer<QObject>) override { co_return; }
        QCoro::Task<DesktopFileRevealResult> reveal(QString, bool) override {
            co_return DesktopFileRevealResult::success;
        }
        void copyText(const QString&) override {}
        void toast(AppToastKind, const QString&) override {}
        // Returns the key itself, so shown texts can be compared with keys.
        QString text(const QString& key, const QVariantMap&) const override { return key; }
        Core& receiver;
    } edges(receiver);
    // The one object serves pages, file actions, toasts and texts; thumbnails go straight to the
    // preview facade with the page's session id.
    const TransferDetailServices services{
        .pages = edges,
        .files = edges,
        .toasts = edges,
        .texts = edges,
        .thumbnails = [facade](PreviewEntry entry, QString session) -> QCoro::Task<QString> {
            co_return co_await facade->buildPreviewForLocalMedia(std::move(entry),
                                                                 std::move(session));
        }};
    TransferDetailController page(services);
    // The transfer id is set before start, which loads the root level; the wait ends when loading
    // stops.
    page.setTransferId(static_cast<qint64>(transferId));
    page.start();
    ASSERT_TRUE(task_runner::runUntil([&] { return !page.rootLoading(); }));
    // The root holds Trip as the one folder and photo1 and photo2 as the two media items; no
    // notice is shown.
    EXPECT_EQ(page.mediaCount(), 2);
    EXPECT_EQ(page.folderCount(), 1);
    EXPECT_EQ(page.noticeKind(), u""_s);

    // Gives "<depth> <name>" for each item row in tree order, leaving out rows of other kinds.
    auto lines = [&] {
        QStringList shown;
        for (const auto& row : page.treeModel()->rows()) {
            if (row.kind == TransferDetailTreeModel::RowKind::item) {
                shown.append(QString::number(row.depth) + u' ' + row.item.name);
            }
        }
        return shown;
    };
    const QStringList top = lines();
    // Only the top level is listed until a folder is opened: Trip, photo1.png and photo2.png.
    ASSERT_EQ(top.size(), 3) << top.join(u", "_s).toStdString();
    EXPECT_TRUE(top.contains(u"0 Trip"_s));
    // Trip is opened and its load awaited before day1 is toggled, because the day1 row exists only
    // once Trip's children are in.
    page.toggleFolder(u"Trip"_s);
    ASSERT_TRUE(task_runner::runUntil([&] { return !page.isFolderLoading(u"Trip"_s); }));
    page.toggleFolder(u"Trip/day1"_s);
    ASSERT_TRUE(task_runner::runUntil([&] { return !page.isFolderLoading(u"Trip/day1"_s); }));
    const QStringList tree = lines();
    for (const QString& expected :
         {u"1 day1"_s, u"2 notes.txt"_s, u"1 beach.png"_s, u"1 readme.txt"_s}) {
        EXPECT_TRUE(tree.contains(expected))
            << expected.toStdString() << " in " << tree.join(u", "_s).toStdString();
    }
    // Every file row below the top level must point into the receiver's downloads and exist there.
    for (const auto& row : page.treeModel()->rows()) {
        if (row.kind == TransferDetailTreeModel::RowKind::item && row.depth > 0 &&
            !row.item.folder) {
            const QString local = row.item.localPath;
            EXPECT_TRUE(local.startsWith(receiver.downloads())) << local.toStdString();
            EXPECT_TRUE(QFile::exists(local)) << local.toStdString();
        }
    }

    // The media category reloads the root; the wait ends when loading has stopped and exactly the
    // two photos are listed.
    page.selectCategory(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
    ASSERT_TRUE(
        task_runner::runUntil([&] { return !page.rootLoading() && page.rootItemCount() == 2; }));
    EXPECT_TRUE(page.showMediaGrid());
    auto* media = page.mediaModel();
    // Thumbnails are asked for both tiles; real decoding can take a while, hence the 30 second
    // wait.
    media->requestThumbnail(0);
    media->requestThumbnail(1);
    ASSERT_TRUE(task_runner::runUntil(
        [&] {
            return !media->index(0)
                        .data(TransferDetailMediaModel::ThumbnailRole)
                        .toString()
                        .isEmpty() &&
                   !media->index(1)
                        .data(TransferDetailMediaModel::ThumbnailRole)
                        .toString()
                        .isEmpty();
        },
        std::chrono::seconds(30)));
    for (int row = 0; row < 2; ++row) {
        const QString thumbnail =
            media->index(row).data(TransferDetailMediaModel::ThumbnailRole).toString();
        // Each thumbnail lies in the test's cache under a name starting with transfer_detail_ and
        // the transfer id, the same form as the page's session id.
        EXPECT_TRUE(thumbnail.startsWith(cache.path() + u"/transfer_detail_"_s +
                                         QString::number(transferId)))
            << thumbnail.toStdString();
        // The file must be a readable image, not just a path.
        QImageReader reader(thumbnail);
        EXPECT_TRUE(reader.canRead()) << thumbnail.toStdString();
    }
}
