/*
 * Keeps the privacy-policy answer as two preference strings, the choice name and the policy date,
 * and reads them back as a record.
 */
#include "privacy/personal_data_permit_store.h"

#include "common/storage/settings_store.h"

PreferencesPersonalDataPermitStore::PreferencesPersonalDataPermitStore(SettingsStore& preferences)
    : preferences_(preferences) {}

QCoro::Task<std::optional<PersonalDataRecord>> PreferencesPersonalDataPermitStore::read() {
    const auto choice = personalDataChoiceFromName(preferences_.value(kChoice));
    const QString date = preferences_.value(kPolicyDate);
    // An unknown choice name or an empty date gives no record, so half an answer reads as none.
    if (!choice || date.isEmpty()) {
        co_return std::nullopt;
    }
    co_return PersonalDataRecord{*choice, date};
}

QCoro::Task<> PreferencesPersonalDataPermitStore::write(PersonalDataRecord record) {
    preferences_.setValue(kChoice, personalDataChoiceName(record.choice));
    preferences_.setValue(kPolicyDate, record.policyDate);
    co_return;
}
