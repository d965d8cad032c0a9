// Start-up time of the shell against a bare Qt Quick window, both from process start to their
// first frame, median over several runs of each, alternating; and the shell's resident memory.
//   app_idle_cpu_percent: the shell shown with no transfer for 30 s, from 5 s after its first
//                         frame (the start's deferred work done), CPU time it used meanwhile as
//                         a share of one CPU
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "probe_report.h"

namespace {

constexpr int kIdleSeconds = 30;

struct Sample {
    double ms = 0;
    qint64 rssKb = -1;
    QString note;
    double idleCpuPercent = -1;
};

std::optional<Sample> runOnce(const QString& program, const QStringList& arguments,
                              const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = probe_report::monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(60000 + kIdleSeconds * 1000) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    Sample sample;
    qint64 frameNs = 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first_frame_ns: ")) {
            frameNs = line.mid(16).toLongLong();
        } else if (line.startsWith("rss_kb: ")) {
            sample.rssKb = line.mid(8).toLongLong();
        } else if (line.startsWith("note: ")) {
            sample.note = QString::fromUtf8(line.mid(6));
        } else if (line.startsWith("idle_cpu_percent: ")) {
            sample.idleCpuPercent = line.mid(18).toDouble();
        }
    }
    if (frameNs == 0) {
        return std::nullopt;
    }
    sample.ms = double(frameNs - started) / 1e6;
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString shell = bin.filePath(QStringLiteral("shell_startup_probe"));
    const QString bare = bin.filePath(QStringLiteral("bare_window_probe"));

    // The real core when it is built, else the fake core of the tests.
    QString core = bin.filePath(QStringLiteral("libplimo_core.so"));
    QString coreKind = QStringLiteral("transfer core");
    if (!QFileInfo::exists(core)) {
        core = bin.filePath(QStringLiteral("libplimo_fake_core.so"));
        coreKind = QStringLiteral("fake core");
    }

    // The shell's data, settings and caches in a folder of this build: a build compared with
    // another in the same run never reads a store that a newer core has written.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir home(bin.filePath(QStringLiteral("startup-bench-home")));
    for (const auto& [variable, folder] :
         {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_CACHE_HOME", "cache"}}) {
        environment.insert(QString::fromLatin1(variable),
                           home.filePath(QString::fromLatin1(folder)));
    }

    constexpr int kRuns = 7;
    std::vector<double> shellMs;
    std::vector<double> bareMs;
    std::vector<double> rss;
    QString note;
    for (int i = 0; i < kRuns; ++i) {
        const auto s = runOnce(shell, {core}, environment);
        const auto b = runOnce(bare, {}, environment);
        if (!s || !b) {
            out << "startup: a probe failed (run " << i << ")\n";
            return 1;
        }
        shellMs.push_back(s->ms);
        bareMs.push_back(b->ms);
        rss.push_back(double(s->rssKb));
        note = s->note;
    }
    const double shellMedian = median(shellMs);
    const double bareMedian = median(bareMs);
    out << "startup: shell first frame median " << shellMedian << " ms (" << note << ", "
        << coreKind << "), bare window " << bareMedian << " ms, " << kRuns << " runs each\n";
    out << "startup: resident memory of the shell after start-up: median " << qint64(median(rss))
        << " kB\n";
    out << "ratio startup_vs_bare_window: " << QString::number(shellMedian / bareMedian, 'f', 2)
        << "\n";
    out.flush();

    const auto idle = runOnce(shell, {core, QString::number(kIdleSeconds)}, environment);
    if (!idle || idle->idleCpuPercent < 0) {
        out << "startup: the idle run failed\n";
        return 1;
    }
    out << "app_idle_cpu_percent: " << QString::number(idle->idleCpuPercent, 'f', 2) << "\n";
    return 0;
}
