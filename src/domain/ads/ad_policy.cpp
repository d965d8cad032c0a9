/*
 * Holds the persisted state behind full-screen ad decisions and reads and writes it as JSON,
 * checking each field strictly. AdPolicyModel starts from an initial state, replaces it with a
 * readable stored one, and then opens a new session. Its gate denies until the install age is
 * reached, then defers to the frequency policy. Every recorded event replaces the whole state
 * through replace(), which queues a background write to the state box and emits stateChanged.
 */
#include "domain/ads/ad_policy.h"

#include <QJsonValue>

#include <cmath>

#include "common/storage/state_box.h"

namespace {

// A missing or null field means no date, and a string that parses as an ISO date with milliseconds
// gives that date. Anything else throws, for example the number 5 or an unparsable string.
std::optional<QDateTime> readDate(const QJsonObject& json, const QString& name) {
    const QJsonValue value = json.value(name);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (value.isString()) {
        QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (parsed.isValid()) {
            return parsed;
        }
    }
    throw AdPolicyFormatError("Invalid date field: " + name.toStdString());
}

int64_t readInt(const QJsonObject& json, const QString& name) {
    const QJsonValue value = json.value(name);
    // Read before the check; when the value is not a number, isDouble below rejects it.
    const double number = value.toDouble();
    // Within the 64-bit range before the conversion: outside it the conversion is undefined.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // Rejects non-numbers such as the string "3", fractions such as 1.5, and values outside
    // [-2^63, 2^63). The negated form is false for NaN too, so NaN is rejected.
    if (!value.isDouble() || !(number >= -kLimit && number < kLimit) ||
        number != std::trunc(number)) {
        throw AdPolicyFormatError("Invalid integer field: " + name.toStdString());
    }
    return static_cast<int64_t>(number);
}

QJsonValue dateValue(const std::optional<QDateTime>& time) {
    // An absent time is stored as JSON null, which readDate reads back as no date.
    return time ? QJsonValue(adPolicyDateText(*time)) : QJsonValue(QJsonValue::Null);
}

QString dateOrNull(const std::optional<QDateTime>& time) {
    return time ? adPolicyDateText(*time) : QStringLiteral("null");
}

}  // namespace

