// A sender's cancel that the receiver does not answer within the cancel
// limit stands on the sender until the receiver's end comes: the two records
// end the same, decided by what the receiver has on disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core_process.h"

namespace plimo {
namespace {

using core2app::FFIRequest;
using core2app_entity::ReceiveRecord;
using core2app_entity::SendRecord;
using test::Core;
using test::transferCommand;
namespace entity = core2app_entity;
namespace fs = std::filesystem;

// More than can be in flight past the held proxy.
constexpr size_t kSize = 24u << 20;

// The cores start with a short cancel limit.
struct ShortCancelLimit {
    ShortCancelLimit() { ::setenv("PLIMO_TEST_CORE_CANCEL_TIMEOUT_MS", "300", 1); }
};

class CancelLimit : public ShortCancelLimit, public test::CoresThroughProxy {
protected:
    void SetUp() override {
        ::unsetenv("PLIMO_TEST_CORE_CANCEL_TIMEOUT_MS");
        test::CoresThroughProxy::SetUp();
    }

    // big.bin offered and accepted, the sender's traffic held after 3 MiB.
    uint64_t startHeld() {
        net::test::writeFile(home.path() / "big.bin", content);
        FFIRequest r;
        auto* item = r.mutable_sendfile()->add_waitsenditems();
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_FILE);
        item->mutable_file()->set_absolutefilepath((home.path() / "big.bin").string());
        r.mutable_sendfile()->set_destdeviceid(b.deviceId);
        const uint64_t id = a.ok(r).sendfile().transferid();
        EXPECT_TRUE(b.waitOffer(id));
        proxy->holdUpstreamAfter(3u << 20);
        b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
        proxy->waitUpstreamHeld();
        return id;
    }

    const std::string content = net::test::patternBytes(kSize, 41);
};

// The receiver completed while its answers were held back; the sender's
// cancel then stood past its limit. The late COMPLETE is the end of both.
TEST_F(CancelLimit, ReceiverThatCompletedFirstEndsBothCompleted) {
    const uint64_t id = startHeld();
    proxy->holdDownstreamAfter(0);
    proxy->releaseUpstream();
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
    const auto stood = a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(stood.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);
    proxy->releaseDownstream();
    const auto sent = a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_FALSE(sent.has_cancelledcontext());
    EXPECT_EQ(b.receiveRecord(id).status(), entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_TRUE(net::test::readFile(b.downloads() / "big.bin") == content);
}

// The cancel reached the receiver before the rest of the data: both cancelled.
TEST_F(CancelLimit, CancelThatReachedTheReceiverFirstEndsBothCancelled) {
    const uint64_t id = startHeld();
    a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    proxy->release();
    const auto received = b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(received.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);
    EXPECT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    EXPECT_FALSE(fs::exists(b.downloads() / "big.bin"));
    // The receiver's answer came and changed nothing.
    const auto sent = a.sendRecord(id);
    EXPECT_EQ(sent.status(), entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(sent.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);
}

// The receiving core holds the rename of its verified file until the test
// lets it go (the first writer that reaches it waits); it marks the points
// it reaches.
struct HeldNaming {
    HeldNaming() {
        fs::create_directories(base / "marks");
        ::setenv("PLIMO_TEST_CORE_CANCEL_TIMEOUT_MS", "300", 1);
        ::setenv("PLIMO_TEST_CORE_HOLD_AT", "renaming", 1);
        ::setenv("PLIMO_TEST_CORE_HOLD_UNTIL", (base / "go").c_str(), 1);
        ::setenv("PLIMO_TEST_CORE_SIGNAL_DIR", (base / "marks").c_str(), 1);
    }
    bool marked(const char* point) const { return fs::exists(base / "marks" / point); }
    void go() const { net::test::writeFile(base / "go", "!"); }

    net::test::TempDir dir;
    const fs::path base = dir.path();
};

class StalledReceiver : public HeldNaming, public test::CoresThroughProxy {
protected:
    void SetUp() override {
        for (const char* name : {"PLIMO_TEST_CORE_CANCEL_TIMEOUT_MS", "PLIMO_TEST_CORE_HOLD_AT",
                                 "PLIMO_TEST_CORE_HOLD_UNTIL", "PLIMO_TEST_CORE_SIGNAL_DIR"}) {
            ::unsetenv(name);
        }
        test::CoresThroughProxy::SetUp();
    }
    void TearDown() override { go(); }
};

// Every byte is verified on the receiver, which stalls naming the file past
// the sender's cancel limit: the sender's cancel stands until the receiver,
// going on, completes; then both records read completed.
TEST_F(StalledReceiver, StallPastTheCancelLimitThenCompletedEndsBothCompleted) {
    const std::string content = net::test::patternBytes(3u << 20, 43);
    net::test::writeFile(home.path() / "late.bin", content);
    FFIRequest r;
    auto* item = r.mutable_sendfile()->add_waitsenditems();
    item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_FILE);
    item->mutable_file()->set_absolutefilepath((home.path() / "late.bin").string());
    r.mutable_sendfile()->set_destdeviceid(b.deviceId);
    const uint64_t id = a.ok(r).sendfile().transferid();
    ASSERT_TRUE(b.waitOffer(id));
    b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
    ASSERT_TRUE(Core::poll([&] { return marked("renaming"); }));

    a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
    // The cancel reached the receiver, whose end waits for the held name.
    ASSERT_TRUE(Core::poll([&] { return marked("ending"); }));
    const auto stood = a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(stood.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);
    EXPECT_NE(b.receiveRecord(id).status(), entity::TRANSFER_STATUS_CANCELLED);

    go();
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_TRUE(net::test::readFile(b.downloads() / "late.bin") == content);
}

}  // namespace
}  // namespace plimo
