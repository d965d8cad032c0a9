/*
 * Advertises one service record through DNSServiceRegister. validate checks name, port and TXT
 * sizes and initialize runs it; start builds the TXT record and registers, keeping the returned
 * reference in ref_ until stop. start does nothing more while registered, and once stopped the
 * advertisement cannot be started again. The registration callback only logs.
 */
#include "shared/network/dns_sd/dns_sd_advertisement.h"

#include <arpa/inet.h>

namespace {

// Both limits count UTF-8 bytes; a TXT item is stored behind a one-byte length, hence 255.
constexpr int kMaxLabelBytes = 63;
constexpr int kMaxTxtItemBytes = 255;

DiscoveryFailure advertisementFailure(const QString& message) {
    return DiscoveryFailure::mdnsError(message, QStringLiteral("DnsSdAdvertisement"));
}

}  // namespace

DnsSdAdvertisement::DnsSdAdvertisement(MdnsServiceRecord record) : record_(std::move(record)) {}

DnsSdAdvertisement::~DnsSdAdvertisement() = default;

Result<void, QString> DnsSdAdvertisement::validate(const MdnsServiceRecord& record) {
    using Valid = Result<void, QString>;
    const QByteArray name = record.name.toUtf8();
    // Counted in bytes, not characters: a name of 32 two-byte characters is 64 bytes and fails.
    if (name.isEmpty() || name.size() > kMaxLabelBytes) {
        return Valid::failure(QStringLiteral("instance name must be 1 to 63 bytes: ") +
                              record.name);
    }
    if (record.port <= 0 || record.port > 65535) {
        return Valid::failure(QStringLiteral("invalid port: ") + QString::number(record.port));
    }
    for (const auto& [key, value] : record.attributes) {
        // An item is key, '=' and value; a key without a value has no '='. Key "id" with value
        // "abc" gives 2 + 1 + 3 = 6 bytes, and a bare "id" gives 2.
        const qsizetype size = key.toUtf8().size() + (value ? value->size() + 1 : 0);
        if (key.isEmpty() || size > kMaxTxtItemBytes) {
            return Valid::failure(QStringLiteral("invalid TXT attribute: ") + key);
        }
    }
    return Valid::success();
}

QCoro::Task<DiscoveryResult<>> DnsSdAdvertisement::initialize() {
    if (auto valid = validate(record_); valid.hasError()) {
        co_return advertisementFailure(valid.error());
    }
    co_return DiscoveryResult<>::success();
}

QCoro::Task<DiscoveryResult<>> DnsSdAdvertisement::start() {
    if (stopped_) {
        co_return advertisementFailure(QStringLiteral("advertisement already stopped"));
    }
    if (ref_) {
        co_return DiscoveryResult<>::success();
    }
    TXTRecordRef txt;
    TXTRecordCreate(&txt, 0, nullptr);
    for (const auto& [key, value] : record_.attributes) {
        const QByteArray keyBytes = key.toUtf8();
        // A missing value sets a bare key, while an empty value sets the key followed by '=' and
        // nothing.
        if (value) {
            TXTRecordSetValue(&txt, keyBytes.constData(), static_cast<uint8_t>(value->size()),
                              value->constData());
        } else {
            TXTRecordSetValue(&txt, keyBytes.constData(), 0, nullptr);
        }
    }
    const QByteArray name = record_.name.toUtf8();
    const QByteArray type = record_.type.toUtf8();
    DNSServiceRef ref = nullptr;
    // The port goes in network byte order, and this is the callback context, so the advertisement
    // must outlive ref_.
    const DNSServiceErrorType error =
        DNSServiceRegister(&ref, 0, 0, name.constData(), type.constData(), nullptr, nullptr,
                           htons(static_cast<uint16_t>(record_.port)), TXTRecordGetLength(&txt),
                           TXTRecordGetBytesPtr(&txt), &DnsSdAdvertisement::onRegistered, this);
    // Freed on both outcomes, before the error is checked.
    TXTRecordDeallocate(&txt);
    if (error != kDNSServiceErr_NoError) {
        co_return advertisementFailure(QStringLiteral("DNSServiceRegister failed: ") +
                                       dnsSdErrorText(error));
    }
    ref_ = std::make_unique<DnsSdServiceRef>(ref);
    co_return DiscoveryResult<>::success();
}

void DNSSD_API DnsSdAdvertisement::onRegistered(DNSServiceRef, DNSServiceFlags,
                                                DNSServiceErrorType error, const char* name,
                                                const char*, const char*, void* context) {
    // Runs inside DNSServiceProcessResult, while the advertisement still owns its ref.
    const auto* self = static_cast<const DnsSdAdvertisement*>(context);
    // The name the daemon actually used, which may differ from record_.name after a conflict
    // rename; null becomes empty.
    const QString registered = QString::fromUtf8(name ? name : "");
    if (error != kDNSServiceErr_NoError) {
        qCWarning(lcDnsSd).noquote() << QStringLiteral("registration failed: name=") +
                                            self->record_.name + QStringLiteral(", ") +
                                            dnsSdErrorText(error);
    } else {
        qCDebug(lcDnsSd).noquote() << QStringLiteral("registered: name=") + registered;
    }
}

QCoro::Task<DiscoveryResult<>> DnsSdAdvertisement::stop() {
    // Set before ref_ is released, so a later start refuses to register even if this one was never
    // started.
    stopped_ = true;
    ref_.reset();
    co_return DiscoveryResult<>::success();
}
