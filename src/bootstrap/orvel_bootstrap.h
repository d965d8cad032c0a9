#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "bootstrap/startup_failure.h"
#include "bridge/core_error.h"
#include "common/time/clock.h"
#include "shared/network/network_connectivity_kind.h"

class StartupTelemetry;

// The consent model of a consent-gated start.
class PersonalDataPermit {
public:
    virtual ~PersonalDataPermit() = default;
    virtual bool mayCollect() const = 0;
    virtual StepTask activate() = 0;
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

// Everything the start-up sequence brings up, in the order it does. A step that fails says why in
// its result and throws nothing; the application brings up the real services and tests fakes.
// Steps not overridden do nothing.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    virtual StepResult<> initUiBinding();
    virtual StepTask beforeAppRun();
    virtual StepTask afterAppRun();
    // Routes unhandled errors of the toolkit and of detached tasks to telemetry.
    virtual void installErrorHooks(std::shared_ptr<StartupTelemetry> telemetry);
    virtual StepResult<QString> documentsDirectory();
    // What keeps the app from writing in the documents directory; none when it can.
    virtual std::optional<QString> checkDocumentsDirectory(const QString& directory);
    // Puts the message that the directory cannot be written in the window, instead of the view.
    virtual StepResult<> showUnwritableDocuments(const QString& directory);
    // Puts what kept the application from starting, and what to do, in the window instead of
    // the view.
    virtual StepResult<> showStartupProblem(StartupProblem problem);
    virtual StepResult<> initSendPreviewCache(const QString& directory);
    virtual StepResult<> openStateStore(const QString& directory);
    // Applies the system's language; the language tag ("en", "zh-Hans").
    virtual QCoro::Task<StepResult<QString>> useDeviceLocale();
    virtual QCoro::Task<StepResult<std::shared_ptr<PersonalDataPermit>>> loadPersonalDataPermit();
    // Bridge and core start: where and why it stopped otherwise.
    virtual QCoro::Task<CoreStart> startBridge(bool deferNetworkStart);
    virtual StepResult<> createAdController();
    virtual StepResult<> mountRootView(std::shared_ptr<PersonalDataPermit> permit);
    virtual StepResult<> listenToCoreLog();
    virtual StepTask startDiscovery();
    virtual StepTask printPackageInfo();
    virtual QCoro::Task<StepResult<std::optional<QString>>> localDeviceId();
    virtual QCoro::Task<StepResult<DeviceCounts>> deviceCounts();
    virtual QCoro::Task<StepResult<QList<NetworkConnectivityKind>>> connectionKinds();
    // Whether the application is going (its window gone): the background steps end quietly.
    virtual bool stopping() const;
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

// How the sequence ended; `stopped`: the application went while the core started.
enum class BootstrapEnd {
    success,
    ffiFailed,
    coreFailed,
    stepFailed,
    documentsUnwritable,
    stopped
};

// Runs the start-up sequence once. Completes when the sequence has ended (the background services
// go on without being waited for); `steps` must outlive them.
QCoro::Task<BootstrapEnd> runOrvelBootstrap(StartupSteps& steps, BootstrapSettings settings = {},
                                            bool gatePersonalData = false);
