/*
 * Checks how FFIEventStream delivers events posted by the fake core. Each fire-and-forget kind
 * reaches only its own signal, and request-reply events reach no signal and write no log.
 * Subscribers added with onNewReceivedRecord see only later events, in subscription order, and
 * init registers handlers once. The file also covers FFIEventManager running every handler even
 * when one throws, and KernelLogListener re-logging the core's log lines at a matching application
 * level. Delivery is asynchronous, so every post is followed by drainEvents before anything is
 * checked.
 */
#include <stdexcept>

#include "bridge_fixture.h"
#include "native/eventer/kernel_log_listener.h"

namespace {

using core2app::Event;

class FFIEventStreamTest : public FakeCoreTest {
protected:
    // The stack is started before each test, so events posted by the fake have a running stream to
    // reach.
    void SetUp() override {
        FakeCoreTest::SetUp();
        ASSERT_TRUE(stack.start());
    }

    BridgeStack stack;
    // Receiver for every connection a test makes; disconnecting by it cancels all of that test's
    // subscriptions at once.
    QObject context;
};

// One event kind: how to fill an Event with it, the signal it must fire, and whether the stream
// writes a debug line for it.
struct Kind {
    const char* name;
    std::function<void(Event&)> fill;
    void (FFIEventStream::*signal)(const Event&);
    bool writesDebugLine;
};

class EventKindTest : public FFIEventStreamTest, public ::testing::WithParamInterface<Kind> {};

// Built once as a static, so the instantiation and the connect loops walk the same eight entries.
const std::vector<Kind>& kinds() {
    using S = FFIEventStream;
    static const std::vector<Kind> all = {
        {"fafUnknownEvent", [](Event& e) { e.mutable_fafunknownevent(); }, &S::unknownEvent, false},
        {"connectedDeviceChanged", [](Event& e) { e.mutable_connecteddevicechanged(); },
         &S::connectedDeviceChanged, true},
        {"newReceivedRecord", [](Event& e) { e.mutable_newreceivedrecord()->set_transferid(1); },
         &S::newReceivedRecord, true},
        {"sentRecordChanged", [](Event& e) { e.mutable_sentrecordchanged()->set_transferid(2); },
         &S::sentRecordChanged, true},
        {"receivedRecordChanged",
         [](Event& e) { e.mutable_receivedrecordchanged()->set_transferid(3); },
         &S::receivedRecordChanged, true},
        {"deviceInfoChanged", [](Event& e) { e.mutable_deviceinfochanged()->set_deviceid("d"); },
         &S::deviceInfoChanged, true},
        {"clipboardTextReceived", [](Event& e) { e.mutable_clipboardtextreceived(); },
         &S::clipboardTextReceived, true},
        {"logMessage", [](Event& e) { e.mutable_logmessage()->set_message("m"); }, &S::logMessage,
         false},
    };
    return all;
}

TEST_P(EventKindTest, ReachesOnlyTheStreamOfItsKind) {
    // Counts per kind name; after one post, only the posted kind may appear, with a count of 1.
    std::map<std::string, int> received;
    for (const Kind& kind : kinds()) {
        QObject::connect(&stack.eventStream, kind.signal, &context,
                         [&received, name = kind.name](const Event&) { ++received[name]; });
    }
    Event event;
    GetParam().fill(event);
    // Start-up log lines are cleared, so the debug count below covers only this event.
    stack.log.clear();
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();

    // The whole map is compared, so any other signal firing for the same event fails the test.
    EXPECT_EQ(received, (std::map<std::string, int>{{GetParam().name, 1}}));
    const auto debug = stack.log.startingWith(QStringLiteral("🎁FFIEventStream on"));
    // The unknown and log-message kinds are delivered without the debug line; every other kind
    // writes exactly one, at debug level.
    EXPECT_EQ(debug.size(), GetParam().writesDebugLine ? 1u : 0u);
    if (!debug.empty()) {
        EXPECT_EQ(debug[0].level, LogLevel::debug);
    }
}

INSTANTIATE_TEST_SUITE_P(All, EventKindTest, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FFIEventStreamTest, RequestReplyEventReachesNothingAndLogsNothing) {
    int received = 0;
    for (const Kind& kind : kinds()) {
        QObject::connect(&stack.eventStream, kind.signal, &context,
                         [&received](const Event&) { ++received; });
    }
    Event event;
    // A request-reply unknown event: the stream neither emits it to any signal nor logs it.
    event.mutable_rrunknownevent();
    stack.log.clear();
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(stack.log.appLog().empty());
}

TEST_F(FFIEventStreamTest, SubscribersSeeOnlyLaterEventsInSubscriptionOrder) {
    std::vector<std::pair<char, uint64_t>> seen;
    Event first;
    first.mutable_newreceivedrecord()->set_transferid(1);
    // This event is delivered before anyone subscribes, so transfer id 1 must never appear in
    // seen.
    ASSERT_TRUE(fake.postEvent(first));
    task_runner::drainEvents();

    stack.eventStream.onNewReceivedRecord(&context, [&](const Event& e) {
        seen.emplace_back('a', e.newreceivedrecord().transferid());
    });
    stack.eventStream.onNewReceivedRecord(&context, [&](const Event& e) {
        seen.emplace_back('b', e.newreceivedrecord().transferid());
    });
    Event second;
    second.mutable_newreceivedrecord()->set_transferid(2);
    ASSERT_TRUE(fake.postEvent(second));
    task_runner::drainEvents();
    // Both handlers see transfer 2, with a before b, matching the order they were added.
    EXPECT_EQ(seen, (std::vector<std::pair<char, uint64_t>>{{'a', 2}, {'b', 2}}));

    // A cancelled subscription sees nothing more.
    seen.clear();
    // Null signal and slot arguments disconnect every connection from the stream to context.
    QObject::disconnect(&stack.eventStream, nullptr, &context, nullptr);
    ASSERT_TRUE(fake.postEvent(second));
    task_runner::drainEvents();
    EXPECT_TRUE(seen.empty());
}

TEST_F(FFIEventStreamTest, InitRegistersEightHandlersOnceAndWarnsWhenRepeated) {
    // A fresh, unstarted stack lets the first init be observed, because the fixture's stack is
    // already initialized.
    BridgeStack fresh;
    fresh.eventStream.init();
    const auto registered = fresh.log.startingWith(QStringLiteral("已注册事件处理器: "));
    // One line per registered kind, eight in all, from fafUnknownEvent to clipboardTextReceived,
    // followed by a success line.
    ASSERT_EQ(registered.size(), 8u);
    EXPECT_EQ(registered[0].message,
              QStringLiteral("已注册事件处理器: Event_Fireforget.fafUnknownEvent"));
    EXPECT_EQ(registered[7].message,
              QStringLiteral("已注册事件处理器: Event_Fireforget.clipboardTextReceived"));
    EXPECT_EQ(fresh.log.appLog().back().message, QStringLiteral("FFIEventStream 初始化成功"));

    fresh.log.clear();
    // A second init still returns OK but writes only one warning.
    EXPECT_TRUE(fresh.eventStream.init().isOk());
    ASSERT_EQ(fresh.log.appLog().size(), 1u);
    EXPECT_EQ(fresh.log.appLog().front().level, LogLevel::warning);
    EXPECT_EQ(fresh.log.appLog().front().message, QStringLiteral("FFIEventStream 已经初始化"));
}

TEST(FFIEventManagerTest, AFailingHandlerIsLoggedAndTheNextOneStillRuns) {
    LogCapture log{QStringLiteral("plimo.app")};
    FFIEventManager manager;
    int ran = 0;
    // The thrown exception is caught and logged at error level with the event name and its what()
    // text, and the next handler still runs.
    manager.onSentRecordChanged([](const Event&) { throw std::runtime_error("boom"); });
    manager.onSentRecordChanged([&](const Event&) { ++ran; });
    Event event;
    event.mutable_sentrecordchanged();
    manager.handleEvent(event);
    EXPECT_EQ(ran, 1);
    const auto failures = log.startingWith(QStringLiteral("事件处理器执行失败: "));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, LogLevel::error);
    EXPECT_EQ(failures[0].message,
              QStringLiteral("事件处理器执行失败: Event_Fireforget.sentRecordChanged, boom"));

