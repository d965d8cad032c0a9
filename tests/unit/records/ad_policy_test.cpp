/*
 * Tests the persisted ad policy state and the controller that counts completed transfers and shows
 * advertisements. Each test gets a fresh temporary directory for its StateBox and a FakeClock set
 * to a fixed instant, so install date, session id and timestamps can be compared exactly.
 * AdPolicyModel::now loads the stored entry or starts a new one and writes it at once;
 * AdPolicyState::fromJson throws AdPolicyFormatError on unreadable data, and the model then starts
 * fresh. The controller tests run its coroutines on task_runner and use a presenter held open by
 * the test to check that presentations queue and that returning from one is not a trip to the
 * background.
 */
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/storage/state_box.h"
#include "domain/ads/ad_controller.h"
#include "support/fake_clock.h"
#include "support/task_runner.h"

namespace {

// Parses ISO 8601 with milliseconds, the same format the stored dates are expected in below.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

class AdPolicyTest : public ::testing::Test {
protected:
    // Opens a StateBox on the test's temporary directory; every call gives a new box over the same
    // files.
    std::shared_ptr<StateBox> box() { return StateBox::open(dir.path()); }
    QTemporaryDir dir;
    // Fixed start instant, so firstInstallDate and the session id derived from it can be compared
    // exactly.
    FakeClock clock{at("2026-03-04T05:06:07.089")};
};

TEST_F(AdPolicyTest, AMissingEntryStartsNowAndIsWrittenAtOnce) {
    auto store = box();
    auto model = AdPolicyModel::now(store, clock);
    EXPECT_EQ(model->state().totalTransferCount, 0);
    EXPECT_EQ(model->state().firstInstallDate, clock.now());
    // The session id is the clock's milliseconds as a decimal string.
    EXPECT_EQ(model->state().sessionId, QString::number(clock.nowMs()));
    const auto entry = store->read(AdPolicyModel::storageKey());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value(QStringLiteral("firstInstallDate")).toString(),
              u"2026-03-04T05:06:07.089");
    // A date that was never set is written as JSON null, not left out and not an empty string.
    EXPECT_TRUE(entry->value(QStringLiteral("lastAdShownAt")).isNull());
}

TEST_F(AdPolicyTest, UnreadableEntriesAreReplacedByAFreshState) {
    // One stored entry that fromJson must reject, with the exact message its exception must carry.
    struct Row {
        const char* json;
        const char* error;
    };
    // The first row has a numeric sessionId and fails with the general message; the others name
    // the date or integer field that is broken: text instead of a date, a fraction, or a number
    // too large.
    const Row rows[] = {
        {R"({"firstInstallDate":"2025-01-01T00:00:00.000","sessionId":5,"totalTransferCount":1,
             "lastInterstitialTransferIndex":0,"sessionAdCount":0})",
         "Invalid persisted ad policy state"},
        {R"({"firstInstallDate":"2025-01-01T00:00:00.000","sessionId":"1","totalTransferCount":1,
             "lastInterstitialTransferIndex":0,"lastAdShownAt":"yesterday","sessionAdCount":0})",
         "Invalid date field: lastAdShownAt"},
        {R"({"firstInstallDate":"2025-01-01T00:00:00.000","sessionId":"1","totalTransferCount":1.5,
             "lastInterstitialTransferIndex":0,"sessionAdCount":0})",
         "Invalid integer field: totalTransferCount"},
        {R"({"firstInstallDate":"2025-01-01T00:00:00.000","sessionId":"1","totalTransferCount":1,
             "lastInterstitialTransferIndex":1e30,"sessionAdCount":0})",
         "Invalid integer field: lastInterstitialTransferIndex"},
        {R"({"firstInstallDate":7,"sessionId":"1"})", "Invalid date field: firstInstallDate"},
    };
    for (const Row& row : rows) {
        const QJsonObject json = QJsonDocument::fromJson(row.json).object();
        try {
            AdPolicyState::fromJson(json);
            // Reached only if fromJson accepted the row.
            ADD_FAILURE() << row.json;
        } catch (const AdPolicyFormatError& error) {
            EXPECT_STREQ(error.what(), row.error);
        }
        auto store = box();
        // The same broken JSON is then stored, and the model must replace it with a fresh state
        // instead of failing.
        store->write(AdPolicyModel::storageKey(), json);
        auto model = AdPolicyModel::now(store, clock);
        EXPECT_EQ(model->state().firstInstallDate, clock.now());
        EXPECT_EQ(model->state().totalTransferCount, 0);
    }
}

