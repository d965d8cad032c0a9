#pragma once

#include "i18n/app_locale.h"
#include "i18n/text_table_source.h"
#include "i18n/translations.h"

#include <QCoroTask>

#include <memory>
#include <stdexcept>

using TranslationsPtr = std::shared_ptr<const Translations>;

// A language's table could not be made available.
class TextTableLoadError : public std::runtime_error {
public:
    explicit TextTableLoadError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Builds a language's table: English at once, any other language after its table unit has
// been read from `source`. Throws TextTableLoadError when the unit cannot be read.
QCoro::Task<TranslationsPtr> buildTranslations(AppLocale locale, TextTableSource& source,
                                               TextTablePtr english);

// Builds a table at once; only English needs no loading, so any other language throws
// TextTableLoadError.
TranslationsPtr buildTranslationsSync(AppLocale locale, TextTablePtr english);
