/*
 * Tests ClipboardReceiveLayerController by posting clipboard-text events through the fake core and
 * watching what the layer shows, what it copies, which toasts it raises and which telemetry it
 * records. The fixture itself stands in for both the clipboard and the toast sink, collecting
 * copied texts and toast messages in lists. The layer is built after the bridge starts and
 * destroyed before it stops.
 */
#include <QSignalSpy>

#include <type_traits>
#include <vector>

#include "send/clipboard/clipboard_receive_layer_controller.h"
#include "send_fixture.h"
#include "ui/toast/toast_sink.h"

namespace {

// The device id is the sender name with an id- prefix, so an empty sender name still gives a
// non-empty id.
core2app::Event clipboardEvent(const std::string& sender, const std::string& text, int64_t at) {
    core2app::Event event;
    auto* payload = event.mutable_clipboardtextreceived();
    payload->set_sourcedeviceid("id-" + sender);
    payload->set_sourcedevicename(sender);
    payload->set_text(text);
    payload->set_timestampms(at);
    return event;
}

// The fixture is the clipboard and the toasts.
class ClipboardLayerTest : public SendFakeCoreTest,
                           public ClipboardReceiveLayerController::Clipboard,
                           public ToastSink {
protected:
    void SetUp() override {
        SendFakeCoreTest::SetUp();
        layer =
            std::make_unique<ClipboardReceiveLayerController>(stack->events, sink, *this, *this);
    }
    void setText(const QString& text) override { copied << text; }
    // Every toast this layer raises in these tests must be a success; any other kind fails the
    // running test.
    void toast(AppToastKind kind, const QString& message) override {
        EXPECT_EQ(kind, AppToastKind::success);
        toasts << message;
    }
    void TearDown() override {
        // The layer is dropped first so it goes before the stack->events it was built from.
        layer.reset();
        SendFakeCoreTest::TearDown();
    }
    void receive(const core2app::Event& event) {
        ASSERT_TRUE(fake.postEvent(event));
        // Posting alone is not enough: draining the event loop delivers the event to the layer
        // before the test checks it.
        task_runner::drainEvents();
    }
    // Counts the clipboard_action telemetry events whose act field equals the given name.
    size_t actions(const char* act) const {
        size_t count = 0;
        for (const auto& event : sink.named("clipboard_action")) {
            count += event.fields["act"] == act ? 1 : 0;
        }
        return count;
    }

    RecordingSink sink;
    QStringList copied;
    QStringList toasts;
    std::unique_ptr<ClipboardReceiveLayerController> layer;
};

// The clipboard and the toasts are references handed in when the layer is made: neither can be
// left out.
static_assert(
    !std::is_constructible_v<ClipboardReceiveLayerController, CoreEvents&, RumEventSink&>);

TEST_F(ClipboardLayerTest, ANewerTextReplacesTheShownOneWithoutAnActionForIt) {
    receive(clipboardEvent("Phone", "first", 1));
    receive(clipboardEvent("Laptop", "sëcond", 2));
    EXPECT_TRUE(layer->isShown());
    EXPECT_EQ(layer->senderName(), "Laptop");
    EXPECT_EQ(layer->text(), "sëcond");
    EXPECT_EQ(layer->timestampMs(), 2.0);
    const auto syncs = sink.named("clipboard_sync");
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[1].fields["side"], "recv");
    // sëcond counts as 6 because ë is one character, although it takes two bytes in UTF-8.
    EXPECT_EQ(syncs[1].fields["chars"], 6);
    EXPECT_TRUE(sink.named("clipboard_action").empty());

    // Events of other kinds are not clipboard texts.
    core2app::Event other;
    other.mutable_deviceinfochanged();
    receive(other);
    EXPECT_EQ(layer->text(), "sëcond");
}

TEST_F(ClipboardLayerTest, DismissAndCopyReportOnceEach) {
    receive(clipboardEvent("Phone", "hello", 1));
    layer->dismiss();
    layer->dismiss();  // nothing shown any more
    EXPECT_FALSE(layer->isShown());
    EXPECT_EQ(actions("dismiss"), 1u);

    // An empty sender name is kept as empty rather than replaced.
    receive(clipboardEvent("", "copy me", 2));
    EXPECT_EQ(layer->senderName(), "");
    layer->copyAndDismiss();
    EXPECT_EQ(copied, QStringList{"copy me"});
    EXPECT_EQ(actions("copy"), 1u);
    // copyAndDismiss records a copy action but no second dismiss, so the dismiss count stays at
    // one.
    EXPECT_EQ(actions("dismiss"), 1u);
    EXPECT_EQ(toasts, QStringList{"Copied to clipboard"});
    EXPECT_FALSE(layer->isShown());
}

TEST_F(ClipboardLayerTest, AGoneLayerIgnoresLaterTexts) {
    layer.reset();
    // With the layer gone, an event posted afterwards must produce no clipboard_sync at all.
    receive(clipboardEvent("Phone", "late", 3));
    EXPECT_TRUE(sink.named("clipboard_sync").empty());
}

}  // namespace
