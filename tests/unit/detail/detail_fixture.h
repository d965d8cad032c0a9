// The detail page's logic over the fake core: an item server that answers the core's item
// pages from a table, and helpers to make items and watch toasts.
#pragma once

#include <QAbstractItemModelTester>
#include <QHash>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroSignal>

#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_items.h"
#include "detail/transfer_detail_services.h"
#include "i18n/translator.h"
#include "support/task_runner.h"
#include "ui/toast/toast_sink.h"
#include "unit/bridge/bridge_fixture.h"

namespace detail_test {

using Item = core2app::TransferItemDetail;
using Category = core2app::TransferContentCategory;

// The name is the last segment of the path, and the file counts as completed, with a size of 1024
// unless the caller gives one.
inline Item fileItem(const QString& relativePath, const QString& localPath = {},
                     uint64_t size = 1024) {
    Item item;
    item.set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_FILE);
    item.set_name(relativePath.section(u'/', -1).toStdString());
    item.set_relativepath(relativePath.toStdString());
    item.set_localpath(localPath.toStdString());
    item.set_size(size);
    item.set_transfercompleted(true);
    return item;
}

// A folder carries the number of files inside it and no size.
inline Item folderItem(const QString& relativePath, uint64_t fileCount = 0) {
    Item item;
    item.set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
    item.set_name(relativePath.section(u'/', -1).toStdString());
    item.set_relativepath(relativePath.toStdString());
    item.set_directoryfilecount(fileCount);
    item.set_transfercompleted(true);
    return item;
}

// Built from fileItem before the node type changes, so a media item keeps the size, the local path
// and the completed flag.
inline Item mediaItem(const QString& relativePath, const QString& localPath = {},
                      core2app::TransferMediaType type = core2app::TRANSFER_MEDIA_TYPE_IMAGE) {
    Item item = fileItem(relativePath, localPath);
    item.set_nodetype(core2app_entity::TRANSFER_ITEM_NODE_TYPE_MEDIA);
    item.set_mediatype(type);
    return item;
}

// An item as the page holds it once the core sent it.
inline transfer_detail::Item pageItem(const Item& item) {
    // Converts through transfer_detail::itemFromCore, so a test can compare against the page's own
    // form of an item.
    return transfer_detail::itemFromCore(item);
}

// Answers PageTransferItems requests that reach the fake core from a table of items per
// (category, parent folder). Requests wait until served, so a test decides when and how.
class ItemServer {
public:
    // The slice that is about to be sent, which a twist may still rewrite.
    struct Page {
        QList<Item> items;
        uint32_t nextOffset = 0;
        bool hasMore = false;
    };
    // Rewrites a page before it is sent (repeats, a stuck cursor, ...).
    using Twist = std::function<void(const core2app::Request_PageTransferItems&, Page&)>;

    // answered_ and first_ start at the number of page requests the fake already holds, so those
    // requests count as answered and are left out of requestCount.
    explicit ItemServer(FakeCore& fake) : fake_(fake) {
        fake_.setDefaultReply(core2app::FFIResponse(), FakeCore::Mode::none);
        answered_ = static_cast<int>(pageRequests().size());
        first_ = answered_;
    }

    // The key joins the category and the parent path, and setting the same key again replaces the
    // earlier list.
    void setItems(Category category, const QString& parent, QList<Item> items) {
        table_[key(category, parent)] = std::move(items);
    }
    void setCounts(uint32_t media, uint32_t files, uint32_t folders) {
        media_ = media;
        files_ = files;
        folders_ = folders;
    }
    void setDirection(core2app::TransferDetailDirection direction,
                      core2app_entity::TransferStatus status) {
        direction_ = direction;
        status_ = status;
    }
    void setTwist(Twist twist) { twist_ = std::move(twist); }

