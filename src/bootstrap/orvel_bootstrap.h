#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "bridge/core_error.h"
#include "common/time/clock.h"
#include "shared/network/network_connectivity_kind.h"

class StartupTelemetry;

// The consent model of a consent-gated start.
class PersonalDataPermit {
public:
    virtual ~PersonalDataPermit() = default;
    virtual bool mayCollect() const = 0;
    virtual QCoro::Task<void> activate() = 0;
};

// Home-visible devices as the discovery snapshot counts them.
struct DeviceCounts {
    int devices = 0;
    int online = 0;
};

// What kept the application from starting, as the window tells it.
enum class StartupProblem {
    coreLibrary,   // the transfer core library is missing or cannot be loaded
    coreStore,     // the core's database cannot be opened
    corePort,      // the core cannot listen on the network
    coreIdentity,  // this device's identity cannot be made or read
    coreStart,     // the core did not start for another reason
};

// The problem a core that did not start tells of, by the refusal it answered with.
StartupProblem startupProblemOf(const CoreError& coreError);

// Everything the start-up sequence brings up, in the order it does. Each step may throw
// std::exception unless it says otherwise; the application brings up the real services and tests
// fakes. Steps not overridden do nothing.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    virtual void initUiBinding() {}
    virtual QCoro::Task<void> beforeAppRun();
    virtual QCoro::Task<void> afterAppRun();
    // Routes unhandled errors of the toolkit and of detached tasks to telemetry.
    virtual void installErrorHooks(std::shared_ptr<StartupTelemetry> telemetry);
    virtual QString documentsDirectory() { return {}; }
    // What keeps the app from writing in the documents directory; none when it can.
    virtual std::optional<QString> checkDocumentsDirectory(const QString& directory);
    // Puts the message that the directory cannot be written in the window, instead of the view.
    virtual void showUnwritableDocuments(const QString& directory);
    // Puts what kept the application from starting, and what to do, in the window instead of
    // the view.
    virtual void showStartupProblem(StartupProblem problem);
    virtual void initSendPreviewCache(const QString& directory);
    virtual void openStateStore(const QString& directory);
    // Applies the system's language; the language tag ("en", "zh-Hans").
    virtual QCoro::Task<QString> useDeviceLocale();
    virtual QCoro::Task<std::shared_ptr<PersonalDataPermit>> loadPersonalDataPermit();
    // Bridge and core start: (bridge error, core error); never throws.
    virtual QCoro::Task<CoreStart> startBridge(bool deferNetworkStart);
    virtual void createAdController() {}
    virtual void mountRootView(std::shared_ptr<PersonalDataPermit> permit);
    virtual void listenToCoreLog() {}
    virtual QCoro::Task<void> startDiscovery();
    virtual QCoro::Task<void> printPackageInfo();
    virtual QCoro::Task<std::optional<QString>> localDeviceId();
    virtual QCoro::Task<DeviceCounts> deviceCounts();
    virtual QCoro::Task<QList<NetworkConnectivityKind>> connectionKinds();
    // Where the start-up log goes; the developer log unless overridden.
    virtual void log(bool isError, const QString& message);
};

// How the sequence measures and reports.
struct BootstrapSettings {
    std::shared_ptr<StartupTelemetry> telemetry;
    std::chrono::milliseconds snapshotDelay{15000};
    // The start-up stopwatch and the snapshot's wait; the system clock when null.
    Clock* clock = nullptr;
};

enum class BootstrapEnd { success, ffiFailed, coreFailed, stepThrew, documentsUnwritable };

// Runs the start-up sequence once. Completes when the sequence has ended (the background services
// go on without being waited for); `steps` must outlive them.
QCoro::Task<BootstrapEnd> runOrvelBootstrap(StartupSteps& steps, BootstrapSettings settings = {},
                                            bool gatePersonalData = false);
