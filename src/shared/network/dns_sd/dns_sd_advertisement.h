#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "shared/network/completion.h"
#include "shared/network/dns_sd/dns_sd_service_ref.h"
#include "shared/network/mdns_facility.h"

// A service registered with DNSServiceRegister; start completes when the
// daemon confirms the registration.
class DnsSdAdvertisement : public QObject, public MdnsAdvertisement {
    Q_OBJECT
public:
    explicit DnsSdAdvertisement(MdnsServiceRecord record);
    ~DnsSdAdvertisement() override;

    QCoro::Task<MaybeFailure> initialize() override;
    QCoro::Task<MaybeFailure> start() override;
    QCoro::Task<MaybeFailure> stop() override;
    bool isStopped() const override { return stopped_; }

    // Why a record cannot be advertised, or none.
    static std::optional<QString> validate(const MdnsServiceRecord& record);

private:
    static void DNSSD_API onRegistered(DNSServiceRef ref, DNSServiceFlags flags,
                                       DNSServiceErrorType error, const char* name,
                                       const char* type, const char* domain, void* context);
    void finishStart(MaybeFailure result);

    MdnsServiceRecord record_;
    std::unique_ptr<DnsSdServiceRef> ref_;
    std::optional<Completion<MaybeFailure>> pendingStart_;
    bool stopped_ = false;
};
