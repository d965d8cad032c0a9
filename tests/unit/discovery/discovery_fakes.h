/*
 * Provides test doubles for each dependency of the discovery code: connectivity, lifecycle,
 * sessions, the local peer info source, the LAN connector and the DNS-SD facility. It also
 * provides launch helpers that start a coroutine and keep its outcome. The fakes record calls in
 * public counters and vectors. Many hold an optional Completion gate; when it is set, the matching
 * call suspends until the test completes the gate, so a test can stop work or move the clock in
 * the middle of a step.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "common/async/completion.h"
#include "shared/network/app_lifecycle_source.h"
#include "shared/network/mdns_facility.h"
#include "shared/network/network_connectivity_monitor.h"
#include "shared/network/network_discovery_event.h"
#include "shared/network/peer_discovery_session.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

// A prvalue copy: QCoro moves from a non-const lvalue given to co_return.
template <class T>
T copyOf(const T& value) {
    return value;
}

// gtest uses these PrintTo overloads in failure messages, so strings and discovery results print
// as readable text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const DiscoveryFailure& failure, std::ostream* out) {
    *out << failure.toString().toStdString();
}

inline void PrintTo(const DiscoveryResult<>& result, std::ostream* out) {
    *out << (result.ok() ? std::string("success") : result.error().toString().toStdString());
}

class FakeConnectivity : public NetworkConnectivityMonitor {
public:
    // Defaults to one wifi connection, so a check succeeds with one kind unless a test changes it.
    QList<NetworkConnectivityKind> kinds{NetworkConnectivityKind::wifi};
    std::optional<DiscoveryFailure> failure;
    int checks = 0;

    QCoro::Task<DiscoveryResult<QList<NetworkConnectivityKind>>> checkConnectivity() override {
        ++checks;
        // A set failure takes precedence over kinds. checks counts every call either way.
        if (failure) {
            co_return copyOf(*failure);
        }
        co_return copyOf(kinds);
    }
    void change(QList<NetworkConnectivityKind> now) {
        // kinds is updated before the signal, so a check made by a listener sees the new list.
        kinds = now;
        emit connectivityChanged(now);
    }
};

class FakeLifecycle : public AppLifecycleSource {
public:
    void resume() { emit resumed(); }
};

// A session whose start and stop complete when the test says so (at once by default).
class FakeSession : public PeerDiscoverySession {
public:
    int id = 0;
    int starts = 0;
    int stops = 0;
    std::optional<Completion<DiscoveryResult<>>> startGate;
    // Default-constructed, this is a success result; stop returns it unless a test stores a
    // failure.
    DiscoveryResult<> stopFailure;

    QCoro::Task<DiscoveryResult<>> start() override {
        ++starts;
        // With a gate, start ends with whatever result the test completes the gate with. Without a
        // gate, it succeeds at once.
        if (startGate) {
            const auto gate = *startGate;
            co_return co_await gate.wait();
        }
        co_return DiscoveryResult<>::success();
    }
    QCoro::Task<DiscoveryResult<>> stop() override {
        ++stops;
        co_return copyOf(stopFailure);
    }
    void publish(const PeerDiscoveryEvent& e) { emit peerEvent(e); }
};

// Makes FakeSessions and keeps them for inspection.
struct FakeSessionFactory {
    std::vector<std::shared_ptr<FakeSession>> made;
    bool gateStarts = false;

    std::shared_ptr<PeerDiscoverySession> make() {
        auto session = std::make_shared<FakeSession>();
        // Ids count from 1 in creation order, so a session's id is its index in made plus one.
        session->id = static_cast<int>(made.size()) + 1;
        if (gateStarts) {
            session->startGate.emplace();
        }
        made.push_back(session);
        return session;
    }
};

class FakeLocalPeerInfoProvider : public LocalPeerInfoProvider {
public:
    // The session tests rely on this default, e.g. an advertised port of 40100 and an own record
    // with peer id local-peer.
    DiscoveryResult<LocalPeerInfo> reply = LocalPeerInfo{QStringLiteral("local-peer"), 40100};
    std::optional<Completion<bool>> gate;

    QCoro::Task<DiscoveryResult<LocalPeerInfo>> getLocalPeerInfo() override {
        // The gate's bool value is ignored; only its completion releases the reply.
        if (gate) {
            const auto g = *gate;
            co_await g.wait();
        }
        co_return copyOf(reply);
    }
};

class FakeLanPeerConnector : public LanPeerConnector {
public:
    std::vector<LanPeerConnectionRequest> requests;
    DiscoveryResult<> failure;
    // When set, each connect waits for it.
    std::optional<Completion<bool>> gate;

    QCoro::Task<DiscoveryResult<>> connect(LanPeerConnectionRequest request) override {
        // The request is recorded before any wait, so a gated connect is already visible in
        // requests.
        requests.push_back(request);
        if (gate) {
            const auto g = *gate;
            co_await g.wait();
        }
        co_return copyOf(failure);
    }
};

// A DNS-SD facility driven by the test.
class FakeAdvertisement : public MdnsAdvertisement {
public:
    explicit FakeAdvertisement(MdnsServiceRecord r) : record(std::move(r)) {}
    // Keeps the record the caller asked to advertise, so tests can check its name, type, port and
    // attributes.
    MdnsServiceRecord record;
    std::optional<Completion<DiscoveryResult<>>> startGate;
    DiscoveryResult<> initFailure;
    int starts = 0;
    int stops = 0;
    bool stopped = false;

    QCoro::Task<DiscoveryResult<>> initialize() override { co_return copyOf(initFailure); }
    QCoro::Task<DiscoveryResult<>> start() override {
        ++starts;
        if (startGate) {
            const auto gate = *startGate;
            co_return co_await gate.wait();
        }
        co_return DiscoveryResult<>::success();
    }
    // Always reports an mdns error while still marking itself stopped, so tests can see that the
    // caller goes on regardless.
    QCoro::Task<DiscoveryResult<>> stop() override {
        ++stops;
        stopped = true;
        co_return DiscoveryFailure::mdnsError(QStringLiteral("stop failures are swallowed"));
    }
    bool isStopped() const override { return stopped; }
};

class FakeBrowser : public MdnsBrowser {
public:
    QString type;
    std::optional<Completion<DiscoveryResult<>>> startGate;
    DiscoveryResult<> startFailure;
    std::vector<MdnsServiceRecord> resolveRequests;
    int starts = 0;
    int stops = 0;
    bool stopped = false;

    QCoro::Task<DiscoveryResult<>> initialize() override { co_return DiscoveryResult<>::success(); }
    QCoro::Task<DiscoveryResult<>> start() override {
        ++starts;
        if (startGate) {
            const auto gate = *startGate;
            co_return co_await gate.wait();
        }
        co_return copyOf(startFailure);
    }
    QCoro::Task<DiscoveryResult<>> stop() override {
        ++stops;
        stopped = true;
        co_return DiscoveryResult<>::success();
    }
    bool isStopped() const override { return stopped; }
    QCoro::Task<DiscoveryResult<>> resolve(MdnsServiceRecord service) override {
        // Only records the request and succeeds. No resolved event follows unless the test sends
        // one.
        resolveRequests.push_back(service);
        co_return DiscoveryResult<>::success();
    }
    // Pushes one browser event. The service may be empty, as tests do for resolveFailed and
    // malformed events.
    void send(MdnsBrowserEvent::Kind kind, std::optional<MdnsServiceRecord> service) {
        emit serviceEvent(MdnsBrowserEvent{kind, std::move(service)});
    }
};

class FakeMdnsFacility : public MdnsFacility {
public:
    std::vector<std::shared_ptr<FakeAdvertisement>> advertisements;
    std::vector<std::shared_ptr<FakeBrowser>> browsers;
    // Applied to each new advertisement / browser before it is handed out.
    std::function<void(FakeAdvertisement&)> prepareAdvertisement;
    std::function<void(FakeBrowser&)> prepareBrowser;

    // The hook runs before the object is stored and returned, so any gate it sets is in place
    // before the caller can call start.
    std::shared_ptr<MdnsAdvertisement> createAdvertisement(MdnsServiceRecord record) override {
        auto advertisement = std::make_shared<FakeAdvertisement>(std::move(record));
        if (prepareAdvertisement) {
            prepareAdvertisement(*advertisement);
        }
        advertisements.push_back(advertisement);
        return advertisement;
    }
    std::shared_ptr<MdnsBrowser> createBrowser(QString type) override {
        auto browser = std::make_shared<FakeBrowser>();
        browser->type = std::move(type);
        if (prepareBrowser) {
            prepareBrowser(*browser);
        }
        browsers.push_back(browser);
        return browser;
    }
};

// A found service record of a peer, as the facility reports it after resolving.
MdnsServiceRecord peerRecord(const QString& peerId,
                             const QString& host = QStringLiteral("peer.local"),
                             QStringList ips = {QStringLiteral("10.0.0.2")}, int port = 40200);

// Starts a coroutine and keeps its result for later inspection.
template <class T>
struct Started {
    // The optional sits behind a shared_ptr so keepResult's coroutine can fill it after launch has
    // returned this copy.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    // Valid only once done() is true, since it dereferences the optional.
    const T& value() const { return **result; }
};

template <class T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
    *into = co_await std::move(task);
}

template <class T>
Started<T> launch(QCoro::Task<T> task) {
    Started<T> started;
    keepResult(std::move(task), started.result);
    return started;
}

struct StartedVoid {
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
    bool done() const { return *finished; }
};

StartedVoid launch(QCoro::Task<void> task);

// Text names of published events, e.g. "RestartRequested(initialStart)".
QString describe(const NetworkDiscoveryEvent& event);
