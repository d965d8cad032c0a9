#pragma once

#include <QCoro/QCoroTask>

#include <optional>

#include "common/storage/setting.h"
#include "privacy/personal_data_permit.h"

class SettingsStore;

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
    static inline const Setting<QString> kChoice{QStringLiteral("personal_data_permit.choice"), {}};
    static inline const Setting<QString> kPolicyDate{
        QStringLiteral("personal_data_permit.policy_date"), {}};

    explicit PreferencesPersonalDataPermitStore(SettingsStore& preferences);

    QCoro::Task<std::optional<PersonalDataRecord>> read() override;
    QCoro::Task<> write(PersonalDataRecord record) override;

private:
    SettingsStore& preferences_;
};
