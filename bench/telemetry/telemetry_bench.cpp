// Cost of RumMonitor-style reporting on the calling thread, against a plain
// push of the same fields onto a std::deque. Nothing is sent: the event loop
// never runs while measuring.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

#include "common/storage/settings_store.h"
#include "monitoring/rum_facade.h"
#include "platform/package_info_helper.h"

namespace {

// Each timed loop runs this many calls, and nsPerCall divides the loop's whole time by it; 20000
// calls taking 3 ms come out at 150 ns per call.
constexpr int kCalls = 20000;
// An odd count of rounds, so after sorting the middle entry ratios[3] is one measured ratio rather
// than an average of two.
constexpr int kRounds = 7;

using Steady = std::chrono::steady_clock;

double nsPerCall(Steady::duration elapsed) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / kCalls;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString name = QStringLiteral("receive_decision");
    RumFields fields = RumFields::object();
    fields["act"] = "accept";
    fields["source"] = "prompt";
    fields["side"] = "recv";
    fields["transfer_key"] = "9f7ef276-0ff7-5d09-851d-b72eb5e9d070";
    fields["list_count"] = 3;

    std::vector<double> ratios;
    ombrel::PageNavigatorObserver observer;
    PackageInfoHelper packages(PackageInfoSource::system());
    for (int round = 0; round < kRounds; ++round) {
        RumFacadeOptions options;
        options.reportId = QStringLiteral("Vq8nRt2LpX5mKc7Hwd");
        options.baseUrl = QStringLiteral("http://127.0.0.1:9");
        options.store = SettingsStore::inMemory();
        options.pageObserver = &observer;
        options.context = packageInfoRumContext(packages);
        options.queueLimit = kCalls + 1;
        // A new facade with its own in-memory store is built each round, so reports queued in one
        // round are not in the queue when the next round measures.
        RumFacade facade(options);
        auto init = facade.init();  // completes at once with the default context
        if (!facade.isEnabled()) {
            std::fprintf(stderr, "telemetry did not start\n");
            return 1;
        }

        // The baseline copies the same name and fields into a plain deque, so the ratio shows what
        // reportLog costs beyond merely storing the pair.
        std::deque<std::pair<QString, RumFields>> queue;
        const auto plainStart = Steady::now();
        for (int i = 0; i < kCalls; ++i) {
            queue.emplace_back(name, fields);
        }
        const double plain = nsPerCall(Steady::now() - plainStart);

        const auto reportStart = Steady::now();
        for (int i = 0; i < kCalls; ++i) {
            facade.reportLog(name, fields);
        }
        const double report = nsPerCall(Steady::now() - reportStart);
        // Each round keeps the ratio rather than raw times, so a round where the whole machine
        // runs slow moves both numbers together.
        ratios.push_back(report / plain);
        std::printf("round %d: report %.1f ns/call, deque push %.1f ns/call\n", round, report,
                    plain);
    }
    // Sorting and taking index size/2 gives the median; with 7 rounds that is index 3, the fourth
    // of seven.
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio telemetry_report_vs_queue_push: %.2f\n", ratios[ratios.size() / 2]);
    return 0;
}
