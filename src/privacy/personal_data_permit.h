#pragma once

#include <QString>

#include <optional>

// The user's answer to the privacy policy, in this order; stored by name.
enum class PersonalDataChoice { agreed, declined };

QString personalDataChoiceName(PersonalDataChoice choice);
// "agreed" or "declined" exactly; none for anything else.
std::optional<PersonalDataChoice> personalDataChoiceFromName(const QString& name);

// One stored answer and the date of the policy it was given for.
struct PersonalDataRecord {
    PersonalDataChoice choice = PersonalDataChoice::declined;
    QString policyDate;

    bool operator==(const PersonalDataRecord&) const = default;
};

// The policy in force and the stored answer, if any.
class PersonalDataPermit {
public:
    static QString currentPolicy() { return QStringLiteral("2026-11-03"); }

    explicit PersonalDataPermit(QString currentPolicyDate = currentPolicy(),
                                std::optional<PersonalDataRecord> record = std::nullopt);

    const QString& currentPolicyDate() const { return currentPolicyDate_; }
    const std::optional<PersonalDataRecord>& record() const { return record_; }

    // Agreed, for the policy in force.
    bool mayCollect() const;
    // No answer, or an answer for another policy. A refusal of the policy in force is not
    // asked again.
    bool shouldAskForConsent() const;

    PersonalDataPermit agree() const;
    PersonalDataPermit decline() const;

    bool operator==(const PersonalDataPermit&) const = default;

private:
    bool matchesCurrentPolicy() const;

    QString currentPolicyDate_;
    std::optional<PersonalDataRecord> record_;
};