    // Page requests seen so far, in order.
    std::vector<core2app::FFIRequest> pageRequests() {
        // The list is read again on every call, and answered_ indexes into it by position, so the
        // order of the requests matters.
        std::vector<core2app::FFIRequest> found;
        for (auto& request : fake_.requests()) {
            if (request.has_pagetransferitems()) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }
    // Those that came since this server was made.
    size_t requestCount() { return pageRequests().size() - static_cast<size_t>(first_); }
    // The number of page requests beyond those answered so far.
    int pending() { return static_cast<int>(pageRequests().size()) - answered_; }

    // Answers the oldest unanswered request: from the table, or with an error.
    void answerNext(bool fail = false) {
        // If no request is waiting, the ASSERT records a failure and returns from answerNext
        // without posting anything.
        auto requests = pageRequests();
        ASSERT_LT(answered_, static_cast<int>(requests.size())) << "no request is waiting";
        const auto& request = requests[static_cast<size_t>(answered_++)];
        if (fail) {
            // The error carries the request's id, so the client can match it to the call that is
            // waiting.
            ASSERT_TRUE(fake_.postReply(
                withId(errorReply(core2app::SYSTEM_ERROR, "down"), request.requestid())));
            return;
        }
        ASSERT_TRUE(fake_.postReply(replyFor(request)));
    }
    // Answers every waiting request, and those they lead to, until none is left.
    void serveAll(int limit = 1000) {
        for (int i = 0; i < limit; ++i) {
            task_runner::drainEvents();
            if (pending() == 0) {
                task_runner::drainEvents();
                if (pending() == 0) {
                    return;
                }
            }
            answerNext();
        }
        ADD_FAILURE() << "requests kept coming";
    }

    core2app::FFIResponse replyFor(const core2app::FFIRequest& request) const {
        const auto& ask = request.pagetransferitems();
        // An unknown category is served as DIRECTORY_CHILD, and the reply reports this resolved
        // category.
        const Category category = ask.category() == core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN
                                      ? core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD
                                      : ask.category();
        const QList<Item> all =
            table_.value(key(category, QString::fromStdString(ask.parentrelativepath())));
        Page page;
        const auto offset = static_cast<qsizetype>(ask.offset());
        // The slice starts at the offset and spans up to pagesize items. For example, 120 items
        // asked at offset 100 with a page size of 50 give 20 items, a nextOffset of 120 and a
        // hasMore of false. An offset past the end gives an empty page.
        page.items = all.mid(offset, ask.pagesize());
        page.nextOffset = static_cast<uint32_t>(offset + page.items.size());
        page.hasMore = page.nextOffset < all.size();
        // The twist runs after slicing, so it sees and rewrites the natural page.
        if (twist_) {
            twist_(ask, page);
        }
        core2app::FFIResponse response = replyTo(request.requestid());
        auto* reply = response.mutable_pagetransferitems();
        reply->set_transferid(ask.transferid());
        for (const auto& item : page.items) {
            *reply->add_items() = item;
        }
        reply->set_nextoffset(page.nextOffset);
        reply->set_hasmore(page.hasMore);
        // Every page carries the same counts, direction and status, whatever its category or
        // folder.
        reply->set_mediacount(media_);
        reply->set_filecount(files_);
        reply->set_directorycount(folders_);
        reply->set_category(category);
        reply->set_direction(direction_);
        reply->set_transferstatus(status_);
        return response;
    }

private:
    // The category number and the parent path are joined by "|", and the empty parent stands for
    // the root.
    static QString key(Category category, const QString& parent) {
        return QString::number(category) + u'|' + parent;
    }
    static core2app::FFIResponse withId(core2app::FFIResponse response, const std::string& id) {
        response.set_requestid(id);
        return response;
    }

    FakeCore& fake_;
    QHash<QString, QList<Item>> table_;
    Twist twist_;
    // The position in pageRequests() of the next request to answer.
    int answered_ = 0;
    int first_ = 0;
    uint32_t media_ = 0;
    uint32_t files_ = 0;
    uint32_t folders_ = 0;
    core2app::TransferDetailDirection direction_ = core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE;
    core2app_entity::TransferStatus status_ = core2app_entity::TRANSFER_STATUS_COMPLETED;
};

// A thumbnail builder whose builds finish when the test says so.
class ManualThumbnails {
public:
    // Each build records its entry, its session and the job whose finished signal ends it.
    struct Build {
        PreviewEntry entry;
        QString sessionId;
        std::shared_ptr<DetailPreviewJob> done;
    };

