/*
 * Tracks the instances of one service type on the Qt event loop. Browse callbacks only copy their
 * arguments and queue handleBrowse, which keeps known_ (domain, interfaces and last resolved
 * record per name) and emits found and lost events. resolve asks queue_ for room; each started
 * DnsSdResolution reports to finishResolution, which emits resolved, updated or resolveFailed and,
 * through resolutionEnded, lets the queue start the next waiting names. stop is final and drops
 * all state.
 */
#include "shared/network/dns_sd/dns_sd_browser.h"

#include "shared/network/dns_sd/dns_sd_resolution.h"

namespace {

DiscoveryFailure browserFailure(const QString& message) {
    return DiscoveryFailure::mdnsError(message, QStringLiteral("DnsSdBrowser"));
}

}  // namespace

DnsSdBrowser::DnsSdBrowser(QString type, QObject* parent)
    : MdnsBrowser(parent), type_(std::move(type)) {}

DnsSdBrowser::~DnsSdBrowser() {
    // Resolutions still running are deleted together with the browser.
    qDeleteAll(resolutions_);
}

QCoro::Task<DiscoveryResult<>> DnsSdBrowser::initialize() {
    co_return DiscoveryResult<>::success();
}

QCoro::Task<DiscoveryResult<>> DnsSdBrowser::start() {
    if (stopped_) {
        co_return browserFailure(QStringLiteral("browser already stopped"));
    }
    if (ref_) {
        co_return DiscoveryResult<>::success();
    }
    const QByteArray type = type_.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType error =
        DNSServiceBrowse(&ref, 0, 0, type.constData(), nullptr, &DnsSdBrowser::onBrowse, this);
    if (error != kDNSServiceErr_NoError) {
        co_return browserFailure(QStringLiteral("DNSServiceBrowse failed: ") +
                                 dnsSdErrorText(error));
    }
    ref_ = std::make_unique<DnsSdServiceRef>(ref);
    co_return DiscoveryResult<>::success();
}

QCoro::Task<DiscoveryResult<>> DnsSdBrowser::stop() {
    stopped_ = true;
    ref_.reset();
    for (DnsSdResolution* resolution : std::as_const(resolutions_)) {
        resolution->deleteLater();
    }
    resolutions_.clear();
    // With queue_ and known_ cleared no waiting name starts later, and queued callbacks that still
    // arrive find stopped_ set.
    queue_.clear();
    known_.clear();
    co_return DiscoveryResult<>::success();
}

void DNSSD_API DnsSdBrowser::onBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                      DNSServiceErrorType error, const char* name, const char*,
                                      const char* domain, void* context) {
    auto* self = static_cast<DnsSdBrowser*>(context);
    if (error != kDNSServiceErr_NoError) {
        // Queued like browse results, so the error is emitted on the event loop after the callback
        // returns; a stop in between silences it.
        QMetaObject::invokeMethod(
            self,
            [self, error] {
                if (!self->stopped_) {
                    emit self->streamError(
                        browserFailure(QStringLiteral("browse failed: ") + dnsSdErrorText(error)));
                }
            },
            Qt::QueuedConnection);
        return;
    }
    const bool added = flags & kDNSServiceFlagsAdd;
    const QString serviceName = QString::fromUtf8(name ? name : "");
    // A missing domain falls back to local.
    const QString serviceDomain = QString::fromUtf8(domain ? domain : "local.");
    QMetaObject::invokeMethod(
        self,
        [self, added, interfaceIndex, serviceName, serviceDomain] {
            self->handleBrowse(added, interfaceIndex, serviceName, serviceDomain);
        },
        Qt::QueuedConnection);
}

MdnsServiceRecord DnsSdBrowser::bareRecord(const QString& name) const {
    MdnsServiceRecord record;
    record.name = name;
    record.type = type_;
    return record;
}

