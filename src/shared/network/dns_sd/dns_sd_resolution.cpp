/*
 * Resolves one browsed service in stages on the Qt event loop. start issues the resolve and arms a
 * limit timer; the first successful resolve answer fills host, port and TXT and issues A and AAAA
 * queries; each address answer goes to addAddress, which ends at once on IPv4 or after a settle
 * timer on IPv6. Each DNS-SD callback only converts its data and queues the work on the object.
 * finish runs at most once, drops all queries and timers, and calls done.
 */
#include "shared/network/dns_sd/dns_sd_resolution.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <QHostAddress>

namespace {

constexpr uint16_t kTypeA = kDNSServiceType_A;
constexpr uint16_t kTypeAAAA = kDNSServiceType_AAAA;

}  // namespace

QList<MdnsTxtAttribute> parseTxtRecord(const unsigned char* data, uint16_t length) {
    QList<MdnsTxtAttribute> attributes;
    // Null or empty data gives no attributes.
    if (!data || length == 0) {
        return attributes;
    }
    const uint16_t count = TXTRecordGetCount(length, data);
    for (uint16_t i = 0; i < count; ++i) {
        // Room for 255 key bytes plus the terminating NUL.
        char key[256] = {};
        uint8_t valueLength = 0;
        const void* value = nullptr;
        if (TXTRecordGetItemAtIndex(length, data, i, sizeof key, key, &valueLength, &value) !=
            kDNSServiceErr_NoError) {
            // An unreadable item is skipped, so the list may be shorter than count.
            continue;
        }
        std::optional<QByteArray> bytes;
        // A null value pointer means a bare key and becomes nullopt; a present but empty value
        // stays an empty array.
        if (value) {
            bytes = QByteArray(static_cast<const char*>(value), valueLength);
        }
        attributes.append({QString::fromUtf8(key), bytes});
    }
    return attributes;
}

std::optional<QString> addressFromRecord(const QByteArray& data, uint32_t interfaceIndex) {
    if (data.size() == 4) {
        quint32 ipv4 = 0;
        memcpy(&ipv4, data.constData(), 4);
        // A record bytes are in network byte order.
        return QHostAddress(ntohl(ipv4)).toString();
    }
    if (data.size() == 16) {
        QHostAddress address(reinterpret_cast<const quint8*>(data.constData()));
        // Link-local IPv6 needs its interface to be usable: with an index naming eth0, fe80::1
        // becomes fe80::1%eth0. Index 0 or an unknown index leaves it unscoped.
        if (address.isLinkLocal() && interfaceIndex > 0) {
            char name[IF_NAMESIZE] = {};
            if (if_indextoname(interfaceIndex, name)) {
                address.setScopeId(QString::fromLocal8Bit(name));
            }
        }
        return address.toString();
    }
    return std::nullopt;
}

DnsSdResolution::DnsSdResolution(MdnsServiceRecord service, QString domain, uint32_t interfaceIndex,
                                 Done done, QObject* parent, Clock& clock)
    : QObject(parent),
      service_(std::move(service)),
      domain_(std::move(domain)),
      interfaceIndex_(interfaceIndex),
      done_(std::move(done)),
      settleTimer_(clock),
      limitTimer_(clock) {}

DnsSdResolution::~DnsSdResolution() = default;

Result<void, QString> DnsSdResolution::start() {
    const QByteArray name = service_.name.toUtf8();
    const QByteArray type = service_.type.toUtf8();
    const QByteArray domain = domain_.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType error =
        DNSServiceResolve(&ref, 0, interfaceIndex_, name.constData(), type.constData(),
                          domain.constData(), &DnsSdResolution::onResolved, this);
    if (error != kDNSServiceErr_NoError) {
        return QString(QStringLiteral("DNSServiceResolve failed: ") + dnsSdErrorText(error));
    }
    // Once the resolve is issued the limit timer is armed: after kResolveLimit, finish reports
    // success if the service record arrived but no address did, and failure if nothing arrived.
    resolveRef_ = std::make_unique<DnsSdServiceRef>(ref);
    // Without any address, a host name is still worth handing on.
    limitTimer_.start(kResolveLimit, [this] { finish(hostKnown_); });
    return Result<void, QString>::success();
}

