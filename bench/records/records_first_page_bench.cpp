// ratio records_first_page_vs_bare_list: with 10,000 received records in a real core's database,
// the time from opening the Received page (its real view, models and core) to the first frame
// drawn with its cards, divided by the time a bare ListView of 20 static delegates takes to its
// first frame in the same window. Each is opened several times; the medians are compared.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "records/model/record_page_context.h"
#include "records/model/transfer_record_list_model.h"
#include "scripted_records_core.h"
#include "shell/pages/route_match.h"
#include "shell/qml_modules.h"
#include "support/app_card_commands.h"
#include "support/quick_item_find.h"
#include "ui/toast/toast_controller.h"

namespace {

using plimo::bench::waitFor;

constexpr int kRecords = 10000;
constexpr int kRounds = 7;

const char* const kBareList = R"(
import QtQuick
ListView {
    model: 20
    delegate: Rectangle {
        required property int index
        width: ListView.view.width
        height: 40
        color: index % 2 ? "#f4f4f4" : "#ffffff"
        Text { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "Row " + parent.index }
    }
}
)";

// The calling thread's CPU time in ms.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Adds up the UI thread's CPU time spent handling events (frames included), not the polling of
// the waits between them.
class CountingApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) {
            return QGuiApplication::notify(receiver, event);
        }
        eventStart_ = threadCpuMs();
        ++depth_;
        const bool handled = QGuiApplication::notify(receiver, event);
        --depth_;
        workMs_ += threadCpuMs() - eventStart_;
        return handled;
    }

    // So far, with the part of an event being handled now; add() counts work done outside
    // events.
    double workMs() const { return workMs_ + (depth_ > 0 ? threadCpuMs() - eventStart_ : 0); }
    void add(double extraMs) { workMs_ += extraMs; }

private:
    int depth_ = 0;
    double eventStart_ = 0;
    double workMs_ = 0;
};

// Where one opening's time went, in ms from its start: the item made, the page's list model
// holding rows (pages only), the frame with the content begun and swapped; and the frames
// drawn before it.
struct Opening {
    double createdMs = -1;
    double rowsMs = -1;
    double renderStartMs = -1;
    double totalMs = -1;
    int framesBefore = 0;
    // The UI thread's CPU time in events from the start to the frame: its work without the
    // waits for a processor that a busy machine adds to the wall times.
    double cpuMs = -1;
};

CountingApplication& counting() {
    return *static_cast<CountingApplication*>(QCoreApplication::instance());
}

