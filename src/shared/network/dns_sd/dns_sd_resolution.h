#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/error/result.h"
#include "common/time/clock.h"
#include "shared/network/dns_sd/dns_sd_service_ref.h"
#include "shared/network/mdns_facility.h"

// Resolves one found service: its SRV and TXT records, then the addresses of
// its host. Reports once: the record with its first IPv4 address (or the IPv6
// addresses seen within a short settle time when no IPv4 one comes), or none
// when it could not be resolved.
class DnsSdResolution : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<MdnsServiceRecord>)>;

    // How long to wait for an IPv4 address after a first IPv6 one.
    static constexpr std::chrono::milliseconds kAddressSettle{250};
    // How long the whole resolution may take.
    static constexpr std::chrono::milliseconds kResolveLimit{5000};

    DnsSdResolution(MdnsServiceRecord service, QString domain, uint32_t interfaceIndex, Done done,
                    QObject* parent = nullptr, Clock& clock = Clock::system());
    ~DnsSdResolution() override;

    // Fails when the resolve could not even be asked for.
    Result<void, QString> start();

private:
    static void DNSSD_API onResolved(DNSServiceRef ref, DNSServiceFlags flags,
                                     uint32_t interfaceIndex, DNSServiceErrorType error,
                                     const char* fullName, const char* hostTarget, uint16_t port,
                                     uint16_t txtLength, const unsigned char* txtRecord,
                                     void* context);
    static void DNSSD_API onAddress(DNSServiceRef ref, DNSServiceFlags flags,
                                    uint32_t interfaceIndex, DNSServiceErrorType error,
                                    const char* fullName, uint16_t rrType, uint16_t rrClass,
                                    uint16_t dataLength, const void* data, uint32_t ttl,
                                    void* context);
    void queryAddresses(const QString& host);
    void addAddress(const QString& address);
    void finish(bool resolved);

    MdnsServiceRecord service_;
    QString domain_;
    uint32_t interfaceIndex_;
    Done done_;
    std::unique_ptr<DnsSdServiceRef> resolveRef_;
    std::unique_ptr<DnsSdServiceRef> ipv4Ref_;
    std::unique_ptr<DnsSdServiceRef> ipv6Ref_;
    OneShot settleTimer_;
    OneShot limitTimer_;
    bool hostKnown_ = false;
    bool finished_ = false;
};

// The TXT attributes of a raw TXT record, in order.
QList<MdnsTxtAttribute> parseTxtRecord(const unsigned char* data, uint16_t length);
// The text form of an A (4 bytes) or AAAA (16 bytes) record; link-local IPv6
// addresses carry the interface as their scope. None for other sizes.
std::optional<QString> addressFromRecord(const QByteArray& data, uint32_t interfaceIndex);
