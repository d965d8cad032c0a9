// cpu_ms_per_progress_second: the process's CPU time while the Received page shows one running
// transfer whose progress arrives ten times a second, per second of progress, in a 1280x800
// window; then the same with the window minimised and hidden. The frames swapped and the part
// of the CPU spent in the software rasteriser's threads (llvmpipe) are printed beside it.
// Run under a display server (QT_QPA_PLATFORM=xcb) to see the cost of drawing.
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "records/model/record_page_context.h"
#include "scripted_records_core.h"
#include "shell/pages/route_match.h"
#include "shell/qml_modules.h"
#include "support/app_card_commands.h"
#include "support/quick_item_find.h"
#include "ui/toast/toast_controller.h"

namespace {

using plimo::bench::waitFor;

// 8 seconds at 10 events a second gives 80 progress events per phase.
constexpr int kSeconds = 8;
constexpr int kEventsPerSecond = 10;
// 2^30 bytes, the transfer's total size.
constexpr uint64_t kTotal = 1ULL << 30;
// Transfer id shared by the offer, the state, every progress event and the card's name.
constexpr uint64_t kTransfer = 7;

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Sums user and system time. For example, 1 s plus 500000 us gives 1000 + 500 = 1500 ms.
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
           (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

// The CPU time of the process's threads whose name starts with `prefix`, in ms.
double threadsCpuMs(const char* prefix) {
    double total = 0;
    // Clock ticks per second, used to convert utime and stime into milliseconds.
    const long ticks = sysconf(_SC_CLK_TCK);
    // Each entry is one thread of this process.
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        std::ifstream stat("/proc/self/task/" + task.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        // rfind is used because the thread name itself may contain ')'.
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        // Threads whose name does not start with the prefix are skipped.
        if (line.compare(open + 1, std::string(prefix).size(), prefix) != 0) {
            continue;
        }
        // Fields after the name: state is the 3rd; utime and stime are the 14th and 15th.
        std::string rest = line.substr(close + 2);
        char state = 0;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // Reads the state, skips the ten fields from ppid to cmajflt, then takes utime and stime.
        if (std::sscanf(rest.c_str(), "%c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                        &state, &utime, &stime) == 3) {
            // For example, 250 ticks at 100 ticks a second gives 2500 ms.
            total += static_cast<double>(utime + stime) * 1e3 / static_cast<double>(ticks);
        }
    }
    // Threads that exit during a phase drop out of the later sum.
    return total;
}

// Totals for one phase; print divides them by kSeconds.
struct Phase {
    double cpuMs = 0;
    double rasterMs = 0;
    int frames = 0;
};

// Sends progress for kSeconds and measures the process meanwhile.
Phase runProgress(QQuickWindow& window, const plimo::bench::ScriptedPeer& peer, uint64_t& done) {
    int frames = 0;
    const auto swapped = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; },
        Qt::DirectConnection);
    int sent = 0;
    QTimer tick;
    // A precise timer keeps the 100 ms interval from drifting as coarse timers may.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1000 / kEventsPerSecond);
    // A blocking loop: the harness itself spends no CPU between the events.
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Each step is 2^30 / 320 = 3355443 bytes. Across three phases of 80 events, done reaches
        // about three quarters of kTotal, so the transfer never looks finished.
        done += kTotal / (4 * kSeconds * kEventsPerSecond);
        peer.progress(kTransfer, core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE, done, kTotal);
        // Stops after kSeconds * kEventsPerSecond = 80 events.
        if (++sent >= kSeconds * kEventsPerSecond) {
            loop.quit();
        }
    });
    const double cpuStart = processCpuMs();
    // Baselines are taken just before the timer starts, so setup is outside the phase.
    const double rasterStart = threadsCpuMs("llvmpipe");
    tick.start();
    loop.exec();
    tick.stop();
    Phase phase;
    phase.cpuMs = processCpuMs() - cpuStart;
    phase.rasterMs = threadsCpuMs("llvmpipe") - rasterStart;
    phase.frames = frames;
    QObject::disconnect(swapped);
    return phase;
}