    log.clear();
    Event unhandled;
    unhandled.mutable_deviceinfochanged();
    // An event with no handlers gives a single debug line and nothing else.
    manager.handleEvent(unhandled);
    ASSERT_EQ(log.appLog().size(), 1u);
    EXPECT_EQ(log.appLog().front().level, LogLevel::debug);
}

// One core log line: its core level and caller, the application level it must be re-logged at, and
// the exact text expected.
struct CoreLine {
    const char* name;
    core2app::LogLevel level;
    const char* caller;
    LogLevel appLevel;
    const char* text;
};

class KernelLogListenerTest : public FFIEventStreamTest,
                              public ::testing::WithParamInterface<CoreLine> {};

TEST_P(KernelLogListenerTest, RelogsTheCoreLineAtTheMatchingLevel) {
    LogCapture appLog{QStringLiteral("plimo.app")};
    // The listener subscribes to the log-message events of the fixture's started stack.
    KernelLogListener listener(stack.eventStream);
    listener.init();
    // A second init must still give one re-logged line, which the size check below confirms.
    listener.init();  // subscribes once

    Event event;
    auto* line = event.mutable_logmessage();
    line->set_level(GetParam().level);
    line->set_caller(GetParam().caller);
    line->set_message("x");
    line->set_timestamp(123);
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();

    // The event stream's own trace of the event is not the core's line.
    const auto relogged = appLog.startingWith(QStringLiteral("[🌔Kernel"));
    ASSERT_EQ(relogged.size(), 1u);
    EXPECT_EQ(relogged.front().level, GetParam().appLevel);
    EXPECT_EQ(relogged.front().message, QString::fromUtf8(GetParam().text));
}

