/*
 * Turns a permit into calls on the injected actions. The kernel and diagnostics are started at
 * most once, and discovery is paused or resumed as the permit and lifecycle change. Each flag
 * changes before its action is awaited, so a call that arrives during an await sees the new state
 * and does not repeat the action.
 */
#include "privacy/personal_data_collection.h"

#include "privacy/personal_data_permit.h"

PersonalDataCollection::PersonalDataCollection(Action startKernel, Action startDiagnostics,
                                               Action onResumeDiscovery, Action onPauseDiscovery)
    : startKernel_(std::move(startKernel)),
      startDiagnostics_(std::move(startDiagnostics)),
      onResumeDiscovery_(std::move(onResumeDiscovery)),
      onPauseDiscovery_(std::move(onPauseDiscovery)) {}

QCoro::Task<> PersonalDataCollection::apply(const PersonalDataPermit& permit) {
    collectAllowed_ = permit.mayCollect();
    // A withdrawn permit pauses discovery only; the kernel and diagnostics stay as they are.
    if (!collectAllowed_) {
        co_await pauseDiscovery();
        co_return;
    }
    // Each flag is set before its action runs, so a failed start is not tried again.
    if (!kernelStarted_) {
        kernelStarted_ = true;
        co_await startKernel_();
    }
    if (!diagnosticsStarted_) {
        diagnosticsStarted_ = true;
        co_await startDiagnostics_();
    }
    co_await resumeDiscovery();
}

QCoro::Task<> PersonalDataCollection::resumeDiscovery() {
    // Discovery resumes only when collection is allowed and the kernel has been started, and not
    // when it is already running.
    if (!collectAllowed_ || !kernelStarted_ || discoveryRunning_) {
        co_return;
    }
    discoveryRunning_ = true;
    co_await onResumeDiscovery_();
}

QCoro::Task<> PersonalDataCollection::pauseDiscovery() {
    if (!discoveryRunning_) {
        co_return;
    }
    // The flag is cleared before the await, so a second pause during it returns at once.
    discoveryRunning_ = false;
    co_await onPauseDiscovery_();
}
