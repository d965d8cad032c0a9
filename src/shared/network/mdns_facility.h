#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

#include "shared/network/discovery_failure.h"

// One TXT attribute: a key and its raw value (none for a key without "=").
using MdnsTxtAttribute = std::pair<QString, std::optional<QByteArray>>;

// A DNS-SD service as advertised or as found.
struct MdnsServiceRecord {
    QString name;  // instance name
    QString type;  // e.g. "_plimo-core._tcp"
    std::optional<QString> hostName;
    QStringList hostAddresses;
    int port = 0;
    QList<MdnsTxtAttribute> attributes;  // in order

    bool operator==(const MdnsServiceRecord&) const = default;
};

struct MdnsBrowserEvent {
    enum class Kind { found, resolved, updated, lost, resolveFailed, other };
    Kind kind = Kind::other;
    std::optional<MdnsServiceRecord> service;
};

// A published service.
class MdnsAdvertisement {
public:
    virtual ~MdnsAdvertisement() = default;
    virtual QCoro::Task<DiscoveryResult<>> initialize() = 0;
    virtual QCoro::Task<DiscoveryResult<>> start() = 0;
    virtual QCoro::Task<DiscoveryResult<>> stop() = 0;
    virtual bool isStopped() const = 0;
};

// Browses one service type and resolves what it finds; results arrive as events.
class MdnsBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasEventStream() const { return true; }
    virtual QCoro::Task<DiscoveryResult<>> initialize() = 0;
    virtual QCoro::Task<DiscoveryResult<>> start() = 0;
    virtual QCoro::Task<DiscoveryResult<>> stop() = 0;
    virtual bool isStopped() const = 0;
    // Starts resolving a found service; the outcome comes as a resolved or
    // resolve-failed event.
    virtual QCoro::Task<DiscoveryResult<>> resolve(MdnsServiceRecord service) = 0;

signals:
    void serviceEvent(const MdnsBrowserEvent& event);
    void streamError(const DiscoveryFailure& error);
};

// Makes advertisements and browsers (DNS-SD on the real system, a fake in tests).
class MdnsFacility {
public:
    virtual ~MdnsFacility() = default;
    virtual std::shared_ptr<MdnsAdvertisement> createAdvertisement(MdnsServiceRecord record) = 0;
    virtual std::shared_ptr<MdnsBrowser> createBrowser(QString type) = 0;
};
