/*
 * Fills texts from this language's table, else English: format chooses the table by has(key) and a
 * numeric "count" picks the plural form; lookup first resolves a dotted name to a key.
 */
#include "i18n/translations.h"

Translations::Translations(TextTablePtr english, TextTablePtr own)
    : english_(std::move(english)), own_(own ? std::move(own) : english_) {}

QString Translations::format(TextKey key, std::span<const TextArg> args) const {
    const TextTable& table = own_->has(key) ? *own_ : *english_;
    for (const TextArg& arg : args) {
        // The first "count" carrying a number decides the form, zero included; a count given as
        // text falls through to the plain form.
        if (arg.name() == u"count" && arg.number()) {
            return fillTemplate(table.text(key, *arg.number()), args);
        }
    }
    return fillTemplate(table.text(key), args);
}

std::optional<QString> Translations::lookup(QStringView dottedKey,
                                            std::span<const TextArg> args) const {
    const std::optional<TextKey> key = textKeyFromName(dottedKey);
    if (!key) {
        return std::nullopt;
    }
    // Without arguments the stored text comes back with its placeholders unfilled.
    if (args.empty()) {
        return text(*key);
    }
    return format(*key, args);
}