// Creates `component` into the window and times it to the first swapped frame in which
// `shown` held when the frame was drawn; the item is destroyed afterwards. A total of -1 on a
// failure.
Opening timeToFirstFrame(QQuickWindow& window, QQmlComponent& component,
                         const QVariantMap& properties,
                         const std::function<bool(QQuickItem*)>& shown) {
    QElapsedTimer clock;
    std::unique_ptr<QObject> object;
    QQuickItem* item = nullptr;
    bool drawnWithContent = false;
    bool done = false;
    Opening opening;
    qint64 renderStartNs = 0;
    double cpuStart = 0;
    const auto rendering = QObject::connect(
        &window, &QQuickWindow::beforeRendering, &window,
        [&] {
            drawnWithContent = item != nullptr && shown(item);
            renderStartNs = clock.nsecsElapsed();
        },
        Qt::DirectConnection);
    const auto swapped = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (done) {
                return;
            }
            if (drawnWithContent) {
                done = true;
                opening.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                opening.cpuMs = counting().workMs() - cpuStart;
                opening.renderStartMs = static_cast<double>(renderStartNs) / 1e6;
            } else {
                ++opening.framesBefore;
            }
        },
        Qt::DirectConnection);
    clock.start();
    cpuStart = counting().workMs();
    const double createStart = threadCpuMs();
    object.reset(component.createWithInitialProperties(properties));
    item = qobject_cast<QQuickItem*>(object.get());
    if (item == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        QObject::disconnect(rendering);
        QObject::disconnect(swapped);
        return opening;
    }
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    counting().add(threadCpuMs() - createStart);
    opening.createdMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QMetaObject::Connection rows;
    if (auto* model = item->property("listModel").value<TransferRecordListModel*>()) {
        rows = QObject::connect(model, &TransferRecordListModel::countChanged, model, [&] {
            if (opening.rowsMs < 0) {
                opening.rowsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            }
        });
    }
    const bool drawn = waitFor([&] { return done; }, 20000);
    QObject::disconnect(rendering);
    QObject::disconnect(swapped);
    QObject::disconnect(rows);
    item = nullptr;
    object.reset();
    // Let the page's late replies and deferred deletions finish before the next round.
    waitFor([] { return false; }, 150);
    if (!drawn) {
        opening.totalMs = -1;
    }
    return opening;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    CountingApplication app(argc, argv);
    plimo::bench::ScriptedRecordsCore core;
    if (!core.start()) {
        return 1;
    }
    const QString documents = core.documents();
    CoreClient& caller = core.caller();
    CoreEvents& eventStream = core.eventStream();
    const plimo::bench::ScriptedPeer& peer = core.peer;

    // The records, as a peer's offers that then finished (a few cancelled or failed).
    QElapsedTimer filling;
    filling.start();
    const std::string file = QString(documents + QStringLiteral("/report.pdf")).toStdString();
    std::ofstream(file) << std::string(4096, 'x');
    peer.connected("peer-a", "device-a", "Pixel 8", core2app_entity::PLATFORM_ANDROID);
    for (uint64_t id = 1; id <= kRecords; ++id) {
        if (peer.offer("peer-a", id, file.c_str(), "") != 1) {
            std::fprintf(stderr, "the core refused offer %llu\n",
                         static_cast<unsigned long long>(id));
            return 1;
        }
        const int status = id % 20 == 0   ? core2app_entity::TRANSFER_STATUS_CANCELLED
                           : id % 33 == 0 ? core2app_entity::TRANSFER_STATUS_FAILED
                                          : core2app_entity::TRANSFER_STATUS_COMPLETED;
        peer.state(id, core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE, status, 0, 1, 4096, 4096);
        if (id % 500 == 0) {
            QCoreApplication::processEvents();
        }
    }
    // Every event of the filling is handled before anything is timed.
    waitFor([] { return false; }, 500);
    std::printf("records_first_page_fill_seconds: %.1f (%d records)\n", filling.elapsed() / 1000.0,
                kRecords);

    CoreTransferRecordActions cardActions(caller);
    AppCardCommands cards(cardActions, core.services.toasts());
    RecordPageContext recordPages({.caller = caller, .events = &eventStream}, cards.environment());

    QQmlEngine engine;
    registerPlimoQmlModules(engine, core.services.locale());
    QQuickWindow window;
    window.resize(1100, 760);
    window.show();
    // As the application does: buffered delegates are built between frames.
    engine.setIncubationController(window.incubationController());
    waitFor([&] { return window.isExposed(); }, 5000);

    // Both components are loaded before timing, as the application's pages are.
    QQmlComponent bare(&engine);
    bare.setData(kBareList, QUrl(QStringLiteral("bench:/BareList.qml")));
    QQmlComponent page(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Plimo/Records/DesktopReceiveRecordsPage.qml")),
        QQmlComponent::PreferSynchronous);
    waitFor([&] { return !bare.isLoading() && !page.isLoading(); }, 20000);
    if (!bare.isReady() || !page.isReady()) {
        std::fprintf(stderr, "%s%s\n", qPrintable(bare.errorString()),
                     qPrintable(page.errorString()));
        return 1;
    }
    // The page's typed route, as the shell hands it over.
    const QVariantMap pageProperties{
        {QStringLiteral("route"), QVariant::fromValue(matchRoute(QStringLiteral("/receive")))},
        {QStringLiteral("context"), QVariant::fromValue<QObject*>(&recordPages)}};
    const QString newestCard = QStringLiteral("desktop-receive-row-") + QString::number(kRecords);
    const auto bareShown = [](QQuickItem* list) {
        const auto* content = list->property("contentItem").value<QQuickItem*>();
        return list->property("count").toInt() == 20 && content != nullptr &&
               !content->childItems().isEmpty();
    };
    const auto cardsShown = [&newestCard](QQuickItem* pageItem) {
        QQuickItem* card = findQuickItem(pageItem, newestCard);
        return card != nullptr && card->isVisible() && card->height() > 0;
    };

    std::vector<double> bareTimes;
    std::vector<double> pageTimes;
    std::vector<double> created;
    std::vector<double> rows;
    std::vector<double> renderStart;
    std::vector<double> framesBefore;
    std::vector<double> bareCpu;
    std::vector<double> pageCpu;
    double firstPage = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Opening b = timeToFirstFrame(window, bare, {}, bareShown);
        const Opening p = timeToFirstFrame(window, page, pageProperties, cardsShown);
        if (b.totalMs < 0 || p.totalMs < 0) {
            std::fprintf(stderr, "a view was never drawn (round %d)\n", round);
            return 1;
        }
        if (round == 0) {
            firstPage = p.totalMs;
        }
        bareTimes.push_back(b.totalMs);
        pageTimes.push_back(p.totalMs);
        created.push_back(p.createdMs);
        rows.push_back(p.rowsMs);
        renderStart.push_back(p.renderStartMs);
        framesBefore.push_back(p.framesBefore);
        bareCpu.push_back(b.cpuMs);
        pageCpu.push_back(p.cpuMs);
    }
    const double bareMs = median(bareTimes);
    const double pageMs = median(pageTimes);
    std::printf("records_first_page_ms: %.2f (first open %.2f)\n", pageMs, firstPage);
    std::printf(
        "  medians: page made %.2f, rows listed %.2f, frame with cards begun %.2f; "
        "%.0f frames before it\n",
        median(created), median(rows), median(renderStart), median(framesBefore));
    std::printf("bare_list_first_frame_ms: %.2f\n", bareMs);
    std::printf(
        "UI thread CPU to the frame (medians): page %.2f ms, bare list %.2f ms, ratio %.2f\n",
        median(pageCpu), median(bareCpu), median(pageCpu) / median(bareCpu));
    std::printf("ratio records_first_page_vs_bare_list: %.2f\n", pageMs / bareMs);
    return 0;
}
