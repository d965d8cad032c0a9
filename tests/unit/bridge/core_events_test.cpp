/*
 * Tests how CoreEvents routes events posted by the fake core to one Qt signal per event kind, what
 * it logs, and how CoreLogForwarder relogs the core's log lines into the app log. SetUp starts a
 * BridgeStack, which supplies the events object and a log capture. Tests connect handlers with
 * `context` as the receiver, post an Event through the fake, and drain the event loop before
 * checking. CoreEvents and CoreLogForwarder each forward only after their start or init call, so
 * tests control what happens before that point.
 */
#include <stdexcept>

#include "bridge/core_log_forwarder.h"
#include "bridge_fixture.h"

namespace {

using core2app::Event;

class CoreEventsTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        // ASSERT_TRUE in SetUp stops the test if the stack fails to start.
        ASSERT_TRUE(stack.start());
    }

    BridgeStack stack;
    // The receiver for every test connection, so all of them can be removed with one disconnect.
    QObject context;
};

// Connects `seen` to one signal of the events.
using Subscribe =
    std::function<QMetaObject::Connection(CoreEvents&, QObject*, std::function<void()> seen)>;

// Wraps a typed signal in a Subscribe that ignores the payload. This lets one table hold signals
// with different payload types.
template <class Payload>
Subscribe subscriber(void (CoreEvents::*signal)(const Payload&)) {
    return [signal](CoreEvents& events, QObject* context, std::function<void()> seen) {
        return QObject::connect(&events, signal, context, [seen](const Payload&) { seen(); });
    };
}

// One event kind: how to fill an Event of that kind, how to subscribe to its signal, and whether
// delivery writes a debug trace line.
struct Kind {
    const char* name;
    std::function<void(Event&)> fill;
    Subscribe subscribe;
    bool writesDebugLine;
};

class EventKindTest : public CoreEventsTest, public ::testing::WithParamInterface<Kind> {};

// Built once in a function-local static, so ValuesIn and the tests share the same eight kinds.
const std::vector<Kind>& kinds() {
    using S = CoreEvents;
    static const std::vector<Kind> all = {
        {"fafUnknownEvent", [](Event& e) { e.mutable_fafunknownevent(); },
         subscriber(&S::unknownEvent), false},
        {"connectedDeviceChanged", [](Event& e) { e.mutable_connecteddevicechanged(); },
         subscriber(&S::connectedDeviceChanged), true},
        {"newReceivedRecord", [](Event& e) { e.mutable_newreceivedrecord()->set_transferid(1); },
         subscriber(&S::newReceivedRecord), true},
        {"sentRecordChanged", [](Event& e) { e.mutable_sentrecordchanged()->set_transferid(2); },
         subscriber(&S::sentRecordChanged), true},
        {"receivedRecordChanged",
         [](Event& e) { e.mutable_receivedrecordchanged()->set_transferid(3); },
         subscriber(&S::receivedRecordChanged), true},
        {"deviceInfoChanged", [](Event& e) { e.mutable_deviceinfochanged()->set_deviceid("d"); },
         subscriber(&S::deviceInfoChanged), true},
        {"clipboardTextReceived", [](Event& e) { e.mutable_clipboardtextreceived(); },
         subscriber(&S::clipboardTextReceived), true},
        {"logMessage", [](Event& e) { e.mutable_logmessage()->set_message("m"); },
         subscriber(&S::logMessage), false},
    };
    return all;
}

// All eight signals are subscribed, so the map shows both that this kind fired once and that no
// other kind fired.
TEST_P(EventKindTest, ReachesOnlyTheStreamOfItsKind) {
    std::map<std::string, int> received;
    for (const Kind& kind : kinds()) {
        kind.subscribe(stack.events, &context, [&received, name = kind.name] { ++received[name]; });
    }
    Event event;
    GetParam().fill(event);
    // The log is cleared before posting, so only lines from this delivery are counted.
    stack.log.clear();
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();

    EXPECT_EQ(received, (std::map<std::string, int>{{GetParam().name, 1}}));
    const auto debug = stack.log.startingWith(QStringLiteral("🎁FFIEventStream on"));
    EXPECT_EQ(debug.size(), GetParam().writesDebugLine ? 1u : 0u);
    if (!debug.empty()) {
        EXPECT_EQ(debug[0].level, LogLevel::debug);
    }
}

