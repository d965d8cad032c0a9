// The consent gate: the permit, its store, the collection it switches, the model and the
// bottom sheet's layout.
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/storage/settings_store.h"
#include "platform/system_opener.h"
#include "privacy/bottom_half_sheet.h"
#include "privacy/personal_data_collection.h"
#include "privacy/personal_data_permit.h"
#include "privacy/personal_data_permit_model.h"
#include "privacy/personal_data_permit_store.h"
#include "support/task_runner.h"

namespace {

// Taken from the permit type itself, so the cases below follow whatever policy it declares
// current; the last check of the first test pins its value.
const QString kCurrent = PersonalDataPermit::currentPolicy();
// Any date other than the current one stands for an answer given to an earlier policy.
constexpr QLatin1StringView kOlder("2025-01-01");

// An answer counts only for the policy it was given to. Only agreement to the current policy
// permits collection, and a decline of it stops the asking. Any older answer, or none, asks again.
TEST(PersonalDataPermitTest, WhatEachAnswerAllows) {
    struct Case {
        const char* name;
        std::optional<PersonalDataRecord> record;
        bool mayCollect;
        bool ask;
    };
    const Case cases[] = {
        {"no answer", std::nullopt, false, true},
        {"agreed now", PersonalDataRecord{PersonalDataChoice::agreed, kCurrent}, true, false},
        {"agreed before", PersonalDataRecord{PersonalDataChoice::agreed, kOlder}, false, true},
        {"declined now", PersonalDataRecord{PersonalDataChoice::declined, kCurrent}, false, false},
        {"declined before", PersonalDataRecord{PersonalDataChoice::declined, kOlder}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PersonalDataPermit permit(kCurrent, c.record);
        EXPECT_EQ(permit.mayCollect(), c.mayCollect);
        EXPECT_EQ(permit.shouldAskForConsent(), c.ask);
        // Whatever the prior record, agree() and decline() yield a record for the current policy;
        // they are called on a const permit, so they return new permits.
        EXPECT_EQ(permit.agree().record(),
                  (PersonalDataRecord{PersonalDataChoice::agreed, kCurrent}));
        EXPECT_EQ(permit.decline().record(),
                  (PersonalDataRecord{PersonalDataChoice::declined, kCurrent}));
        EXPECT_EQ(permit.agree().currentPolicyDate(), kCurrent);
    }
    EXPECT_EQ(kCurrent, QStringLiteral("2026-11-03"));
}

// dir is declared before file, so it is constructed first and file can take a path inside it; each
// test gets a fresh directory.
class PermitStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("prefs.ini"));
};

// The store yields a record only when both keys are present, the choice is spelt exactly "agreed"
// or "declined" (so "Agreed" fails) and the date is non-empty; anything else reads as no answer.
TEST_F(PermitStoreTest, ReadsOnlyACompleteAnswer) {
    struct Case {
        std::optional<QString> choice;
        std::optional<QString> date;
        std::optional<PersonalDataRecord> expected;
    };
    const Case cases[] = {
        {QStringLiteral("agreed"), kCurrent,
         PersonalDataRecord{PersonalDataChoice::agreed, kCurrent}},
        {QStringLiteral("declined"), kOlder,
         PersonalDataRecord{PersonalDataChoice::declined, kOlder}},
        {QStringLiteral("Agreed"), kCurrent, std::nullopt},
        {QStringLiteral("yes"), kCurrent, std::nullopt},
        {std::nullopt, kCurrent, std::nullopt},
        {QStringLiteral("agreed"), std::nullopt, std::nullopt},
        {QStringLiteral("agreed"), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.value_or(QStringLiteral("<none>")).toStdString());
        // All cases share the fixture's file, so it is deleted to start each one from empty
        // preferences.
        QFile::remove(file);
        const auto preferences = SettingsStore::openFile(file);
        if (c.choice) {
            preferences->setValue(PreferencesPersonalDataPermitStore::kChoice, *c.choice);
        }
        if (c.date) {
            preferences->setValue(PreferencesPersonalDataPermitStore::kPolicyDate, *c.date);
        }
        PreferencesPersonalDataPermitStore store(*preferences);
        // value() unwraps what run hands back; the record inside, or nullopt, is what gets
        // compared.
        EXPECT_EQ(task_runner::run(store.read()).value(), c.expected);
    }
}

