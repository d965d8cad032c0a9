#include "i18n/translations.h"

Translations::Translations(TextTablePtr english, TextTablePtr own)
    : english_(std::move(english)), own_(own ? std::move(own) : english_) {}

std::optional<QString> Translations::lookup(QStringView dottedKey,
                                            std::span<const TextArg> args) const {
    const std::optional<TextKey> key = textKeyFromName(dottedKey);
    if (!key) {
        return std::nullopt;
    }
    if (args.empty()) {
        return text(*key);
    }
    return fillTemplate(text(*key), args);
}
