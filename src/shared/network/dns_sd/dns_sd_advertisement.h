#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "common/error/result.h"
#include "shared/network/dns_sd/dns_sd_service_ref.h"
#include "shared/network/mdns_facility.h"

// A service registered with DNSServiceRegister. Start completes once the
// daemon has taken the registration; its name probing goes on in the
// background (the daemon renames the instance on a conflict) and its outcome
// is only logged, so that browsing need not wait for it.
class DnsSdAdvertisement : public QObject, public MdnsAdvertisement {
    Q_OBJECT
public:
    explicit DnsSdAdvertisement(MdnsServiceRecord record);
    ~DnsSdAdvertisement() override;

    QCoro::Task<DiscoveryResult<>> initialize() override;
    QCoro::Task<DiscoveryResult<>> start() override;
    QCoro::Task<DiscoveryResult<>> stop() override;
    bool isStopped() const override { return stopped_; }

    // Whether a record can be advertised, or why not.
    static Result<void, QString> validate(const MdnsServiceRecord& record);

private:
    static void DNSSD_API onRegistered(DNSServiceRef ref, DNSServiceFlags flags,
                                       DNSServiceErrorType error, const char* name,
                                       const char* type, const char* domain, void* context);

    MdnsServiceRecord record_;
    std::unique_ptr<DnsSdServiceRef> ref_;
    bool stopped_ = false;
};
