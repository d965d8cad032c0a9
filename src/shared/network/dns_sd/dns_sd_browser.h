#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

#include "shared/network/dns_sd/dns_sd_service_ref.h"
#include "shared/network/dns_sd/resolve_queue.h"
#include "shared/network/mdns_facility.h"

class DnsSdResolution;

// Browses one service type with DNSServiceBrowse. Resolving a found service
// runs DNSServiceResolve, then DNSServiceQueryRecord for its A and AAAA
// records; every outcome arrives as an event on the Qt event loop.
class DnsSdBrowser : public MdnsBrowser {
    Q_OBJECT
public:
    explicit DnsSdBrowser(QString type, QObject* parent = nullptr);
    ~DnsSdBrowser() override;

    QCoro::Task<DiscoveryResult<>> initialize() override;
    QCoro::Task<DiscoveryResult<>> start() override;
    QCoro::Task<DiscoveryResult<>> stop() override;
    bool isStopped() const override { return stopped_; }
    QCoro::Task<DiscoveryResult<>> resolve(MdnsServiceRecord service) override;

private:
    struct KnownService {
        QString domain;
        QSet<uint32_t> interfaces;
        // Reported again when the service goes: a loss carries no TXT of its own.
        std::optional<MdnsServiceRecord> lastResolved;
    };

    static void DNSSD_API onBrowse(DNSServiceRef ref, DNSServiceFlags flags,
                                   uint32_t interfaceIndex, DNSServiceErrorType error,
                                   const char* name, const char* type, const char* domain,
                                   void* context);
    void handleBrowse(bool added, uint32_t interfaceIndex, const QString& name,
                      const QString& domain);
    void finishResolution(const QString& name, std::optional<MdnsServiceRecord> record);
    // Starts the resolution of a known service; an error when it cannot start.
    std::optional<QString> startResolution(const QString& name);
    // The resolution of `name` ended or it left the queue: starts those it made room for.
    void resolutionEnded(const QString& name);
    MdnsServiceRecord bareRecord(const QString& name) const;

    QString type_;
    std::unique_ptr<DnsSdServiceRef> ref_;
    QHash<QString, KnownService> known_;
    QHash<QString, DnsSdResolution*> resolutions_;
    ResolveQueue queue_;
    bool stopped_ = false;
};
