#include "privacy/personal_data_permit_store.h"

#include "common/storage/preferences_store.h"

PreferencesPersonalDataPermitStore::PreferencesPersonalDataPermitStore(
    PreferencesStore& preferences)
    : preferences_(preferences) {}

QCoro::Task<std::optional<PersonalDataRecord>> PreferencesPersonalDataPermitStore::read() {
    const auto choiceText = preferences_.getString(choiceKey());
    const auto choice = choiceText ? personalDataChoiceFromName(*choiceText) : std::nullopt;
    const auto date = preferences_.getString(policyDateKey());
    if (!choice || !date || date->isEmpty()) {
        co_return std::nullopt;
    }
    co_return PersonalDataRecord{*choice, *date};
}

QCoro::Task<> PreferencesPersonalDataPermitStore::write(PersonalDataRecord record) {
    preferences_.setString(choiceKey(), personalDataChoiceName(record.choice));
    preferences_.setString(policyDateKey(), record.policyDate);
    co_return;
}
