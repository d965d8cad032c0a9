// The send page while a drop of many separate paths comes in:
//   ui_stall_ms_send_page_add_paths: the longest time the UI thread was busy in one go while
//                                    10,000 paths were added, with the real send page shown
//                                    (offscreen) until it drew the result
//   send_page_add_paths_ms:          from the drop until that frame
#include "ui_stall_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bootstrap/app_services.h"
#include "monitoring/rum_event_sink.h"
#include "send/transfer/transfer_selection_controller.h"
#include "shell/qml_modules.h"
#include "support/quiet_rum_sink.h"

namespace {

// With 3 rounds the median is the middle value; the stall figure is the largest of the 3.
constexpr int kRounds = 3;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

// This builds the same 100 by 100 tree of 512-byte files as a Qt string list; a path is listed
// even when its file could not be written.
QStringList makeFiles(const QString& root) {
    QStringList files;
    const QByteArray bytes(512, 'x');
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString dir = root + QStringLiteral("/part%1").arg(folder, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QString path = dir + QStringLiteral("/file%1.bin").arg(i);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
            }
            files << path;
        }
    }
    return files;
}

// The event loop runs in slices of at most 5 ms; done() is asked again at the end, so a condition
// met on the last pass still counts as met.
bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

struct Figures {
    double ms = 0;
    double stallMs = 0;
};

// One drop into an empty selection, watched by a 1 ms timer on the UI thread, until the page
// drew a frame after the addition ended.
Figures addOnce(QQuickWindow& window, TransferSelectionController& selection,
                const QStringList& paths) {
    int frames = 0;
    // The handle is kept so the connection is dropped before returning; the lambda captures the
    // local `frames`.
    const auto counter =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    UiStallProbe stalls;
    QElapsedTimer timer;
    timer.start();
    stalls.start();
    QCoro::waitFor(selection.addPaths(paths, QStringLiteral("拖拽")));
    // Two more swaps are awaited after the forced update, so a frame already under way when the
    // addition ended is not taken as the one showing its result (10 frames at the end waits until
    // 12).
    const int framesAtEnd = frames;
    window.update();
    pumpUntil([&] { return frames >= framesAtEnd + 2; }, 60000);
    // On a timeout the time is still recorded, up to the 60 s limit.
    const double ms = timer.nsecsElapsed() / 1e6;
    stalls.stop();
    QObject::disconnect(counter);
    if (selection.items()->count() != paths.size()) {
        std::fprintf(stderr, "the selection holds %d items, expected %lld\n",
                     selection.items()->count(), static_cast<long long>(paths.size()));
    }
    return {ms, stalls.stallMs()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    // Offscreen only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // This supplies the locale that the QML modules are registered with.
    AppServices services;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QStringList paths = makeFiles(dir.filePath(QStringLiteral("tree")));

    QQmlEngine engine;
    registerPlimoQmlModules(engine, services.locale());
    QQuickWindow window;
    window.resize(1000, 780);
    window.show();
    // The window's incubation controller drives asynchronous QML creation from its render loop.
    engine.setIncubationController(window.incubationController());
    pumpUntil([&] { return window.isExposed(); }, 5000);

    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Plimo/Send/TransferPage.qml")),
                            QQmlComponent::PreferSynchronous);
    // This covers a component that still loads asynchronously despite PreferSynchronous; an error
    // leaves isReady() false.
    pumpUntil([&] { return !component.isLoading(); }, 20000);
    // The page without its services: only the selection and the views that show it.
    QuietRumSink sink;
    TransferSelectionController::Options options;
    // Default options: the page gets the selection and no other services.
    auto selection = std::make_unique<TransferSelectionController>(sink, options);
    // The selection is set as an initial property, so it is in place before the page completes; no
    // object is made when the component failed.
    std::unique_ptr<QObject> object(
        component.isReady()
            ? component.createWithInitialProperties(
                  {{QStringLiteral("selection"), QVariant::fromValue<QObject*>(selection.get())}})
            : nullptr);
    auto* page = qobject_cast<QQuickItem*>(object.get());
    // This catches both a failed creation and a page that did not take the given selection.
    if (!page || page->property("selection").value<QObject*>() != selection.get()) {
        std::fprintf(stderr, "the send page or its selection is missing: %s\n",
                     qPrintable(component.errorString()));
        return 1;
    }
    // The page fills the 1000 by 780 window.
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    int frames = 0;
    // This counter stays connected for the whole run; the two frames awaited below make sure the
    // empty page is drawn before the first round.
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    pumpUntil([&] { return frames >= 2; }, 10000);

    std::vector<double> addMs;
    std::vector<double> stalls;
    for (int round = 0; round < kRounds; ++round) {
        const Figures figures = addOnce(window, *selection, paths);
        addMs.push_back(figures.ms);
        stalls.push_back(figures.stallMs);
        // Each round is cleared and its redraw waited out, so the next round starts empty and its
        // timing excludes the cleared page's frames.
        QCoro::waitFor(selection->clearSelection(false));
        const int cleared = frames;
        window.update();
        pumpUntil([&] { return frames >= cleared + 2; }, 20000);
    }
    std::printf("send_page_add_paths_ms: %.2f\n", median(addMs));
    std::printf("ui_stall_ms_send_page_add_paths: %.2f\n",
                *std::max_element(stalls.begin(), stalls.end()));
    // The page is destroyed here, before the selection it points to.
    object.reset();
    return 0;
}
