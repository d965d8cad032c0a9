/*
 * Value logic of the privacy permit: a stored answer counts only when its policy date equals the
 * date in force. agree() and decline() return new permits stamped with that date and leave this
 * one unchanged.
 */
#include "privacy/personal_data_permit.h"

QString personalDataChoiceName(PersonalDataChoice choice) {
    // Any choice other than agreed is named "declined".
    return choice == PersonalDataChoice::agreed ? QStringLiteral("agreed")
                                                : QStringLiteral("declined");
}

std::optional<PersonalDataChoice> personalDataChoiceFromName(const QString& name) {
    if (name == u"agreed") {
        return PersonalDataChoice::agreed;
    }
    if (name == u"declined") {
        return PersonalDataChoice::declined;
    }
    return std::nullopt;
}

PersonalDataPermit::PersonalDataPermit(QString currentPolicyDate,
                                       std::optional<PersonalDataRecord> record)
    : currentPolicyDate_(std::move(currentPolicyDate)), record_(std::move(record)) {}

bool PersonalDataPermit::matchesCurrentPolicy() const {
    // Plain string equality: an answer recorded for another date counts as no answer.
    return record_ && record_->policyDate == currentPolicyDate_;
}

bool PersonalDataPermit::mayCollect() const {
    // A refusal of the policy in force gives mayCollect false and shouldAskForConsent false, so
    // the user is neither collected from nor asked again.
    return matchesCurrentPolicy() && record_->choice == PersonalDataChoice::agreed;
}

bool PersonalDataPermit::shouldAskForConsent() const {
    return !matchesCurrentPolicy();
}

PersonalDataPermit PersonalDataPermit::agree() const {
    return PersonalDataPermit(currentPolicyDate_,
                              PersonalDataRecord{PersonalDataChoice::agreed, currentPolicyDate_});
}

PersonalDataPermit PersonalDataPermit::decline() const {
    return PersonalDataPermit(currentPolicyDate_,
                              PersonalDataRecord{PersonalDataChoice::declined, currentPolicyDate_});
}
