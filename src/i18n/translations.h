#pragma once

#include "i18n/app_locale.h"
#include "i18n/text_accessors.h"
#include "i18n/text_keys.h"
#include "i18n/text_table.h"
#include "i18n/text_template.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// One language's text table. Every text it lacks answers in English; the namespace getters
// (inherited) give the typed accessors: table.desktopShell().pendingCount(3).
class Translations : public TextNamespaces {
public:
    // English answers every key; `own` answers first when given.
    explicit Translations(TextTablePtr english, TextTablePtr own = nullptr);

    AppLocale locale() const { return own_->locale; }

    // The text of a key: this language's, else the English one (placeholders included).
    const QString& text(TextKey key) const {
        const QString& own = own_->text(key);
        return own.isNull() ? english_->text(key) : own;
    }
    // The text of a key with the arguments put in; a whole-number "count" argument picks the
    // singular or plural form.
    QString format(TextKey key, std::initializer_list<TextArg> args) const {
        return format(key, std::span<const TextArg>(args.begin(), args.size()));
    }
    QString format(TextKey key, std::span<const TextArg> args) const;

    // Whether this language has its own text for the key.
    bool hasOwnText(TextKey key) const { return own_->has(key); }

    // Dotted-key lookup ("records.receive.accept"): the finished text, or none for a key that
    // no table has (a namespace name alone is no key). The key must match exactly.
    std::optional<QString> lookup(QStringView dottedKey, std::span<const TextArg> args = {}) const;

private:
    TextTablePtr english_;
    TextTablePtr own_;
};