QString adPolicyDateText(const QDateTime& time) {
    // Writes milliseconds and no zone offset.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

AdPolicyState AdPolicyState::initial(const QDateTime& now) {
    AdPolicyState state;
    state.firstInstallDate = now;
    // The session id is the instant in milliseconds since the epoch, as a string; the counters
    // stay zero.
    state.sessionId = QString::number(now.toMSecsSinceEpoch());
    return state;
}

AdPolicyState AdPolicyState::fromJson(const QJsonObject& json) {
    AdPolicyState state;
    const auto installed = readDate(json, QStringLiteral("firstInstallDate"));
    // The install date and session id are required; the counters are also required, because
    // readInt throws for a missing field.
    if (!installed || !json.value(QStringLiteral("sessionId")).isString()) {
        throw AdPolicyFormatError("Invalid persisted ad policy state");
    }
    state.firstInstallDate = *installed;
    state.totalTransferCount = readInt(json, QStringLiteral("totalTransferCount"));
    state.lastInterstitialTransferIndex =
        readInt(json, QStringLiteral("lastInterstitialTransferIndex"));
    state.lastInterstitialShownAt = readDate(json, QStringLiteral("lastInterstitialShownAt"));
    state.lastAppOpenShownAt = readDate(json, QStringLiteral("lastAppOpenShownAt"));
    state.lastAdShownAt = readDate(json, QStringLiteral("lastAdShownAt"));
    state.sessionAdCount = readInt(json, QStringLiteral("sessionAdCount"));
    state.sessionId = json.value(QStringLiteral("sessionId")).toString();
    return state;
}

QJsonObject AdPolicyState::toJson() const {
    // Qt's JSON objects keep their keys sorted; the reader does not depend on the order.
    return QJsonObject{
        {QStringLiteral("firstInstallDate"), adPolicyDateText(firstInstallDate)},
        {QStringLiteral("totalTransferCount"), qint64(totalTransferCount)},
        {QStringLiteral("lastInterstitialTransferIndex"), qint64(lastInterstitialTransferIndex)},
        {QStringLiteral("lastInterstitialShownAt"), dateValue(lastInterstitialShownAt)},
        {QStringLiteral("lastAppOpenShownAt"), dateValue(lastAppOpenShownAt)},
        {QStringLiteral("lastAdShownAt"), dateValue(lastAdShownAt)},
        {QStringLiteral("sessionAdCount"), qint64(sessionAdCount)},
        {QStringLiteral("sessionId"), sessionId},
    };
}

QString AdPolicyState::toString() const {
    return u"AdPolicyState(firstInstallDate: " + adPolicyDateText(firstInstallDate) +
           u", totalTransferCount: " + QString::number(totalTransferCount) +
           u", lastInterstitialTransferIndex: " + QString::number(lastInterstitialTransferIndex) +
           u", lastInterstitialShownAt: " + dateOrNull(lastInterstitialShownAt) +
           u", lastAppOpenShownAt: " + dateOrNull(lastAppOpenShownAt) + u", lastAdShownAt: " +
           dateOrNull(lastAdShownAt) + u", sessionAdCount: " + QString::number(sessionAdCount) +
           u", sessionId: " + sessionId + u")";
}

QString AdPolicyConfig::toString() const {
    return u"AdPolicyConfig(minInstallAge: " + QString::number(minInstallAge.count()) + u"ms)";
}

AdPolicyModel::AdPolicyModel(std::shared_ptr<StateBox> box, Clock& clock)
    : box_(std::move(box)), clock_(clock) {
    // Holds a usable state even when nothing is stored or the stored state is unreadable.
    state_ = AdPolicyState::initial(localNow());
}

std::unique_ptr<AdPolicyModel> AdPolicyModel::now(std::shared_ptr<StateBox> box, Clock& clock) {
    std::unique_ptr<AdPolicyModel> model(new AdPolicyModel(std::move(box), clock));
    // Without a box the state lives only in memory.
    if (model->box_) {
        if (const auto stored = model->box_->read(storageKey())) {
            try {
                model->state_ = AdPolicyState::fromJson(*stored);
            } catch (const AdPolicyFormatError&) {
                // Unreadable: the initial state replaces it.
            }
        }
        // Written back at once, so a rejected stored state is overwritten by the initial one.
        model->box_->writeInBackground(storageKey(), model->state_.toJson());
    }
    AdPolicyState session = model->state_;
    session.sessionAdCount = 0;
    // Each start gets a fresh session id from the clock and a session count of zero; replace()
    // persists that and emits stateChanged.
    session.sessionId = QString::number(model->clock_.nowMs());
    model->replace(session);
    return model;
}

AdDecision AdPolicyModel::evaluateInterstitial() const {
    const QDateTime now = localNow();
    // The config is never changed here, so minInstallAge stays 0 and only an install date later
    // than now is denied.
    if (state_.firstInstallDate.msecsTo(now) < config_.minInstallAge.count()) {
        return AdDecision::denied;
    }
    return frequencyPolicy_.evaluate(state_, now);
}

void AdPolicyModel::onTransferCompleted() {
    AdPolicyState next = state_;
    ++next.totalTransferCount;
    replace(next);
}

void AdPolicyModel::recordInterstitialShown() {
    const QDateTime now = localNow();
    AdPolicyState next = state_;
    // Marks the transfer this interstitial followed: after seven transfers the index becomes 7.
    next.lastInterstitialTransferIndex = next.totalTransferCount;
    next.lastInterstitialShownAt = now;
    next.lastAdShownAt = now;
    ++next.sessionAdCount;
    replace(next);
}

void AdPolicyModel::recordAppOpenShown() {
    const QDateTime now = localNow();
    AdPolicyState next = state_;
    next.lastAppOpenShownAt = now;
    next.lastAdShownAt = now;
    ++next.sessionAdCount;
    replace(next);
}

void AdPolicyModel::replace(AdPolicyState next) {
    // Assigned first so the write and the signal both see the new state.
    state_ = std::move(next);
    if (box_) {
        // Not for the UI thread to wait for: the file follows in the background.
        box_->writeInBackground(storageKey(), state_.toJson());
    }
    emit stateChanged();
}

QCoro::Task<void> NoOpAdManager::prepare() {
    co_return;
}

QCoro::Task<AdPresentationResult> NoOpAdManager::showInterstitial() {
    // Always unavailable, so the controller records nothing for it.
    co_return AdPresentationResult::unavailable;
}