void print(const char* name, const Phase& phase) {
    std::printf(
        "%s: cpu %.1f ms per progress second (%.1f of it in llvmpipe threads), %.1f "
        "frames per second\n",
        name, phase.cpuMs / kSeconds, phase.rasterMs / kSeconds,
        static_cast<double>(phase.frames) / kSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // As the application chooses, before its first window.
    QElapsedTimer choosing;
    choosing.start();
    // Timed here so its cost is reported on the "graphics" line.
    plimo::platform::chooseGraphics();
    const double chooseMs = static_cast<double>(choosing.nsecsElapsed()) / 1e6;
    plimo::bench::ScriptedRecordsCore core;
    if (!core.start()) {
        return 1;
    }
    const QString documents = core.documents();
    CoreClient& caller = core.caller();
    CoreEvents& eventStream = core.eventStream();
    const plimo::bench::ScriptedPeer& peer = core.peer;

    const std::string file = QString(documents + QStringLiteral("/movie.mkv")).toStdString();
    // A real 4096-byte file for the offer to name.
    std::ofstream(file) << std::string(4096, 'x');
    peer.connected("peer-a", "device-a", "Pixel 8", core2app_entity::PLATFORM_ANDROID);
    // The offer must return 1; any other value ends the run.
    if (peer.offer("peer-a", kTransfer, file.c_str(), "") != 1) {
        std::fprintf(stderr, "the core refused the offer\n");
        return 1;
    }
    // Puts the transfer in the transferring state at 0 bytes done of kTotal, so the page shows a
    // running card.
    peer.state(kTransfer, core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE,
               core2app_entity::TRANSFER_STATUS_TRANSFERRING, 0, 0, 0, kTotal);

    CoreTransferRecordActions cardActions(caller);
    AppCardCommands cards(cardActions, core.services.toasts());
    RecordPageContext recordPages({.caller = caller, .events = &eventStream}, cards.environment());

    QQmlEngine engine;
    registerPlimoQmlModules(engine, core.services.locale());
    QQuickWindow window;
    window.resize(1280, 800);
    window.show();
    // Lets the page's delegates be built between frames, as the application does.
    engine.setIncubationController(window.incubationController());
    waitFor([&] { return window.isExposed(); }, 5000);

    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Plimo/Records/DesktopReceiveRecordsPage.qml")),
        QQmlComponent::PreferSynchronous);
    // Up to 20 s for the component to load.
    waitFor([&] { return !component.isLoading(); }, 20000);
    const QVariantMap properties{
        {QStringLiteral("route"), QVariant::fromValue(matchRoute(QStringLiteral("/receive")))},
        {QStringLiteral("context"), QVariant::fromValue<QObject*>(&recordPages)}};
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto* page = qobject_cast<QQuickItem*>(object.get());
    // Null when creation failed or the root object is not an item.
    if (page == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    const QString card = QStringLiteral("desktop-receive-row-") + QString::number(kTransfer);
    // The run stops if the running transfer's card is not found within 20 s.
    if (!waitFor([&] { return findQuickItem(page, card) != nullptr; }, 20000)) {
        std::fprintf(stderr, "the running transfer's card was never shown\n");
        return 1;
    }
    // A condition that never holds turns waitFor into a fixed 500 ms settle.
    waitFor([] { return false; }, 500);

    // Only the software backend is named; any other API is reported as hardware-accelerated.
    const auto api = window.rendererInterface()->graphicsApi();
    std::printf("graphics: %s (chosen in %.1f ms)\n",
                api == QSGRendererInterface::Software ? "software" : "hardware-accelerated API",
                chooseMs);
    uint64_t done = 0;
    // `done` is shared by all three phases, so progress keeps rising instead of restarting.
    const Phase shown = runProgress(window, peer, done);
    // Without a window manager (a bare X server) nothing iconifies the window.
    window.showMinimized();
    // Waits 300 ms for the state change to take effect before measuring.
    waitFor([] { return false; }, 300);
    const Phase minimised = runProgress(window, peer, done);
    window.hide();
    waitFor([] { return false; }, 300);
    // The hidden phase measures the cost with no window shown.
    const Phase hidden = runProgress(window, peer, done);

    print("shown", shown);
    print("minimised", minimised);
    print("hidden", hidden);
    // The headline figure comes from the shown phase only.
    std::printf("cpu_ms_per_progress_second: %.1f\n", shown.cpuMs / kSeconds);
    return 0;
}