// The caller appears after the prefix only when non-empty, then comes the level name and the
// message. For example, WARN from net becomes "...Kernel net] WARN: x" at warning. Unknown or
// out-of-range levels are written as UNKNOWN at info.
INSTANTIATE_TEST_SUITE_P(Levels, KernelLogListenerTest,
                         ::testing::Values(CoreLine{"warn", core2app::LOG_LEVEL_WARN, "net",
                                                    LogLevel::warning, "[🌔Kernel net] WARN: x"},
                                           CoreLine{"error", core2app::LOG_LEVEL_ERROR, "db",
                                                    LogLevel::error, "[🌔Kernel db] ERROR: x"},
                                           CoreLine{"info", core2app::LOG_LEVEL_INFO, "",
                                                    LogLevel::info, "[🌔Kernel] INFO: x"},
                                           CoreLine{"debugIsDropped", core2app::LOG_LEVEL_DEBUG, "",
                                                    LogLevel::debug, "[🌔Kernel] DEBUG: x"},
                                           CoreLine{"unknown", core2app::LOG_LEVEL_UNKNOWN, "",
                                                    LogLevel::info, "[🌔Kernel] UNKNOWN: x"},
                                           CoreLine{"outOfRange",
                                                    static_cast<core2app::LogLevel>(9), "c",
                                                    LogLevel::info, "[🌔Kernel c] UNKNOWN: x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line posted before the listener's init is not replayed when the listener subscribes later.
TEST_F(FFIEventStreamTest, KernelLinesPostedBeforeInitAreNotForwarded) {
    LogCapture appLog{QStringLiteral("plimo.app")};
    KernelLogListener listener(stack.eventStream);
    Event event;
    event.mutable_logmessage()->set_message("early");
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();
    listener.init();
    EXPECT_TRUE(appLog.startingWith(QStringLiteral("[🌔Kernel")).empty());
}

}  // namespace