void DNSSD_API DnsSdResolution::onResolved(DNSServiceRef, DNSServiceFlags, uint32_t,
                                           DNSServiceErrorType error, const char*,
                                           const char* hostTarget, uint16_t port,
                                           uint16_t txtLength, const unsigned char* txtRecord,
                                           void* context) {
    auto* self = static_cast<DnsSdResolution*>(context);
    if (error != kDNSServiceErr_NoError) {
        // Even the error is queued, so finish and done do not run inside DNS-SD processing.
        QMetaObject::invokeMethod(
            self, [self] { self->finish(false); }, Qt::QueuedConnection);
        return;
    }
    QString host = QString::fromUtf8(hostTarget ? hostTarget : "");
    // The trailing root dot is dropped: printer.local. becomes printer.local.
    if (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    const int hostPort = ntohs(port);
    // Converted here, inside the callback, since only copies go into the queued call.
    const QList<MdnsTxtAttribute> attributes = parseTxtRecord(txtRecord, txtLength);
    QMetaObject::invokeMethod(
        self,
        [self, host, hostPort, attributes] {
            // Only the first answer counts; one arriving after finish or after a host is known is
            // ignored.
            if (self->finished_ || self->hostKnown_) {
                return;
            }
            // Releasing the resolve reference stops further resolve answers once the host is
            // known.
            self->resolveRef_.reset();
            self->service_.hostName = host;
            self->service_.port = hostPort;
            self->service_.attributes = attributes;
            self->hostKnown_ = true;
            qCDebug(lcDnsSd).noquote() << QStringLiteral("service record: name=") +
                                              self->service_.name + QStringLiteral(", host=") +
                                              host;
            self->queryAddresses(host);
        },
        Qt::QueuedConnection);
}

void DnsSdResolution::queryAddresses(const QString& host) {
    const QByteArray target = host.toUtf8();
    for (auto [type, slot] : {std::pair{kTypeA, &ipv4Ref_}, std::pair{kTypeAAAA, &ipv6Ref_}}) {
        DNSServiceRef ref = nullptr;
        // A query that cannot be issued leaves its slot empty; the limit timer still ends the
        // resolution.
        if (DNSServiceQueryRecord(&ref, 0, interfaceIndex_, target.constData(), type,
                                  kDNSServiceClass_IN, &DnsSdResolution::onAddress,
                                  this) == kDNSServiceErr_NoError) {
            *slot = std::make_unique<DnsSdServiceRef>(ref);
        }
    }
}

void DNSSD_API DnsSdResolution::onAddress(DNSServiceRef, DNSServiceFlags flags,
                                          uint32_t interfaceIndex, DNSServiceErrorType error,
                                          const char*, uint16_t, uint16_t, uint16_t dataLength,
                                          const void* data, uint32_t, void* context) {
    // Errors, removals (no Add flag) and answers without data are ignored.
    if (error != kDNSServiceErr_NoError || !(flags & kDNSServiceFlagsAdd) || !data) {
        return;
    }
    auto* self = static_cast<DnsSdResolution*>(context);
    const QByteArray bytes(static_cast<const char*>(data), dataLength);
    if (auto address = addressFromRecord(bytes, interfaceIndex)) {
        QMetaObject::invokeMethod(
            self, [self, address = *address] { self->addAddress(address); }, Qt::QueuedConnection);
    }
}

void DnsSdResolution::addAddress(const QString& address) {
    if (finished_) {
        return;
    }
    qCDebug(lcDnsSd).noquote() << QStringLiteral("address: name=") + service_.name +
                                      QStringLiteral(", address=") + address;
    // The same address answered twice is kept once.
    if (!service_.hostAddresses.contains(address)) {
        service_.hostAddresses.append(address);
    }
    // An IPv4 address is enough to connect: hand it on at once. An IPv6 one
    // may need a scope the peer cannot use, so give IPv4 a moment to follow.
    if (!address.contains(QLatin1Char(':'))) {
        finish(true);
    } else if (!settleTimer_.isActive()) {
        settleTimer_.start(kAddressSettle, [this] { finish(true); });
    }
}

void DnsSdResolution::finish(bool resolved) {
    // The limit, settle and address paths can all reach finish; only the first one counts.
    if (finished_) {
        return;
    }
    finished_ = true;
    settleTimer_.cancel();
    limitTimer_.cancel();
    resolveRef_.reset();
    ipv4Ref_.reset();
    ipv6Ref_.reset();
    // IPv4 first: it needs no scope.
    std::stable_sort(service_.hostAddresses.begin(), service_.hostAddresses.end(),
                     [](const QString& a, const QString& b) {
                         return !a.contains(QLatin1Char(':')) && b.contains(QLatin1Char(':'));
                     });
    // Moved into a local first, so done cannot be called twice, and the call may lead to this
    // object being scheduled for deletion.
    Done done = std::move(done_);
    if (done) {
        done(resolved ? std::optional<MdnsServiceRecord>(service_) : std::nullopt);
    }
}
