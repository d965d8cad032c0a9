#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/error/app_error.h"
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

// Everything the start-up sequence brings up, in the order it does. Each step may throw
// std::exception unless it says otherwise; the desktop fills them with the real services and
// tests with fakes. Steps left empty do nothing.
struct BootstrapSteps {
    std::function<void()> initUiBinding;
    std::function<QCoro::Task<void>()> beforeAppRun;
    std::function<QCoro::Task<void>()> afterAppRun;
    std::shared_ptr<StartupTelemetry> telemetry;
    // Routes unhandled errors of the toolkit and of detached tasks to telemetry.
    std::function<void(std::shared_ptr<StartupTelemetry>)> installErrorHooks;
    std::function<QString()> documentsDirectory;
    // What keeps the app from writing in the documents directory; none when it can.
    std::function<std::optional<QString>(const QString& directory)> checkDocumentsDirectory;
    // Puts the message that the directory cannot be written in the window, instead of the view.
    std::function<void(const QString& directory)> showUnwritableDocuments;
    std::function<void(const QString&)> initSendPreviewCache;
    std::function<void(const QString&)> openStateStore;
    // Applies the system's language; the language tag ("en", "zh-Hans").
    std::function<QCoro::Task<QString>()> useDeviceLocale;
    std::function<QCoro::Task<std::shared_ptr<PersonalDataPermit>>()> loadPersonalDataPermit;
    // Bridge and core start: (bridge error, core error); never throws.
    std::function<QCoro::Task<std::pair<AppError, AppError>>(bool deferNetworkStart)> startBridge;
    std::function<void()> createAdController;
    std::function<void(std::shared_ptr<PersonalDataPermit>)> mountRootView;
    std::function<void()> initKernelLogListener;
    std::function<QCoro::Task<void>()> startDiscovery;
    std::function<QCoro::Task<void>()> printPackageInfo;
    std::function<QCoro::Task<std::optional<QString>>()> localDeviceId;
    std::function<QCoro::Task<DeviceCounts>()> deviceCounts;
    std::function<QCoro::Task<QList<NetworkConnectivityKind>>()> connectionKinds;
    std::chrono::milliseconds snapshotDelay{15000};
    // Where the start-up log goes; the developer log when empty.
    std::function<void(bool isError, const QString& message)> log;
    // The start-up stopwatch and the snapshot's wait; the system clock when null.
    Clock* clock = nullptr;
};

enum class BootstrapEnd { success, ffiFailed, coreFailed, stepThrew, documentsUnwritable };

// Runs the start-up sequence once. Completes when the sequence has ended (the background services
// go on without being waited for).
QCoro::Task<BootstrapEnd> runOrvelBootstrap(BootstrapSteps steps, bool gatePersonalData = false);
