#pragma once

#include <QCoro/QCoroTask>

#include <functional>

class PersonalDataPermit;

// The services that collect personal data, switched by the permit: the core's network and
// telemetry start at most once per process and are never stopped here; discovery follows
// every change.
class PersonalDataCollection {
public:
    using Action = std::function<QCoro::Task<>()>;

    PersonalDataCollection(Action startKernel, Action startDiagnostics, Action onResumeDiscovery,
                           Action onPauseDiscovery);

    QCoro::Task<> apply(const PersonalDataPermit& permit);
    QCoro::Task<> resumeDiscovery();
    QCoro::Task<> pauseDiscovery();

    bool collectAllowed() const { return collectAllowed_; }
    bool kernelStarted() const { return kernelStarted_; }
    bool diagnosticsStarted() const { return diagnosticsStarted_; }
    bool discoveryRunning() const { return discoveryRunning_; }

private:
    Action startKernel_;
    Action startDiagnostics_;
    Action onResumeDiscovery_;
    Action onPauseDiscovery_;
    bool collectAllowed_ = false;
    bool kernelStarted_ = false;
    bool diagnosticsStarted_ = false;
    bool discoveryRunning_ = false;
};
