// Selection figures, each beside its baseline in the same run:
//   ratio selection_add_vs_stat: adding a folder of 10,000 files in 100 subfolders until the
//                                selection model holds it with its size / stat() of the 10,000
//   ui_stall_ms_selection_add:   longest time the UI thread was busy in one go during that add
//   selection_add_paths_ms / ui_stall_ms_selection_add_paths: the same 10,000 files dropped as
//                                10,000 paths, until the model holds every one
#include "ui_stall_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "media/preview/preview_facade.h"
#include "monitoring/rum_event_sink.h"
#include "send/transfer/transfer_selection_controller.h"
#include "support/quiet_rum_sink.h"

namespace {

// Each figure comes from 7 rounds: times are the median of the 7 (index 3 after sorting), stall
// figures are the largest of the 7.
constexpr int kRounds = 7;
// 100 folders of 100 files give the 10,000 files that both the stat baseline and the drop of
// separate paths count.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// Gives the controller a reveal platform that does no work and completes at once with 0.
class NoReveal : public FileRevealPlatform {
public:
    QCoro::Task<Outcome> reveal(QString, bool) override { co_return 0; }
};

// Folder names are zero-padded to three digits and file names are not (folder 7, file 42 gives
// "part007/file42.bin"); a file that cannot be opened is still listed, so the list holds 10,000
// paths.
std::vector<std::string> makeTree(const QString& root) {
    std::vector<std::string> files;
    const QByteArray bytes(512, 'x');
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString dir = root + QStringLiteral("/part%1").arg(folder, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const std::string path =
                QString(dir + QStringLiteral("/file%1.bin").arg(i)).toStdString();
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                [[maybe_unused]] const auto written = ::write(fd, bytes.constData(), bytes.size());
                ::close(fd);
            }
            files.push_back(path);
        }
    }
    return files;
}

// The sizes are summed only to check the stat calls: a total of 0 is reported on stderr, but the
// time is still returned.
double statAllMs(const std::vector<std::string>& files) {
    QElapsedTimer timer;
    timer.start();
    qint64 total = 0;
    for (const auto& path : files) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            total += st.st_size;
        }
    }
    // Dividing nanoseconds by 1e6 gives milliseconds with their fraction kept.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (total == 0) {
        std::fprintf(stderr, "stat read nothing\n");
    }
    return ms;
}

struct AddFigures {
    double ms = 0;
    double stallMs = 0;
};

// One addition into a fresh selection, watched by a 1 ms timer on the UI thread.
AddFigures addOnce(const QString& cacheRoot, const QStringList& paths, bool folder,
                   int expectedItems) {
    // Sink, reveal platform, preview facade and controller are built for each call, so every
    // addition starts from an empty selection.
    QuietRumSink sink;
    NoReveal reveal;
    TransferSelectionController::Options options;
    options.preview = new PreviewFacade(PreviewThumbnailService::Options{cacheRoot, {}});
    options.revealPlatform = &reveal;
    TransferSelectionController selection(sink, options);

    UiStallProbe stalls;
    QElapsedTimer timer;
    timer.start();
    stalls.start();
    // waitFor drives the coroutine to its end while the stall probe watches; the label and the
    // flag differ between the folder add and the drop.
    QCoro::waitFor(selection.addPaths(
        paths, folder ? QStringLiteral("目录") : QStringLiteral("拖拽"), folder));
    const double ms = timer.nsecsElapsed() / 1e6;
    stalls.stop();
    // The folder add expects 1 item and the drop one item per path; a mismatch is only printed,
    // and the timing is kept.
    if (selection.items()->count() != expectedItems) {
        std::fprintf(stderr, "the selection holds %d items, expected %d\n",
                     selection.items()->count(), expectedItems);
    }
    return {ms, stalls.stallMs()};
}

// Takes a copy to sort; for an even count this picks the upper middle value.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString root = dir.filePath(QStringLiteral("tree"));
    const std::vector<std::string> files = makeTree(root);
    QStringList paths;
    for (const auto& file : files) {
        paths << QString::fromStdString(file);
    }

    // The untimed pass lets the timed stat rounds and the additions both read warm file metadata.
    statAllMs(files);  // warm the caches for both sides
    std::vector<double> statMs;
    std::vector<double> addMs;
    std::vector<double> stalls;
    std::vector<double> pathsMs;
    std::vector<double> pathsStalls;
    for (int round = 0; round < kRounds; ++round) {
        statMs.push_back(statAllMs(files));
        // Each round runs the stat baseline, then the folder add, then the drop, so baseline and
        // measurements share the same conditions; both additions use the same cache folder.
        const AddFigures folder = addOnce(dir.filePath(QStringLiteral("cache")), {root}, true, 1);
        addMs.push_back(folder.ms);
        stalls.push_back(folder.stallMs);
        const AddFigures dropped =
            addOnce(dir.filePath(QStringLiteral("cache")), paths, false, int(paths.size()));
        pathsMs.push_back(dropped.ms);
        pathsStalls.push_back(dropped.stallMs);
    }
    const double stat = median(statMs);
    const double add = median(addMs);
    std::printf("stat_10000_files_ms: %.2f\nselection_add_folder_ms: %.2f\n", stat, add);
    // For example, a stat median of 20 ms and an add median of 60 ms prints 3.00.
    std::printf("ratio selection_add_vs_stat: %.2f\n", add / stat);
    std::printf("ui_stall_ms_selection_add: %.2f\n",
                *std::max_element(stalls.begin(), stalls.end()));
    std::printf("selection_add_paths_ms: %.2f\n", median(pathsMs));
    std::printf("ui_stall_ms_selection_add_paths: %.2f\n",
                *std::max_element(pathsStalls.begin(), pathsStalls.end()));
    return 0;
}
