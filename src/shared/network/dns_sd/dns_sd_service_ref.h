#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <dns_sd.h>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcDnsSd)

// "DNSServiceErr(<code>)" with the symbolic name where known.
QString dnsSdErrorText(DNSServiceErrorType code);

// Owns one DNSServiceRef and feeds its socket into the Qt event loop. Replies
// are processed on the thread that owns this object.
class DnsSdServiceRef {
public:
    explicit DnsSdServiceRef(DNSServiceRef ref);
    ~DnsSdServiceRef();

    DnsSdServiceRef(const DnsSdServiceRef&) = delete;
    DnsSdServiceRef& operator=(const DnsSdServiceRef&) = delete;

private:
    DNSServiceRef ref_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
