#pragma once

#include <QCoro/QCoroTask>

#include <optional>

#include "privacy/personal_data_permit.h"

class PreferencesStore;

// Where the answer to the privacy policy is kept.
class PersonalDataPermitStore {
public:
    virtual ~PersonalDataPermitStore() = default;
    virtual QCoro::Task<std::optional<PersonalDataRecord>> read() = 0;
    virtual QCoro::Task<> write(PersonalDataRecord record) = 0;
};

// The answer in the preferences store, as "personal_data_permit.choice" ("agreed" or
// "declined") and "personal_data_permit.policy_date". Anything else reads as no answer.
class PreferencesPersonalDataPermitStore : public PersonalDataPermitStore {
public:
    static QString choiceKey() { return QStringLiteral("personal_data_permit.choice"); }
    static QString policyDateKey() { return QStringLiteral("personal_data_permit.policy_date"); }

    explicit PreferencesPersonalDataPermitStore(PreferencesStore& preferences);

    QCoro::Task<std::optional<PersonalDataRecord>> read() override;
    QCoro::Task<> write(PersonalDataRecord record) override;

private:
    PreferencesStore& preferences_;
};
