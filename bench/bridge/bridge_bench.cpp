// Cost of one core call through the bridge, against a fake core that answers
// at once, beside a baseline that only builds, serialises and parses the same
// messages (no ports, no event loop).

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core_client.h"
#include "bridge/core_events.h"
#include "common/logger/message_handler.h"
#include "common/text/random_uuid.h"
#include "support/fake_core_driver.h"

namespace {

using Steady = std::chrono::steady_clock;
// Warm-up calls run before any sample is kept, so the first allocations and caches do not count.
// In measureBaseline they still fall inside the timed span; in measureCalls they do not.
constexpr int kWarmUp = 2000;
constexpr int kCalls = 50000;

struct Stats {
    double perSecond;
    double meanUs;
    double p50Us;
    double p99Us;
};

// Sorts its own copy of the samples and picks each percentile at index q*(n-1), rounded down. For
// 50,000 samples, p50 is index 24,999 and p99 is index 49,499. The mean comes from the wall-clock
// total, not from the samples, so time spent between timed calls counts too.
Stats summarize(std::vector<double> samplesUs, double totalSeconds) {
    std::sort(samplesUs.begin(), samplesUs.end());
    const auto at = [&](double q) {
        return samplesUs[static_cast<std::size_t>(q * (samplesUs.size() - 1))];
    };
    return Stats{samplesUs.size() / totalSeconds, totalSeconds * 1e6 / samplesUs.size(), at(0.50),
                 at(0.99)};
}

void print(const char* name, const Stats& stats) {
    std::printf("%-34s %12.0f calls/s   mean %8.2f us   p50 %8.2f us   p99 %8.2f us\n", name,
                stats.perSecond, stats.meanUs, stats.p50Us, stats.p99Us);
}

// mutable_metadata() marks the empty metadata as present, so it is serialised. The same reply
// serves as the fake core's default answer and as the baseline's parsed message.
core2app::FFIResponse appSettingReply() {
    core2app::FFIResponse reply;
    reply.mutable_metadata();
    reply.mutable_getappsetting()->mutable_appsetting()->set_downloadpath("Downloads/received");
    return reply;
}

// Builds the request, serialises it, parses the reply the core would post, takes the member.
Stats measureBaseline() {
    core2app::FFIResponse reply = appSettingReply();
    std::vector<double> samples;
    samples.reserve(kCalls);
    // The byte counts add up in sink, and sink is read at the end, so the compiler cannot drop the
    // serialising and parsing as unused work.
    std::size_t sink = 0;
    const auto begin = Steady::now();
    for (int i = 0; i < kWarmUp + kCalls; ++i) {
        const auto start = Steady::now();
        core2app::FFIRequest request;
        request.set_requestid(randomUuid().toStdString());
        request.mutable_metadata();
        request.mutable_getappsetting();
        const std::string out = request.SerializeAsString();
        // The reply takes the request's id, as a core's answer would, before it is serialised.
        reply.set_requestid(request.requestid());
        const std::string in = reply.SerializeAsString();
        core2app::FFIResponse parsed;
        parsed.ParseFromString(in);
        core2app::Response_GetAppSetting member = std::move(*parsed.mutable_getappsetting());
        sink += out.size() + member.appsetting().downloadpath().size();
        if (i >= kWarmUp) {
            samples.push_back(
                std::chrono::duration<double, std::micro>(Steady::now() - start).count());
        }
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - begin).count();
    // This prints only when no bytes were counted, which keeps sink in use.
    if (sink == 0) {
        std::puts("");
    }
    // The total includes the warm-up iterations, so it is scaled down to the share of measured
    // calls. For example, 1.04 s over 52,000 iterations gives 1.0 s for the 50,000 measured ones.
    // This assumes warm-up iterations cost the same as the rest.
    return summarize(std::move(samples), seconds * kCalls / (kWarmUp + kCalls));
}

// Awaits oneCall kWarmUp times without timing, then starts the clock and times each of kCalls
// awaited calls. A failed call is reported, but its sample is kept.
QCoro::Task<Stats> measureCalls(std::function<QCoro::Task<bool>()> oneCall) {
    std::vector<double> samples;
    samples.reserve(kCalls);
    for (int i = 0; i < kWarmUp; ++i) {
        co_await oneCall();
    }
    const auto begin = Steady::now();
    for (int i = 0; i < kCalls; ++i) {
        const auto start = Steady::now();
        const bool ok = co_await oneCall();
        samples.push_back(std::chrono::duration<double, std::micro>(Steady::now() - start).count());
        if (!ok) {
            std::fprintf(stderr, "a call failed\n");
        }
    }
    co_return summarize(std::move(samples),
                        std::chrono::duration<double>(Steady::now() - begin).count());
}

// The floor under every call: one message posted to this thread and handled on
// the next turn of the event loop, resuming a waiting coroutine. No other work.
class LoopTurn : public QObject {
public:
    // The awaiter is never ready. On suspend it stores the handle and posts a User event to the
    // LoopTurn, and event() resumes the coroutine when the loop delivers it. Only one waiter can
    // be pending, because waiter_ holds a single handle.
    struct Awaiter {
        LoopTurn* turn;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) {
            turn->waiter_ = waiter;
            QCoreApplication::postEvent(turn, new QEvent(QEvent::User));
        }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            // waiter_ is cleared before the resume, so the resumed coroutine can call next() again
            // and store its new handle without it being lost.
            std::exchange(waiter_, {}).resume();
            return true;
        }
        return QObject::event(event);
    }