void DnsSdBrowser::handleBrowse(bool added, uint32_t interfaceIndex, const QString& name,
                                const QString& domain) {
    if (stopped_) {
        return;
    }
    if (added) {
        qCDebug(lcDnsSd).noquote() << QStringLiteral("found: name=") + name;
        // A name seen on a second interface keeps its one entry and gains the interface; found is
        // emitted again for each add.
        KnownService& service = known_[name];
        service.domain = domain;
        service.interfaces.insert(interfaceIndex);
        emit serviceEvent(MdnsBrowserEvent{MdnsBrowserEvent::Kind::found, bareRecord(name)});
        return;
    }
    auto known = known_.find(name);
    if (known == known_.end()) {
        return;
    }
    // A name is lost only when its last interface goes: seen on interfaces 4 and 7, a removal on 4
    // leaves {7} and nothing is emitted.
    known->interfaces.remove(interfaceIndex);
    if (!known->interfaces.isEmpty()) {
        return;
    }
    // Read before the entry is removed below.
    const MdnsServiceRecord gone = known->lastResolved.value_or(bareRecord(name));
    known_.remove(name);
    // Gone while being resolved: that resolution has failed.
    if (DnsSdResolution* resolution = resolutions_.take(name)) {
        resolution->deleteLater();
        emit serviceEvent(
            MdnsBrowserEvent{MdnsBrowserEvent::Kind::resolveFailed, bareRecord(name)});
    }
    // Called even without a running resolution, since the name may be waiting in the queue and its
    // leaving can make room.
    resolutionEnded(name);
    emit serviceEvent(MdnsBrowserEvent{MdnsBrowserEvent::Kind::lost, gone});
}

QCoro::Task<DiscoveryResult<>> DnsSdBrowser::resolve(MdnsServiceRecord service) {
    if (stopped_) {
        co_return DiscoveryResult<>::success();
    }
    const auto known = known_.constFind(service.name);
    if (known == known_.constEnd() || known->interfaces.isEmpty()) {
        // Vanished before it could be resolved.
        emit serviceEvent(MdnsBrowserEvent{MdnsBrowserEvent::Kind::resolveFailed, service});
        co_return DiscoveryResult<>::success();
    }
    // Only Added::Start means this call must start the resolution; the queue starts waiting names
    // later through resolutionEnded.
    if (queue_.add(service.name) != ResolveQueue::Added::Start) {
        co_return DiscoveryResult<>::success();  // running, or waiting for room
    }
    if (auto failed = startResolution(service.name)) {
        // Hands back the slot the queue granted, which may start another waiting name.
        resolutionEnded(service.name);
        co_return browserFailure(*failed);
    }
    co_return DiscoveryResult<>::success();
}

std::optional<QString> DnsSdBrowser::startResolution(const QString& name) {
    const auto known = known_.constFind(name);
    // Expects name in known_ with at least one interface; the resolution uses whichever interface
    // the set yields first, and QSet has no defined order.
    auto* resolution = new DnsSdResolution(
        bareRecord(name), known->domain, *known->interfaces.constBegin(),
        [this, name](std::optional<MdnsServiceRecord> record) { finishResolution(name, record); },
        this);
    if (auto started = resolution->start(); started.hasError()) {
        // It never entered resolutions_ and its resolve was never issued, so it is deleted at
        // once.
        delete resolution;
        return started.error();
    }
    resolutions_.insert(name, resolution);
    return std::nullopt;
}

void DnsSdBrowser::resolutionEnded(const QString& name) {
    QStringList starting = queue_.ended(name);
    // A name that cannot start fails and ends at once, which may free room for more; those join
    // the list, so one call can work through several names.
    while (!starting.isEmpty()) {
        // Only services still known wait in the queue (a lost one leaves it).
        const QString next = starting.takeFirst();
        if (startResolution(next)) {
            emit serviceEvent(
                MdnsBrowserEvent{MdnsBrowserEvent::Kind::resolveFailed, bareRecord(next)});
            starting.append(queue_.ended(next));
        }
    }
}

void DnsSdBrowser::finishResolution(const QString& name, std::optional<MdnsServiceRecord> record) {
    if (DnsSdResolution* resolution = resolutions_.take(name)) {
        // deleteLater, because this runs from inside the resolution's own finish, through its done
        // callback.
        resolution->deleteLater();
    }
    // Runs before the stopped and known checks, so the slot is given back even when the result is
    // dropped.
    resolutionEnded(name);
    auto known = known_.find(name);
    if (stopped_ || known == known_.end()) {
        return;
    }
    if (!record) {
        emit serviceEvent(
            MdnsBrowserEvent{MdnsBrowserEvent::Kind::resolveFailed, bareRecord(name)});
        return;
    }
    // A second success for the same name is an update; the first is a resolve.
    const bool again = known->lastResolved.has_value();
    known->lastResolved = record;
    emit serviceEvent(MdnsBrowserEvent{
        again ? MdnsBrowserEvent::Kind::updated : MdnsBrowserEvent::Kind::resolved, *record});
}
