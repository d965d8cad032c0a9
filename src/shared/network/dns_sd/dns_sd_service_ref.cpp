/*
 * Turns DNS-SD error codes into log text and ties one DNSServiceRef's socket to the Qt event loop.
 * Whenever the reference's socket is readable, DNSServiceProcessResult handles one reply, which
 * runs the callbacks registered on that reference. The destructor turns the watch off before it
 * deallocates the reference.
 */
#include "shared/network/dns_sd/dns_sd_service_ref.h"

// Debug lines (each step of a registration or resolution) are off unless enabled.
Q_LOGGING_CATEGORY(lcDnsSd, "plimo.dnssd", QtInfoMsg)

QString dnsSdErrorText(DNSServiceErrorType code) {
    const char* name = nullptr;
    switch (code) {
        case kDNSServiceErr_NoError:
            name = "NoError";
            break;
        case kDNSServiceErr_Unknown:
            name = "Unknown";
            break;
        case kDNSServiceErr_NoSuchName:
            name = "NoSuchName";
            break;
        case kDNSServiceErr_NoMemory:
            name = "NoMemory";
            break;
        case kDNSServiceErr_BadParam:
            name = "BadParam";
            break;
        case kDNSServiceErr_BadState:
            name = "BadState";
            break;
        case kDNSServiceErr_NameConflict:
            name = "NameConflict";
            break;
        case kDNSServiceErr_NoSuchRecord:
            name = "NoSuchRecord";
            break;
        default:
            break;
    }
    // A code with no case above gives only the number, as "DNSServiceErr(<code>)".
    QString text = QStringLiteral("DNSServiceErr(") + QString::number(code);
    if (name) {
        text += QStringLiteral(" ") + QString::fromLatin1(name);
    }
    return text + QStringLiteral(")");
}

DnsSdServiceRef::DnsSdServiceRef(DNSServiceRef ref) : ref_(ref) {
    // A negative descriptor means there is no socket to watch, so no notifier is made and this
    // object never processes replies.
    const int fd = DNSServiceRefSockFD(ref_);
    if (fd >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [ref = ref_] { DNSServiceProcessResult(ref); });
    }
}

DnsSdServiceRef::~DnsSdServiceRef() {
    if (notifier_) {
        // The notifier is disabled and destroyed before deallocation, so no activation can reach
        // DNSServiceProcessResult with a freed reference.
        notifier_->setEnabled(false);
        notifier_.reset();
    }
    DNSServiceRefDeallocate(ref_);
}
