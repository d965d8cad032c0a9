/*
 * Implements a reporting client. The constructor adds itself to a process-wide list of live
 * instances, fills bean_ (its query parameters are appended to every request URL) and builds two
 * pipelines. Normal logs pass through throttle, format, error-limit, pv, whitelist and report
 * stages, and events pass through throttle and event-report stages. The install id is read from or
 * written to the store on a later event-loop turn. send appends the bean query, awaits the HTTP
 * exchange and calls success on 2xx or fail otherwise. A 403 status destroys the client, after
 * which send does nothing.
 */
#include "ombrel_rum/ombrel.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QUrl>

#include <algorithm>

#include "ombrel_rum/rum_install_id.h"
#include "ombrel_rum/rum_log.h"
#include "ombrel_rum/rum_stages.h"

namespace ombrel {

namespace {

// A function-local static, created on first use; it holds raw, non-owning pointers that the
// destructor and destroy remove.
std::vector<Ombrel*>& liveClients() {
    static std::vector<Ombrel*> clients;
    return clients;
}

const Setting<QString> kInstallId{QStringLiteral("OMBREL_ID"), {}};

QString urlWithoutQuery(const QString& url) {
    const QUrl parsed(url);
    return parsed.scheme() + QStringLiteral("://") + parsed.host() + parsed.path();
}

}  // namespace

Ombrel::Ombrel(Config config, ClientEnvironment environment, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      environment_(std::move(environment)),
      network_(new QNetworkAccessManager(this)) {
    // Without an injected clock, the system clock is used for bean_'s start time and for
    // throttling.
    if (environment_.clock == nullptr) {
        environment_.clock = &Clock::system();
    }
    liveClients().push_back(this);
    // init fills bean_ before the pipelines are built and before the first onConfigChange event is
    // emitted.
    init();
    const auto& timings = environment_.timings;
    // Both pipelines throttle with the same emitter, the same throttleMs and the same clock.
    normalLogPipeline_ = createPipeline<NormalLog>({
        createThrottlePipe<NormalLog>(emitter_, timings.throttleMs, *environment_.clock),
        &formatNormalLogPipe,
        createErrorLogLimitPipe(),
        createPvPipe(*this, timings.pvDelayMs),
        createWhitelistPipe(*this, timings.whitelistDelayMs),
        createReportPipe(*this),
    });
    eventPipeline_ = createPipeline<EventLog>({
        createThrottlePipe<EventLog>(emitter_, timings.throttleMs, *environment_.clock),
        createEventReportPipe(*this),
    });
    // The event carries a pointer to the live config_, not a copy.
    emitter_.emitEvent("onConfigChange", &config_);
}

// destroy may already have removed this entry; std::remove on a missing pointer leaves the list
// unchanged.
Ombrel::~Ombrel() {
    auto& clients = liveClients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
}

// Returns a copy, so later construction or destruction does not change a list a caller is
// iterating over.
std::vector<Ombrel*> Ombrel::instances() {
    return liveClients();
}

void Ombrel::init() {
    bean_.emplace(config_.ext1, config_.ext2, config_.ext3, config_.uin, config_.version,
                  environment_.clock->nowMs(), config_.id);
    // The package version is looked up only when the config gave no version and a provider was
    // supplied.
    if (config_.version.isEmpty() && environment_.packageVersion) {
        readPackageVersion();
    }
    // Queued, so setAid runs on a later event-loop turn; until then bean_ has no aid.
    QMetaObject::invokeMethod(this, &Ombrel::setAid, Qt::QueuedConnection);
    qCInfo(lcOmbrelCritical).noquote()
        << QStringLiteral("init ombrel config finish bean val: ") + bean_->toQuery();
}

QCoro::Task<> Ombrel::readPackageVersion() {
    QPointer<Ombrel> self(this);
    const auto version = co_await environment_.packageVersion();
    // The version is ignored if the client died during the wait, if the lookup returned nothing,
    // or if it returned an empty string.
    if (!self || !version || version->isEmpty()) {
        co_return;
    }
    config_.version = *version;
    bean_->version = *version;
}

void Ombrel::setAid() {
    // Without a store, aid is never set on bean_ or config_.
    if (!environment_.store) {
        return;
    }
    std::optional<QString> aid = environment_.store->find(kInstallId);
    // A missing id is created once and saved, so later runs with the same store reuse it.
    if (!aid) {
        aid = makeInstallId();
        environment_.store->setValue(kInstallId, *aid);
    }
    bean_->aid = *aid;
    config_.aid = *aid;
    qCInfo(lcOmbrelCritical).noquote()
        << QStringLiteral("set aid finish bean val: ") + bean_->toQuery();
}

void Ombrel::setConfig(std::optional<QString> ext1, std::optional<QString> ext2,
                       std::optional<QString> ext3, std::optional<QString> uin) {
    // config_.id is refreshed from bean_ before bean_ is rebuilt from config_.
    config_.id = bean_->id;
    if (uin) {
        config_.uin = *uin;
    }
    // ext1 to ext3 are replaced even when nullopt, which clears them; uin is kept when none is
    // given.
    config_.ext1 = std::move(ext1);
    config_.ext2 = std::move(ext2);
    config_.ext3 = std::move(ext3);
    config_.networkType = 100;
    bean_->modifyValByConfig(config_);
    emitter_.emitEvent("onConfigChange", &config_);
}

// Any exception from the pipeline is logged with errorText and swallowed, so report and infoAll
// never throw.
void Ombrel::queueLog(Json msg, const QString& level, const char* errorText) {
    try {
        NormalLog record{std::move(msg), level, config_.ext1, config_.ext2, config_.ext3};
        normalLogPipeline_({std::move(record)}, {});
    } catch (const std::exception& error) {
        qCWarning(lcOmbrelSendError) << errorText << QString::fromUtf8(error.what());
    }
}

void Ombrel::report(Json msg) {
    queueLog(std::move(msg), QStringLiteral("2048"), "report error");
}

void Ombrel::infoAll(Json msg) {
    queueLog(std::move(msg), QStringLiteral("-1"), "infoAll error");
}

void Ombrel::reportEvent(const QString& name) {
    // Empty names are dropped. Events take their ext values from bean_, while normal logs take
    // theirs from config_.
    if (name.isEmpty()) {
        return;
    }
    try {
        EventLog record{name, bean_->ext1, bean_->ext2, bean_->ext3};
        eventPipeline_({std::move(record)}, {});
    } catch (const std::exception& error) {
        qCWarning(lcOmbrelSendError) << "[reportEvent] error" << QString::fromUtf8(error.what());
    }
}

// A GET with no success or fail callback; results show only in the failure logs.
void Ombrel::sendPerformance(const QString& url) {
    Options options;
    options.url = url;
    options.method = Method::GET;
    options.type = QStringLiteral("performance");
    send(std::move(options));
}

void Ombrel::logTransportFailure(const Options& options, const QString& error) {
    qCCritical(lcOmbrelSendError).noquote()
        << QStringLiteral("ombrel request failed [") + options.type + QStringLiteral("] ") +
               methodName(options.method) + QLatin1Char(' ') + urlWithoutQuery(options.url)
        << error;
}

QCoro::Task<> Ombrel::send(Options options, SuccessCallback success, FailCallback fail) {
    if (destroyed_) {
        co_return;
    }
    const QString fullUrl =
        options.url +
        (options.url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
        bean_->toQuery();
    QPointer<Ombrel> self(this);
    ++requestsInFlight_;
    const auto result = co_await exchange(*network_, options.method, fullUrl, options.contentType,
                                          options.body, environment_.timings.requestTimeoutMs);
    // If the client died during the exchange, neither callback runs.
    if (!self) {
        co_return;
    }
    --requestsInFlight_;
    // A transport error reaches fail with no response, only the error text.
    if (result.hasError()) {
        logTransportFailure(options, result.error());
        if (fail) {
            fail(Failure{std::nullopt, result.error()});
        }
        co_return;
    }
    const Response& response = result.value();
    try {
        // Integer division accepts 200 to 299, for example 204 / 100 == 2.
        if (response.status / 100 == 2) {
            if (success) {
                success(response);
            }
            co_return;
        }
        qCWarning(lcOmbrelSendError).noquote()
            << QStringLiteral("ombrel request rejected [") + options.type + QStringLiteral("] ") +
                   methodName(options.method) + QLatin1Char(' ') + urlWithoutQuery(options.url) +
                   QStringLiteral(" status=") + QString::number(response.status) +
                   QStringLiteral(" body=") + decodeRejectedBody(response);
        // A 403 destroys the client before fail is called, so later sends return at once.
        if (response.status == 403) {
            destroy();
        }
        if (fail) {
            fail(Failure{response, QString()});
        }
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        logTransportFailure(options, text);
        if (fail) {
            try {
                fail(Failure{std::nullopt, text});
            } catch (const std::exception&) {
            }
        }
    }
}

// Idempotent. It emits "destroy" to current listeners before clearing the emitter, and leaves the
// list of live clients.
void Ombrel::destroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    auto& clients = liveClients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    emitter_.emitEvent("destroy");
    emitter_.clear();
}

}  // namespace ombrel