    DetailPreviewScheduler::Builder builder() {
        // Each build registers a job and then suspends until that job's finished signal brings a
        // path. running counts the builds still suspended.
        return [this](PreviewEntry entry, QString sessionId) -> QCoro::Task<QString> {
            auto signal = std::make_shared<DetailPreviewJob>(transfer_detail::Item(), QString());
            builds.push_back({entry, sessionId, signal});
            ++running;
            const QString path = co_await qCoro(signal.get(), &DetailPreviewJob::finished);
            --running;
            co_return path;
        };
    }
    // builds.at() throws when the index has no build.
    void finish(size_t index, const QString& path) { builds.at(index).done->complete(path); }
    // Ends every build still running with no thumbnail.
    void finishAll() {
        for (const auto& build : builds) {
            build.done->complete(QString());
        }
    }

    std::vector<Build> builds;
    int running = 0;
};

// The controller over the fake core, with its models under the model tester; the fixture is the
// page's file actions and toasts.
class DetailTest : public FakeCoreTest, public DetailFileActions, public ToastSink {
protected:
    // The stack must start before the pages adapter takes its client, and the server is made last,
    // over the fake.
    void SetUp() override {
        FakeCoreTest::SetUp();
        stack = std::make_unique<BridgeStack>();
        ASSERT_TRUE(stack->start());
        pages = std::make_unique<CoreTransferItemPages>(stack->client);
        server = std::make_unique<ItemServer>(fake);
    }
    void TearDown() override {
        // Page reads and builds the test left open end now, while the controller is alive.
        for (int i = 0; server && server->pending() > 0 && i < 100; ++i) {
            server->answerNext(/*fail=*/true);
            task_runner::drainEvents();
        }
        thumbnails.finishAll();
        task_runner::drainEvents();
        // The testers are released before the controller because they watch its models, and the
        // pages adapter is released before the stack it uses.
        testers.clear();
        controller.reset();
        pages.reset();
        stack.reset();
        FakeCoreTest::TearDown();
    }

    // The fixture itself serves as the file actions and the toast sink, recording each call in its
    // lists.
    TransferDetailServices services() {
        return {.pages = *pages,
                .files = *this,
                .toasts = *this,
                .texts = *texts,
                .thumbnails = thumbnails.builder()};
    }

    QCoro::Task<void> openFile(QString path, QPointer<QObject>) override {
        opened.append(path);
        co_return;
    }
    QCoro::Task<DesktopFileRevealResult> reveal(QString path, bool) override {
        revealed.append(path);
        co_return revealResult;
    }
    void copyText(const QString& text) override { copied.append(text); }
    void toast(AppToastKind kind, const QString& message) override {
        toasts.append(toastKindName(kind) + u':' + message);
    }

    // A page for `transferId` opened at `category` (0: none in the location).
    TransferDetailController& open(int category = 0, qint64 transferId = 42,
                                   std::optional<TransferDetailServices> with = {}) {
        // The old testers are cleared before the old controller, so that no tester outlives the
        // model it checks. Fatal mode stops the test at the first breach of the model contract.
        testers.clear();
        controller.reset();
        controller = std::make_unique<TransferDetailController>(with ? *with : services());
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            controller->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            controller->mediaModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        // The transfer id and the initial category are set before start(), so the first request
        // already carries both.
        controller->setTransferId(transferId);
        controller->setInitialCategory(category);
        controller->start();
        task_runner::drainEvents();
        return *controller;
    }

    // The tree as "<depth><kind letter>:<name or folder>" lines.
    QStringList treeLines() const {
        // Each line gives the row's depth, then a letter chosen by the RowKind value, then the
        // item's name for item rows or the folder key for status rows.
        QStringList lines;
        const auto& rows = controller->treeModel()->rows();
        for (const auto& row : rows) {
            static const char* kinds = "IRXEL";  // item, reading, retry, empty, load more
            const QString what =
                row.kind == TransferDetailTreeModel::RowKind::item ? row.item.name : row.folderKey;
            lines.append(QString::number(row.depth) +
                         QChar::fromLatin1(kinds[static_cast<int>(row.kind)]) + u':' + what);
        }
        return lines;
    }

    std::unique_ptr<BridgeStack> stack;
    std::unique_ptr<CoreTransferItemPages> pages;
    const std::unique_ptr<TextCatalogue> texts = makeCatalogueTexts();
    std::unique_ptr<ItemServer> server;
    std::unique_ptr<TransferDetailController> controller;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    ManualThumbnails thumbnails;
    QStringList opened;
    QStringList revealed;
    QStringList toasts;
    QStringList copied;
    DesktopFileRevealResult revealResult = DesktopFileRevealResult::success;
};

}  // namespace detail_test
