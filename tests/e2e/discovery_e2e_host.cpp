// One host of the discovery test bed. Runs the application's discovery
// service over the system's DNS-SD daemon and prints what it sees:
//   EVENT <kind> peer=<id> host=<host> ips=[..] port=<n>
//   CONNECT peer=<id> host=<host> ips=[..] port=<n>
//   LOG <LEVEL> <line>
// With --core it runs on the transfer core beside the program (through the
// bridge) and also prints
//   LOCAL device=<id> peer=<peer id> port=<listen port>
//   DEVICE id=<id> status=<CONNECTED|DISCONNECTED|UNKNOWN>
// With --timeline FILE it also writes every line, the Qt log and a few start-up
// phases ("PHASE <name>") to FILE with wall-clock times, for the test bed's
// timings. It stops discovery cleanly on SIGTERM or SIGINT.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include "bootstrap/app_services.h"
#include "bridge/core_client.h"
#include "bridge/core_requests.h"
#include "common/logger/message_handler.h"
#include "e2e_device_table.h"
#include "e2e_peer_stubs.h"
#include "shared/network/core_peer_adapters.h"
#include "shared/network/dns_sd/dns_sd_facility.h"
#include "shared/network/mdns_peer_discovery_session.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"

namespace {

// The signal handler writes to one end and a socket notifier reads the other on the event loop, so
// the handler itself makes only a single write() call. The -1s mean the pair is not yet created.
int signalPipe[2] = {-1, -1};

// The handler that was installed before onQtMessage. Every message not printed as a LOG line is
// passed on to it.
QtMessageHandler previousMessageHandler = nullptr;

// "[time] WORD | message\n       Error: error" -> "LOG WORD message | error".
QString printedLogLine(const QString& line) {
    // Worked example: "[12:00] INFO | started\n       Error: boom" is cut after "] " to "INFO |
    // started…". The first " | " becomes a space, and the error block becomes " | boom", which
    // gives "LOG INFO started | boom".
    QString text = line.mid(line.indexOf(QStringLiteral("] ")) + 2);
    text.replace(text.indexOf(QStringLiteral(" | ")), 3, QStringLiteral(" "));
    text.replace(QStringLiteral("\n       Error: "), QStringLiteral(" | "));
    return QStringLiteral("LOG ") + text;
}

// Application log lines are printed instead of written to the log file.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString category = QString::fromLatin1(context.category);
    // Application lines return here before the previous handler runs, so they reach stdout (and
    // the timeline) but not the log file.
    if (category == QStringLiteral("plimo.app")) {
        printLine(printedLogLine(message));
        return;
    }
    // Every other category goes to the timeline only when one is open, then on to the previous
    // handler.
    markTimeline(QStringLiteral("QT ") + category + QStringLiteral(": ") + message);
    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
    }
}

void onSignal(int) {
    // The reader ignores the byte's value; only its arrival wakes the notifier.
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

QString describe(const NetworkDiscoveryEvent& event) {
    // All three service events share one field layout and differ only in their kind word.
    const auto service = [](const char* kind, const DiscoveredPeerService& s) -> QString {
        return QStringLiteral("EVENT ") + QString::fromLatin1(kind) + QStringLiteral(" peer=") +
               s.peerId + QStringLiteral(" host=") + s.host + QStringLiteral(" ips=") +
               formatList(s.ips) + QStringLiteral(" port=") + QString::number(s.port);
    };
    return std::visit(
        [&](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DiscoveryServiceResolved>) {
                return service("ServiceResolved", e.service);
            } else if constexpr (std::is_same_v<E, DiscoveryServiceUpdated>) {
                return service("ServiceUpdated", e.service);
            } else if constexpr (std::is_same_v<E, DiscoveryServiceLost>) {
                return service("ServiceLost", e.service);
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStarted>) {
                return QStringLiteral("EVENT ScanningStarted");
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStopped>) {
                return QStringLiteral("EVENT ScanningStopped reason=") + stopReasonName(e.reason);
            } else if constexpr (std::is_same_v<E, DiscoveryRestartRequested>) {
                return QStringLiteral("EVENT RestartRequested reason=") +
                       restartReasonName(e.reason);
            } else {
                return QStringLiteral("EVENT Error ") + e.error.toString();
            }
        },
        event);
}

QCoro::Task<bool> startCore(CoreClient& core) {
    auto start = core.start();
    const CoreStart started = co_await std::move(start);
    // The phase is marked whether or not the start succeeded, so the timeline shows when the
    // attempt ended.
    markTimeline(QStringLiteral("PHASE core started and listening"));
    if (!started) {
        printLine(QStringLiteral("CORE failed ") + started.error().error.toString());
        co_return false;
    }
    co_return true;
}

// Prints "LOCAL ..."; runs beside discovery, as it is only for the test bed.
QCoro::Task<void> describeCore(CoreRequests& caller) {
    // The two requests run one after the other, device first. Either failing ends the process with
    // status 1.
    auto deviceCall = caller.getLocalDeviceInfo();
    const auto device = co_await std::move(deviceCall);
    auto peerCall = caller.getLocalPeerInfo();
    const auto peer = co_await std::move(peerCall);
    if (!device || !peer) {
        printLine(QStringLiteral("CORE failed to describe itself"));
        QCoreApplication::exit(1);
        co_return;
    }
    printLine(QStringLiteral("LOCAL device=") +
              QString::fromStdString(device->deviceinfo().deviceid()) + QStringLiteral(" peer=") +
              QString::fromStdString(peer->peerid()) + QStringLiteral(" port=") +
              QString::number(peer->listenport()));
}