TEST_F(PermitStoreTest, WritesBothKeys) {
    {
        const auto preferences = SettingsStore::openFile(file);
        PreferencesPersonalDataPermitStore store(*preferences);
        ASSERT_TRUE(task_runner::run(store.write({PersonalDataChoice::declined, kCurrent})));
    }
    QSettings reopened(file, QSettings::IniFormat);
    // The keys are spelt out literally, so renaming kChoice or kPolicyDate changes what lands on
    // disk and fails here.
    EXPECT_EQ(reopened.value(QStringLiteral("personal_data_permit.choice")),
              QStringLiteral("declined"));
    EXPECT_EQ(reopened.value(QStringLiteral("personal_data_permit.policy_date")), kCurrent);
}

// Records which collection actions ran, in order.
struct ActionLog {
    std::vector<std::string> calls;

    // The coroutine captures this, so the log must outlive the collection built from it.
    PersonalDataCollection::Action action(std::string name) {
        return [this, name]() -> QCoro::Task<> {
            calls.push_back(name);
            co_return;
        };
    }
    // The names follow the constructor's parameter order, which the expected call lists rely on.
    std::unique_ptr<PersonalDataCollection> collection() {
        return std::make_unique<PersonalDataCollection>(action("kernel"), action("diagnostics"),
                                                        action("resume"), action("pause"));
    }
};

// A store in memory that counts its writes.
class MemoryStore : public PersonalDataPermitStore {
public:
    // Returns a copy of what was last written, or nullopt before any write.
    QCoro::Task<std::optional<PersonalDataRecord>> read() override {
        co_return std::optional(stored);
    }
    QCoro::Task<> write(PersonalDataRecord record) override {
        stored = record;
        ++writes;
        co_return;
    }
    std::optional<PersonalDataRecord> stored;
    int writes = 0;
};

// Records each link and reports every open as failed; folders are not recorded.
class LinkRecorder : public SystemOpener {
public:
    QCoro::Task<bool> openFolder(QString) override { co_return false; }
    QCoro::Task<bool> openLink(QUrl link) override {
        links.append(link);
        co_return false;
    }
    QList<QUrl> links;
};

using Calls = std::vector<std::string>;

// Kernel and diagnostics start on the first agreement only. After that, declining pauses discovery
// and agreeing resumes it, and repeating a state adds no call.
TEST(PersonalDataCollectionTest, StartsOnceAndOnlyDiscoveryFollowsChanges) {
    ActionLog log;
    auto collection = log.collection();
    const PersonalDataPermit agreed = PersonalDataPermit().agree();
    const PersonalDataPermit declined = PersonalDataPermit().decline();

    // A default permit holds no answer, so nothing may start and there is nothing to pause.
    ASSERT_TRUE(task_runner::run(collection->apply(PersonalDataPermit())));
    EXPECT_EQ(log.calls, Calls{}) << "nothing ran, nothing to pause";
    ASSERT_TRUE(task_runner::run(collection->resumeDiscovery()));
    EXPECT_EQ(log.calls, Calls{}) << "not allowed";

    ASSERT_TRUE(task_runner::run(collection->apply(agreed)));
    EXPECT_EQ(log.calls, (Calls{"kernel", "diagnostics", "resume"}));
    ASSERT_TRUE(task_runner::run(collection->apply(agreed)));
    EXPECT_EQ(log.calls.size(), 3u) << "already running";

    ASSERT_TRUE(task_runner::run(collection->apply(declined)));
    // The decline already paused discovery, so this explicit pause adds no second "pause" to the
    // log.
    ASSERT_TRUE(task_runner::run(collection->pauseDiscovery()));
    ASSERT_TRUE(task_runner::run(collection->apply(agreed)));
    EXPECT_EQ(log.calls, (Calls{"kernel", "diagnostics", "resume", "pause", "resume"}));
    EXPECT_TRUE(collection->kernelStarted());
    EXPECT_TRUE(collection->diagnosticsStarted());
    EXPECT_TRUE(collection->discoveryRunning());
}

