#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/time/clock.h"

class StateBox;

// The persisted policy of full-screen advertisements.
struct AdPolicyState {
    QDateTime firstInstallDate;
    int64_t totalTransferCount = 0;
    int64_t lastInterstitialTransferIndex = 0;
    std::optional<QDateTime> lastInterstitialShownAt;
    std::optional<QDateTime> lastAppOpenShownAt;
    std::optional<QDateTime> lastAdShownAt;
    int64_t sessionAdCount = 0;
    QString sessionId;

    static AdPolicyState initial(const QDateTime& now);
    // Throws AdPolicyFormatError.
    static AdPolicyState fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QString toString() const;

    bool operator==(const AdPolicyState&) const = default;
};

class AdPolicyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Local date-time as "2026-01-02T03:04:05.678" (microseconds appended when not zero).
QString adPolicyDateText(const QDateTime& time);

struct AdPolicyConfig {
    std::chrono::milliseconds minInstallAge{0};
    QString toString() const;
};

enum class AdDecision { allowed, denied };
enum class AdPresentationResult { dismissed, unavailable };

// Decides between presentations once the install age allows; the only one allows all.
class FullscreenAdFrequencyPolicy {
public:
    virtual ~FullscreenAdFrequencyPolicy() = default;
    virtual AdDecision evaluate(const AdPolicyState& state, const QDateTime& now) const = 0;
};

class AllowAllFullscreenAdFrequencyPolicy : public FullscreenAdFrequencyPolicy {
public:
    AdDecision evaluate(const AdPolicyState&, const QDateTime&) const override {
        return AdDecision::allowed;
    }
};

// The persisted holder of AdPolicyState: each change is written to the state box under
// "AdPolicyModel".
class AdPolicyModel : public QObject {
    Q_OBJECT
public:
    static QString storageKey() { return QStringLiteral("AdPolicyModel"); }

    // Reads (and rewrites) the stored state, then starts a new session.
    static std::unique_ptr<AdPolicyModel> now(std::shared_ptr<StateBox> box,
                                              Clock& clock = Clock::system());

    const AdPolicyState& state() const { return state_; }
    const AdPolicyConfig& config() const { return config_; }

    AdDecision evaluateInterstitial() const;
    void onTransferCompleted();
    void recordInterstitialShown();
    void recordAppOpenShown();

signals:
    void stateChanged();

private:
    AdPolicyModel(std::shared_ptr<StateBox> box, Clock& clock);
    // Stored times are local.
    QDateTime localNow() const { return clock_.now().toLocalTime(); }
    void replace(AdPolicyState next);

    std::shared_ptr<StateBox> box_;
    Clock& clock_;
    AdPolicyConfig config_;
    AllowAllFullscreenAdFrequencyPolicy frequencyPolicy_;
    AdPolicyState state_;
};

// The presenter of full-screen advertisements.
class AdManager {
public:
    virtual ~AdManager() = default;
    virtual QCoro::Task<void> prepare() = 0;
    virtual QCoro::Task<AdPresentationResult> showInterstitial() = 0;
};

// Shows nothing: every presentation is unavailable.
class NoOpAdManager : public AdManager {
public:
    QCoro::Task<void> prepare() override;
    QCoro::Task<AdPresentationResult> showInterstitial() override;
};