QCoro::Task<void> run(NetworkDiscoveryService& service, AppServices& services,
                      E2eDeviceTable* devices) {
    // devices is non-null only with --core. In that case the core must be running before discovery
    // starts, since the provider and connector then ask it.
    if (devices) {
        auto core = startCore(services.core());
        if (!co_await std::move(core)) {
            QCoreApplication::exit(1);
            co_return;
        }
        devices->start();
        // Not awaited: the LOCAL line is produced alongside discovery's start and may print before
        // or after START.
        describeCore(services.core());
    }
    // START is printed once either way. A failed start does not end the process, which keeps
    // running until a signal arrives.
    const DiscoveryResult<> started = co_await service.start();
    printLine(started.hasError() ? QStringLiteral("START failed ") + started.error().toString()
                                 : QStringLiteral("START done"));
}

QCoro::Task<void> shutDown(NetworkDiscoveryService& service) {
    // STOPPED is printed, and the loop quits, only once stop() has finished.
    co_await service.stop();
    printLine(QStringLiteral("STOPPED"));
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Taken before Qt is set up and before the timeline is open, then written later with this
    // stamp so "main entered" reflects the real entry time.
    const QByteArray enteredMain = timelineNow();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("peer-id"), QStringLiteral("This host's peer id."), QStringLiteral("id")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("The advertised port."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("core"),
                      QStringLiteral("Use the transfer core beside the program instead of "
                                     "--peer-id and --port.")});
    parser.addOption({QStringLiteral("timeline"),
                      QStringLiteral("Also write every line with its wall-clock time to file."),
                      QStringLiteral("file")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("timeline"))) {
        if (!openTimeline(parser.value(QStringLiteral("timeline")))) {
            return 2;
        }
        markTimeline(QStringLiteral("PHASE main entered"), enteredMain);
        // With a timeline, DNS-SD debug output is enabled as well, so it reaches onQtMessage and
        // lands in the timeline.
        QLoggingCategory::setFilterRules(
            QStringLiteral("plimo.dnssd.debug=true\nplimo.app.debug=true"));
    } else {
        QLoggingCategory::setFilterRules(QStringLiteral("plimo.app.debug=true"));
    }
    // Above the application's own handler, which would write to the log file.
    installMessageHandler();
    // Installed after installMessageHandler so the handler it forwards to is the application's
    // own.
    previousMessageHandler = qInstallMessageHandler(onQtMessage);
    const bool withCore = parser.isSet(QStringLiteral("core"));
    // Without --core, --peer-id is required; showHelp(2) prints usage and exits with code 2.
    if (!withCore && !parser.isSet(QStringLiteral("peer-id"))) {
        parser.showHelp(2);
    }
    // Built in both modes but used only without --core. A non-numeric --port gives 0 through
    // toInt().
    const LocalPeerInfo local{parser.value(QStringLiteral("peer-id")),
                              parser.value(QStringLiteral("port")).toInt()};

    // The socket pair serves as a self-pipe between the signal handler and the event loop, and
    // must exist before the handlers are installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    AppServices services;
    DnsSdFacility dnsSd;
    std::shared_ptr<LocalPeerInfoProvider> provider;
    std::shared_ptr<LanPeerConnector> connector;
    std::unique_ptr<E2eDeviceTable> devices;
    // With --core, peer info and connections go through the core bridge and a device table prints
    // statuses. Otherwise a fixed peer and a connector that only prints CONNECT lines are used.
    if (withCore) {
        services.makeBridge();
        CoreRequests& caller = services.core();
        provider = std::make_shared<CoreLocalPeerInfoProvider>(caller);
        connector = std::make_shared<CoreLanPeerConnector>(caller);
        devices = std::make_unique<E2eDeviceTable>(caller, services.events());
    } else {
        provider = std::make_shared<FixedLocalPeerInfoProvider>(local);
        connector = std::make_shared<PrintingLanPeerConnector>();
    }
    NetworkDiscoveryService service(
        [=, &services, &dnsSd] {
            return std::make_unique<NetworkDiscoveryController>(
                services.connectivity(), [=, &dnsSd] {
                    return std::make_shared<MdnsPeerDiscoverySession>(connector, provider, dnsSd);
                });
        },
        [](const NetworkDiscoveryEvent& event) { printLine(describe(event)); });

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // Keeps a second signal from starting another shutdown while the first is still awaiting
    // stop().
    bool stopping = false;
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        // Drains the byte one signal wrote, so the notifier does not fire again for it.
        [[maybe_unused]] auto got = ::read(signalPipe[0], &byte, 1);
        if (!stopping) {
            stopping = true;
            shutDown(service);
        }
    });
    // run executes up to its first await right away, and the rest continues on the event loop that
    // app.exec() enters.
    run(service, services, devices.get());
    return app.exec();
}