// The model starts from an agreement to an older policy, so it asks, and activation collects
// nothing. Each answer then emits one stateChanged and stores a record for the current policy, and
// it starts collection only when it agrees.
TEST(PersonalDataPermitModelTest, AnswersAreStoredShownAndApplied) {
    struct Case {
        const char* name;
        bool agree;
        Calls calls;
    };
    const Case cases[] = {
        {"agree", true, {"kernel", "diagnostics", "resume"}},
        {"don't agree", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionLog log;
        auto store = std::make_unique<MemoryStore>();
        // The raw pointer is kept before the move so the test can inspect the store the model now
        // owns; it stays valid while the model lives.
        MemoryStore* stored = store.get();
        LinkRecorder links;
        PersonalDataPermitModel model(
            PersonalDataPermit(kCurrent, PersonalDataRecord{PersonalDataChoice::agreed, kOlder}),
            std::move(store), log.collection(), &links);
        EXPECT_TRUE(model.shouldAskForConsent()) << "an answer to an older policy asks again";
        ASSERT_TRUE(task_runner::run(model.activate()));
        EXPECT_EQ(log.calls, Calls{}) << "nothing collected before the new answer";

        QSignalSpy changed(&model, &PersonalDataPermitModel::stateChanged);
        ASSERT_TRUE(task_runner::run(c.agree ? model.agree() : model.decline()));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(model.shouldAskForConsent()) << "the panel closes either way";
        EXPECT_EQ(stored->stored, (PersonalDataRecord{c.agree ? PersonalDataChoice::agreed
                                                              : PersonalDataChoice::declined,
                                                      kCurrent}));
        EXPECT_EQ(log.calls, c.calls);

        model.openPublishedPolicy();
        // The opener is reached only after pending events run, so the link count is checked after
        // draining.
        task_runner::drainEvents();
        ASSERT_EQ(links.links.size(), 1);
        EXPECT_EQ(links.links[0].path(), QStringLiteral("/privacy"));
    }
}

// While collection is allowed, Hidden and Suspended pause discovery, Active resumes it and
// Inactive changes nothing.
TEST(PersonalDataPermitModelTest, DiscoveryFollowsTheApplicationWhileAllowed) {
    ActionLog log;
    LinkRecorder links;
    PersonalDataPermitModel model(PersonalDataPermit().agree(), std::make_unique<MemoryStore>(),
                                  log.collection(), &links);
    ASSERT_TRUE(task_runner::run(model.activate()));
    // Activating an agreed model has already logged its starts; clearing leaves only the calls
    // driven by state changes.
    log.calls.clear();

    // Each list is the whole log after that step, since calls accumulate.
    const std::pair<Qt::ApplicationState, Calls> steps[] = {
        {Qt::ApplicationInactive, {}},
        {Qt::ApplicationHidden, {"pause"}},
        {Qt::ApplicationActive, {"pause", "resume"}},
        {Qt::ApplicationSuspended, {"pause", "resume", "pause"}},
        {Qt::ApplicationActive, {"pause", "resume", "pause", "resume"}},
    };
    for (const auto& [state, calls] : steps) {
        model.applicationStateChanged(state);
        task_runner::drainEvents();
        EXPECT_EQ(log.calls, calls) << int(state);
    }

    // A declined answer never starts discovery, whatever the application does.
    ActionLog declinedLog;
    PersonalDataPermitModel declined(PersonalDataPermit().decline(),
                                     std::make_unique<MemoryStore>(), declinedLog.collection(),
                                     &links);
    EXPECT_FALSE(declined.shouldAskForConsent());
    ASSERT_TRUE(task_runner::run(declined.activate()));
    declined.applicationStateChanged(Qt::ApplicationActive);
    task_runner::drainEvents();
    EXPECT_EQ(declinedLog.calls, Calls{});
}

// Per the table, the sheet's height is body plus footer, raised to half the available height and
// capped at all of it, and the body gets what the footer leaves, never below zero. For the short
// body, 100 + 150 = 250 is raised to 400, and the footer top is 400 − 150 = 250. For the tall
// body, 2150 is capped to 800, and the body gets 800 − 150 = 650.
TEST(BottomHalfSheetTest, TheFooterRestsOnTheBottomEdge) {
    struct Case {
        const char* name;
        qreal available;
        qreal footer;
        qreal body;
        BottomHalfSheetLayout expected;
    };
    const Case cases[] = {
        // A short body still gives half the available height.
        {"short body", 800, 150, 100, {400, 400, 100, 250}},
        {"medium body", 800, 150, 400, {400, 550, 400, 400}},
        // A tall body scrolls in what the footer leaves.
        {"tall body", 800, 150, 2000, {400, 800, 650, 650}},
        {"footer taller than the space", 100, 150, 300, {400, 150, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout =
            layoutBottomHalfSheet(400, c.available, c.available / 2, c.available, c.footer, c.body);
        EXPECT_EQ(layout.width, c.expected.width);
        // The expected height is clamped to the available height, so the last case's 150 is
        // checked as 100.
        EXPECT_EQ(layout.height, std::min(c.expected.height, c.available))
            << "never more than the space given";
        EXPECT_EQ(layout.bodyHeight, c.expected.bodyHeight);
        // The footer's bottom must meet the sheet's bottom; in the last case that puts the footer
        // top at 100 − 150 = −50.
        EXPECT_EQ(layout.footerTop, layout.height - c.footer);
    }
    // An infinite width yields a width of zero.
    EXPECT_EQ(layoutBottomHalfSheet(qInf(), 800, 400, 800, 100, 100).width, 0);
}

}  // namespace
