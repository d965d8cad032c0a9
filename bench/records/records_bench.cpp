// ui_stall_ms_progress_burst: 20 receiving and 20 sending transfers report progress at the
// core's highest rates (10 and 4 times a second) for 10 s through the record lists and the
// activity tracker; the longest time the UI thread was busy in one go.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <time.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bootstrap/app_services.h"
#include "monitoring/transfer_rum_reporter.h"
#include "records/model/record_list_models.h"
#include "shell/activity/transfer_activity_model.h"
#include "unit/records/record_server.h"

namespace {

using namespace std::chrono_literals;

// The calling thread's CPU time in nanoseconds.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
constexpr int kTransfers = 20;
constexpr auto kBurst = 10s;

core2app::Event progressEvent(qint64 id, uint64_t done) {
    core2app::Event event;
    event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
    auto* changed = event.mutable_receivedrecordchanged();
    changed->set_transferid(static_cast<uint64_t>(id));
    *changed->mutable_runtimeprogress() = progress(done, 1u << 30);
    return event;
}

core2app::Event sentEvent(qint64 id) {
    core2app::Event event;
    event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
    event.mutable_sentrecordchanged()->set_transferid(static_cast<uint64_t>(id));
    return event;
}

// Times the UI thread's work: the longest single event handling (one uninterrupted piece of
// work, nothing else can run meanwhile), and the longest run of events handled back to back
// (less than 50 us apart).
class TimingApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!measuring || depth_ > 0) {
            ++depth_;
            const bool handled = QCoreApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        if (!clock_.isValid()) {
            clock_.start();
        }
        const qint64 start = clock_.nsecsElapsed();
        const qint64 cpuStart = threadCpuNs();
        if (start - lastEnd_ > 50'000) {
            stretchStart_ = start;
        }
        ++depth_;
        const bool handled = QCoreApplication::notify(receiver, event);
        --depth_;
        lastEnd_ = clock_.nsecsElapsed();
        longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpuStart);
        if (lastEnd_ - start > longestNs) {
            longestNs = lastEnd_ - start;
            longestType = event->type();
            longestReceiver = receiver->metaObject()->className();
        }
        longestRunNs = std::max(longestRunNs, lastEnd_ - stretchStart_);
        ++events;
        return handled;
    }

    bool measuring = false;
    qint64 longestNs = 0;
    // The same event's work in the thread's CPU time: the wall time above also counts time the
    // thread waited for a processor on a busy machine.
    qint64 longestCpuNs = 0;
    qint64 longestRunNs = 0;
    qint64 events = 0;
    // What the longest event was: its type and the class of its receiver.
    int longestType = 0;
    const char* longestReceiver = "";

private:
    QElapsedTimer clock_;
    int depth_ = 0;
    qint64 lastEnd_ = 0;
    qint64 stretchStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    TimingApplication app(argc, argv);
    // The process's services; the lists' telemetry goes to its facade.
    AppServices root;
    FakeCore fake;
    fake.reset();
    BridgeStack stack;
    if (!stack.start()) {
        std::fprintf(stderr, "the fake core did not start\n");
        return 1;
    }
    RecordServer server(fake);
    server.devices = {device("peer-1", "Pixel")};
    for (qint64 id = 1; id <= kTransfers; ++id) {
        server.received[id] = receiveRecord(id, core2app_entity::TRANSFER_STATUS_TRANSFERRING);
        server.receivedOrder.push_back(id);
        server.sent[id] = sendRecord(id, core2app_entity::TRANSFER_STATUS_TRANSFERRING);
        server.sentOrder.push_back(id);
    }

    // The lists' application log lines are neither formatted nor written.
    QLoggingCategory::setFilterRules(QStringLiteral("plimo.app=false"));
    const RecordListDependencies deps{.caller = stack.client, .events = &stack.events};
    ReceiveRecordListModel received(deps);
    SendRecordListModel sent(deps);
    const auto telemetry = makeTransferRumTracker(root.telemetry(), Clock::system());
    TransferActivityModel activity(deps, *telemetry);
    activity.init();
    received.init();
    sent.init();
    if (!server.serveUntil(
            [&] { return received.rowCount() == kTransfers && sent.rowCount() == kTransfers; },
            20s)) {
        std::fprintf(stderr, "the lists did not load\n");
        return 1;
    }
    server.settle();

    // The core's side runs on its own thread: it answers requests and posts the events.
    std::atomic<bool> running{true};
    std::thread core([&] {
        QElapsedTimer clock;
        clock.start();
        int64_t nextReceive = 0;
        int64_t nextSend = 0;
        uint64_t done = 0;
        while (clock.elapsed() < std::chrono::milliseconds(kBurst).count()) {
            server.pump();
            const int64_t now = clock.elapsed();
            if (now >= nextReceive) {
                done += 1u << 20;
                for (qint64 id = 1; id <= kTransfers; ++id) {
                    fake.postEvent(progressEvent(id, done));
                }
                nextReceive += 100;
            }
            if (now >= nextSend) {
                for (qint64 id = 1; id <= kTransfers; ++id) {
                    fake.postEvent(sentEvent(id));
                }
                nextSend += 250;
            }
            std::this_thread::sleep_for(1ms);
        }
        for (int i = 0; i < 200; ++i) {
            server.pump();
            std::this_thread::sleep_for(1ms);
        }
        running = false;
    });

    app.measuring = true;
    while (running) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    core.join();
    QCoreApplication::processEvents();

    app.measuring = false;
    std::printf(
        "20 receiving (10/s) and 20 sending (4/s) transfers for 10 s: %lld events on the "
        "UI thread, %d rows\n",
        static_cast<long long>(app.events), received.rowCount() + sent.rowCount());
    std::printf("longest run of back-to-back events: %.2f ms\n", double(app.longestRunNs) / 1e6);
    std::printf("longest single event in thread CPU time: %.2f ms\n",
                double(app.longestCpuNs) / 1e6);
    std::printf("longest event: type %d to a %s\n", app.longestType, app.longestReceiver);
    std::printf("ui_stall_ms_progress_burst: %.2f\n", double(app.longestNs) / 1e6);
    return 0;
}