private:
    std::coroutine_handle<> waiter_;
};

// Holds the handler that qInstallMessageHandler replaced in run, so dropAppLogLines can pass other
// lines on to it.
QtMessageHandler applicationHandler = nullptr;

// The application log's lines are formatted and handed to the message handler as in the
// application; the file write happens off the UI thread there, so it is left out here.
void dropAppLogLines(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The category is compared by its text. Lines with no category go on to the application's
    // handler.
    if (context.category != nullptr && QByteArrayView(context.category) == "plimo.app") {
        return;
    }
    applicationHandler(type, context, message);
}

QCoro::Task<> run() {
    FakeCore fake;
    fake.reset();
    fake.setKeepRequests(false);
    fake.setDefaultReply(appSettingReply(), FakeCore::Mode::atOnce);

    installMessageHandler();
    applicationHandler = qInstallMessageHandler(&dropAppLogLines);
    CoreEvents events;
    CoreClient client(FakeCore::libraryPath(), events,
                      CoreStartEnvironment::fixed(
                          QStringLiteral("bench-docs"), QStringLiteral("bench"),
                          QStringLiteral("bench-docs/downloads"), core2app_entity::PLATFORM_LINUX));
    CoreClient& caller = client;
    // If the fake core does not start, nothing is measured and nothing is printed. main still
    // exits with status 0 when run ends.
    const CoreStart started = co_await client.start();
    if (!started) {
        std::fprintf(stderr, "the fake core did not start\n");
        co_return;
    }

    // The baseline runs straight through on this thread, with no turn of the event loop between
    // its steps.
    const Stats baseline = measureBaseline();
    // The lambdas capture by reference. This works because client, turn and caller live in run's
    // frame until every measurement has finished.
    const Stats clientCall = co_await measureCalls([&client]() -> QCoro::Task<bool> {
        core2app::FFIRequest request;
        request.set_requestid(randomUuid().toStdString());
        request.mutable_metadata();
        request.mutable_getappsetting();
        const auto result = co_await client.call(std::move(request));
        co_return result.ok();
    });
    LoopTurn turn;
    const Stats loopTurn = co_await measureCalls([&turn]() -> QCoro::Task<bool> {
        co_await turn.next();
        co_return true;
    });
    // With the application log's category off, its lines are not even formatted.
    QLoggingCategory::setFilterRules(QStringLiteral("plimo.app.info=false"));
    const Stats quietGateway = co_await measureCalls(
        [&caller]() -> QCoro::Task<bool> { co_return (co_await caller.getAppSetting()).ok(); });
    QLoggingCategory::setFilterRules(QString());
    const Stats gateway = co_await measureCalls(
        [&caller]() -> QCoro::Task<bool> { co_return (co_await caller.getAppSetting()).ok(); });

    std::printf("bridge call against a fake core answering at once (%d calls each)\n", kCalls);
    print("baseline serialise+parse", baseline);
    print("event-loop turn (no work)", loopTurn);
    print("ProtocolClient.call", clientCall);
    print("gateway, log lines not formatted", quietGateway);
    print("FFICaller.getAppSetting (gateway)", gateway);
    // Mean against mean. For example, a gateway at 12.5 us and a baseline at 2.0 us gives 10.5 us
    // of overhead per call.
    std::printf("gateway overhead per call: %.2f us\n", gateway.meanUs - baseline.meanUs);
    std::printf("ratio of medians (p50), less sensitive to a busy machine: %.2f\n",
                gateway.p50Us / baseline.p50Us);
    // With the same figures, the ratio is 12.5 / 2.0 = 6.25.
    std::printf("ratio bridge_call_vs_serialise: %.2f\n", gateway.meanUs / baseline.meanUs);
    fake.waitThreads();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Switches off the plimo.bridge logging category for the whole run.
    QLoggingCategory::setFilterRules(QStringLiteral("plimo.bridge=false"));
    // run is started from a zero-delay timer, so it begins only once app.exec() is running the
    // event loop that its awaits need. The application exits when run's task completes, including
    // after the early return.
    QTimer::singleShot(0, &app, [] { run().then([] { QCoreApplication::exit(0); }); });
    return app.exec();
}
