/*
 * Runs full-screen presentations one after another. Each request first asks the policy model, then
 * chains its presentation behind the previous one through the Completion held in
 * presentationQueue_. When the user dismisses a presentation, it is recorded back into the model.
 * AppOpenAdObserver calls onAppForeground after a trip to the background, but ignores pauses that
 * happen while a presentation is showing. The disposed flag makes later and still-waiting requests
 * end without showing anything.
 */
#include "domain/ads/ad_controller.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcAds, "plimo.ads")

AdController::AdController(std::unique_ptr<AdPolicyModel> policy,
                           std::unique_ptr<AdManager> manager, QObject* parent)
    : QObject(parent), policy_(std::move(policy)), manager_(std::move(manager)) {
    // Starts completed so the first presentation waits on nothing.
    presentationQueue_.complete(true);
}

AdController::~AdController() {
    disposed_ = true;
}

QCoro::Task<void> AdController::onTransferCompleted() {
    if (disposed_) {
        co_return;
    }
    // Counted before the evaluation, so the decision already sees this transfer.
    policy_->onTransferCompleted();
    if (policy_->evaluateInterstitial() == AdDecision::allowed) {
        co_await enqueueFullscreenPresentation(Kind::interstitial);
    }
}

QCoro::Task<void> AdController::onAppForeground() {
    if (disposed_) {
        co_return;
    }
    if (policy_->evaluateInterstitial() == AdDecision::allowed) {
        co_await enqueueFullscreenPresentation(Kind::appOpen);
    }
}

void AdController::dispose() {
    disposed_ = true;
}

QCoro::Task<void> AdController::enqueueFullscreenPresentation(Kind kind) {
    Completion<bool> done;
    // The new completion becomes the tail of the queue. Two transfers finishing back to back
    // therefore show one after the other: the second waits on the first's done.
    Completion<bool> previous = std::exchange(presentationQueue_, done);
    present(kind, previous, done);
    // Waits on done instead of on present's task; present completes done when it finishes.
    co_await done.wait();
}

QCoro::Task<void> AdController::present(Kind kind, Completion<bool> previous,
                                        Completion<bool> done) {
    co_await previous.wait();
    // Detects whether the controller was destroyed while this coroutine was suspended.
    QPointer<AdController> self(this);
    if (!self || disposed_) {
        done.complete(true);
        co_return;
    }
    try {
        co_await manager_->prepare();
        if (!self || disposed_) {
            done.complete(true);
            co_return;
        }
        // Read by AppOpenAdObserver so the pause caused by the presentation is not taken as going
        // to the background.
        isPresenting_ = true;
        AdPresentationResult result = AdPresentationResult::unavailable;
        try {
            result = co_await manager_->showInterstitial();
        } catch (...) {
            if (self) {
                isPresenting_ = false;
            }
            // The flag is reset before rethrowing to the outer handler, which logs the error.
            throw;
        }
        if (!self) {
            done.complete(true);
            co_return;
        }
        isPresenting_ = false;
        // Only a dismissed presentation is recorded; unavailable leaves the policy state
        // unchanged.
        if (result == AdPresentationResult::dismissed) {
            if (kind == Kind::interstitial) {
                policy_->recordInterstitialShown();
            } else {
                policy_->recordAppOpenShown();
            }
        }
    } catch (const std::exception& error) {
        qCDebug(lcAds).noquote() << QStringLiteral("Fullscreen ad presentation failed: ") +
                                        QString::fromUtf8(error.what());
    }
    done.complete(true);
}

AppOpenAdObserver::AppOpenAdObserver(AdController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

void AppOpenAdObserver::onPaused() {
    if (!controller_.isPresenting()) {
        wentToBackground_ = true;
    }
}

void AppOpenAdObserver::onResumed() {
    if (!wentToBackground_) {
        return;
    }
    // Cleared first, so each background trip triggers at most one foreground call.
    wentToBackground_ = false;
    controller_.onAppForeground();
}
