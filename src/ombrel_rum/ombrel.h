#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/storage/settings_store.h"
#include "common/time/clock.h"
#include "ombrel_rum/rum_bean.h"
#include "ombrel_rum/rum_config.h"
#include "ombrel_rum/rum_event_emitter.h"
#include "ombrel_rum/rum_http.h"
#include "ombrel_rum/rum_pipeline.h"
#include "ombrel_rum/rum_records.h"

class QNetworkAccessManager;

namespace ombrel {

// What the page observer needs of the client.
class RumPageClient {
public:
    virtual ~RumPageClient() = default;
    virtual void reportEvent(const QString& name) = 0;
    virtual void sendPerformance(const QString& url) = 0;
    virtual QString performanceUrl() const = 0;
};

// Where the client keeps and reads what it does not own.
struct ClientEnvironment {
    // The install id lives here under "OMBREL_ID".
    std::shared_ptr<SettingsStore> store;
    // The package version, read when the configuration gives none.
    std::function<QCoro::Task<std::optional<QString>>()> packageVersion;
    RumTimings timings;
    // The wall time and the countdowns of batching and the delayed queries; the system clock
    // when null.
    Clock* clock = nullptr;
};

// The real-user-monitoring client: batches logs and events and reports them
// over HTTP. Lives on the UI thread; nothing of it throws into its caller.
class Ombrel : public QObject, public RumPageClient {
    Q_OBJECT
public:
    using SuccessCallback = std::function<void(const Response&)>;
    using FailCallback = std::function<void(const Failure&)>;

    Ombrel(Config config, ClientEnvironment environment, QObject* parent = nullptr);
    ~Ombrel() override;

    // The clients that are alive (constructed and not destroyed), oldest first.
    static std::vector<Ombrel*> instances();

    const Config& config() const { return config_; }
    const Bean& bean() const { return *bean_; }
    EventEmitter& emitter() { return emitter_; }
    bool isDestroyed() const { return destroyed_; }
    const RumTimings& timings() const { return environment_.timings; }
    Clock& clock() const { return *environment_.clock; }
    // Requests sent and not yet handled.
    int requestsInFlight() const { return requestsInFlight_; }

    void setConfig(std::optional<QString> ext1, std::optional<QString> ext2,
                   std::optional<QString> ext3, std::optional<QString> uin = std::nullopt);
    // A log record of level "2048" / "-1".
    void report(Json msg);
    void infoAll(Json msg);
    void reportEvent(const QString& name) override;
    // One request; returns when it is handled.
    QCoro::Task<> send(Options options, SuccessCallback success = {}, FailCallback fail = {});
    // Switches the client off for good.
    void destroy();

    void sendPerformance(const QString& url) override;
    QString performanceUrl() const override { return config_.performanceUrl; }

private:
    void init();
    void setAid();
    void queueLog(Json msg, const QString& level, const char* errorText);
    void logTransportFailure(const Options& options, const QString& error);
    QCoro::Task<> readPackageVersion();

    Config config_;
    ClientEnvironment environment_;
    EventEmitter emitter_;
    std::optional<Bean> bean_;
    Stage<NormalLog> normalLogPipeline_;
    Stage<EventLog> eventPipeline_;
    bool destroyed_ = false;
    int requestsInFlight_ = 0;
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace ombrel
