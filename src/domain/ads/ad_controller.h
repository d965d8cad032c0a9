#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

#include "common/async/completion.h"
#include "domain/ads/ad_policy.h"

// Serialises full-screen presentations after completed transfers and returns to the
// foreground. The application makes one at start-up and hands it to what reports transfers.
class AdController : public QObject {
    Q_OBJECT
public:
    AdController(std::unique_ptr<AdPolicyModel> policy, std::unique_ptr<AdManager> manager,
                 QObject* parent = nullptr);
    ~AdController() override;

    AdPolicyModel& policyModel() { return *policy_; }
    bool isPresenting() const { return isPresenting_; }

    // Counts the transfer, then queues an interstitial when the policy allows.
    QCoro::Task<void> onTransferCompleted();
    QCoro::Task<void> onAppForeground();
    void dispose();

private:
    enum class Kind { interstitial, appOpen };
    QCoro::Task<void> enqueueFullscreenPresentation(Kind kind);
    QCoro::Task<void> present(Kind kind, Completion<bool> previous, Completion<bool> done);

    std::unique_ptr<AdPolicyModel> policy_;
    std::unique_ptr<AdManager> manager_;
    Completion<bool> presentationQueue_;
    bool isPresenting_ = false;
    bool disposed_ = false;
};

// Calls the controller's onAppForeground when the application comes back from the background,
// but not when it returns from a presentation of the controller.
class AppOpenAdObserver : public QObject {
    Q_OBJECT
public:
    explicit AppOpenAdObserver(AdController& controller, QObject* parent = nullptr);

    void onPaused();
    void onResumed();
    bool wentToBackground() const { return wentToBackground_; }

private:
    AdController& controller_;
    bool wentToBackground_ = false;
};