// The values cross the 32-bit limits (5000000000, 2^32, 2^31), so any narrowing on read or write
// would change them.
TEST_F(AdPolicyTest, CountsBeyond32BitsAreKept) {
    const QJsonObject json = QJsonDocument::fromJson(R"({
        "firstInstallDate":"2025-01-01T00:00:00.000","sessionId":"1",
        "totalTransferCount":5000000000,"lastInterstitialTransferIndex":4294967296,
        "sessionAdCount":2147483648})")
                                 .object();
    const AdPolicyState state = AdPolicyState::fromJson(json);
    EXPECT_EQ(state.totalTransferCount, 5000000000);
    EXPECT_EQ(state.lastInterstitialTransferIndex, 4294967296);
    EXPECT_EQ(state.sessionAdCount, 2147483648);
    // A write and read again must give back an equal state.
    EXPECT_EQ(AdPolicyState::fromJson(state.toJson()), state);
}

TEST_F(AdPolicyTest, CompletedTransfersAreCountedAcrossRestartsButNothingIsShown) {
    auto store = box();
    {
        AdController controller(AdPolicyModel::now(store, clock),
                                std::make_unique<NoOpAdManager>());
        // Each completion must run to its end and add one to the count; the no-op manager shows
        // nothing, so the session ad count stays 0 and no shown time is set.
        ASSERT_TRUE(task_runner::run(controller.onTransferCompleted()));
        ASSERT_TRUE(task_runner::run(controller.onTransferCompleted()));
        EXPECT_EQ(controller.policyModel().state().totalTransferCount, 2);
        EXPECT_EQ(controller.policyModel().state().sessionAdCount, 0);
        EXPECT_FALSE(controller.policyModel().state().lastAdShownAt.has_value());
        // After dispose, a completion still runs to its end but no longer counts, so the total
        // stays at 2.
        controller.dispose();
        ASSERT_TRUE(task_runner::run(controller.onTransferCompleted()));
        EXPECT_EQ(controller.policyModel().state().totalTransferCount, 2);
    }
    // Moves the clock on so the next session id differs from the first.
    clock.advance(std::chrono::seconds(60));
    // A new model over the same store stands for a restart: the count and install date carry over,
    // while the session id is taken from the new clock time.
    auto again = AdPolicyModel::now(store, clock);
    EXPECT_EQ(again->state().totalTransferCount, 2);
    EXPECT_EQ(again->state().firstInstallDate, at("2026-03-04T05:06:07.089"));
    EXPECT_EQ(again->state().sessionId, QString::number(clock.nowMs()));
}

// A presenter that shows an advertisement until the test closes it.
class HeldAdManager : public AdManager {
public:
    // Nothing to prepare, so a presentation can start at once.
    QCoro::Task<void> prepare() override { co_return; }
    QCoro::Task<AdPresentationResult> showInterstitial() override {
        // Counts presentations as they start, then stays open until the test completes closed.
        ++shown;
        co_return co_await closed.wait();
    }
    int shown = 0;
    Completion<AdPresentationResult> closed;
};

TEST_F(AdPolicyTest, PresentationsQueueAndTheReturnFromOneIsNotAForeground) {
    auto manager = std::make_unique<HeldAdManager>();
    HeldAdManager* held = manager.get();
    // A null store keeps this model in memory only.
    AdController controller(AdPolicyModel::now(nullptr, clock), std::move(manager));
    AppOpenAdObserver observer(controller);
    auto first =
        task_runner::start(task_runner::detail::finished(controller.onTransferCompleted()));
    auto second =
        task_runner::start(task_runner::detail::finished(controller.onTransferCompleted()));
    // The second completion waits behind the first, so only one presentation has started.
    EXPECT_EQ(held->shown, 1);
    EXPECT_TRUE(controller.isPresenting());
    // Pausing and resuming while an advertisement is shown is the presentation itself, not the
    // user leaving the app.
    observer.onPaused();
    observer.onResumed();
    EXPECT_FALSE(observer.wentToBackground());
    // A single completion of closed is enough for both queued presentations to finish, as the
    // expectations below show.
    held->closed.complete(AdPresentationResult::dismissed);
    ASSERT_TRUE(task_runner::runUntil([&] { return first->value && second->value; }));
    EXPECT_EQ(held->shown, 2);
    EXPECT_EQ(controller.policyModel().state().sessionAdCount, 2);
    // Both transfers led to a presentation, so the session count is 2 and the last interstitial
    // index is the second transfer.
    EXPECT_EQ(controller.policyModel().state().lastInterstitialTransferIndex, 2);
    // Away and back while nothing is shown: an app-open presentation.
    observer.onPaused();
    EXPECT_TRUE(observer.wentToBackground());
    observer.onResumed();
    // The app-open presentation starts from queued events, so these must run before it is counted.
    task_runner::drainEvents();
    EXPECT_EQ(held->shown, 3);
    EXPECT_TRUE(controller.policyModel().state().lastAppOpenShownAt.has_value());
}

}  // namespace