INSTANTIATE_TEST_SUITE_P(All, EventKindTest, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// A request/reply event kind fires none of the eight signals and writes nothing to the app log.
TEST_F(CoreEventsTest, RequestReplyEventReachesNothingAndLogsNothing) {
    int received = 0;
    for (const Kind& kind : kinds()) {
        kind.subscribe(stack.events, &context, [&received] { ++received; });
    }
    Event event;
    event.mutable_rrunknownevent();
    stack.log.clear();
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(stack.log.appLog().empty());
}

// Handlers run in the order they were connected. A handler connected after an event was delivered
// does not see that event.
TEST_F(CoreEventsTest, SubscribersSeeOnlyLaterEventsInSubscriptionOrder) {
    std::vector<std::pair<char, uint64_t>> seen;
    Event first;
    first.mutable_newreceivedrecord()->set_transferid(1);
    ASSERT_TRUE(fake.postEvent(first));
    task_runner::drainEvents();

    QObject::connect(&stack.events, &CoreEvents::newReceivedRecord, &context,
                     [&](const core2app::Event_FAF_NewReceivedRecord& record) {
                         seen.emplace_back('a', record.transferid());
                     });
    QObject::connect(&stack.events, &CoreEvents::newReceivedRecord, &context,
                     [&](const core2app::Event_FAF_NewReceivedRecord& record) {
                         seen.emplace_back('b', record.transferid());
                     });
    Event second;
    second.mutable_newreceivedrecord()->set_transferid(2);
    ASSERT_TRUE(fake.postEvent(second));
    task_runner::drainEvents();
    EXPECT_EQ(seen, (std::vector<std::pair<char, uint64_t>>{{'a', 2}, {'b', 2}}));

    // A cancelled subscription sees nothing more.
    seen.clear();
    // Removes every connection from the events to `context` at once.
    QObject::disconnect(&stack.events, nullptr, &context, nullptr);
    ASSERT_TRUE(fake.postEvent(second));
    task_runner::drainEvents();
    EXPECT_TRUE(seen.empty());
}

// Each start on a fresh stack logs one registration line per kind, eight in all, and the success
// line comes last. A second start logs only a single warning.
TEST_F(CoreEventsTest, InitRegistersEightHandlersOnceAndWarnsWhenRepeated) {
    BridgeStack fresh;
    fresh.events.start();
    const auto registered = fresh.log.startingWith(QStringLiteral("已注册事件处理器: "));
    ASSERT_EQ(registered.size(), 8u);
    EXPECT_EQ(registered[0].message,
              QStringLiteral("已注册事件处理器: Event_Fireforget.fafUnknownEvent"));
    EXPECT_EQ(registered[7].message,
              QStringLiteral("已注册事件处理器: Event_Fireforget.clipboardTextReceived"));
    EXPECT_EQ(fresh.log.appLog().back().message, QStringLiteral("FFIEventStream 初始化成功"));

    fresh.log.clear();
    fresh.events.start();
    ASSERT_EQ(fresh.log.appLog().size(), 1u);
    EXPECT_EQ(fresh.log.appLog().front().level, LogLevel::warning);
    EXPECT_EQ(fresh.log.appLog().front().message, QStringLiteral("FFIEventStream 已经初始化"));
}

// An exception thrown by one subscriber is logged at error level with the kind and the exception's
// text. The event for id 2 is still delivered.
TEST_F(CoreEventsTest, AFailingSubscriberIsLoggedAndLaterEventsStillArrive) {
    int ran = 0;
    QObject::connect(&stack.events, &CoreEvents::sentRecordChanged, &context,
                     [&](const core2app::Event_FAF_SentRecordChanged& change) {
                         if (change.transferid() == 1) {
                             throw std::runtime_error("boom");
                         }
                         ++ran;
                     });
    stack.log.clear();
    for (const uint64_t id : {1, 2}) {
        Event event;
        event.mutable_sentrecordchanged()->set_transferid(id);
        ASSERT_TRUE(fake.postEvent(event));
    }
    task_runner::drainEvents();
    EXPECT_EQ(ran, 1);
    const auto failures = stack.log.startingWith(QStringLiteral("事件处理器执行失败: "));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, LogLevel::error);
    EXPECT_EQ(failures[0].message,
              QStringLiteral("事件处理器执行失败: Event_Fireforget.sentRecordChanged, boom"));
}

// deliver forwards nothing until start() has been called. The same event reaches the handler once
// start has run.
TEST(CoreEventsBeforeStartTest, ForwardsNothingBeforeItStarted) {
    CoreEvents events;
    int received = 0;
    QObject::connect(&events, &CoreEvents::logMessage,
                     [&](const core2app::Event_FAF_LogMessage&) { ++received; });
    Event event;
    event.mutable_logmessage()->set_message("early");
    events.deliver(event);
    EXPECT_EQ(received, 0);
    events.start();
    events.deliver(event);
    EXPECT_EQ(received, 1);
}

// One core log level, its caller, the app log level it should map to, and the exact relogged text.
struct CoreLine {
    const char* name;
    core2app::LogLevel level;
    const char* caller;
    LogLevel appLevel;
    const char* text;
};

class CoreLogForwarderTest : public CoreEventsTest,
                             public ::testing::WithParamInterface<CoreLine> {};

// The relogged text is "[🌔Kernel", then the caller if it is non-empty, then the level name and the
// message. A level outside the enum is written as UNKNOWN at info level.
TEST_P(CoreLogForwarderTest, RelogsTheCoreLineAtTheMatchingLevel) {
    LogCapture appLog{QStringLiteral("plimo.app")};
    CoreLogForwarder listener(stack.events);
    listener.init();
    // A second init does not add a second subscription, so exactly one line is relogged.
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

INSTANTIATE_TEST_SUITE_P(Levels, CoreLogForwarderTest,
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

// A line posted before init is not relogged, even after init runs.
TEST_F(CoreEventsTest, KernelLinesPostedBeforeInitAreNotForwarded) {
    LogCapture appLog{QStringLiteral("plimo.app")};
    CoreLogForwarder listener(stack.events);
    Event event;
    event.mutable_logmessage()->set_message("early");
    ASSERT_TRUE(fake.postEvent(event));
    task_runner::drainEvents();
    listener.init();
    EXPECT_TRUE(appLog.startingWith(QStringLiteral("[🌔Kernel")).empty());
}

}  // namespace
