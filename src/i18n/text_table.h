#pragma once

#include "i18n/app_locale.h"
#include "i18n/text_keys.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include "common/error/result.h"

// The texts one language gives, indexed by key; a null entry is a text the language lacks.
// A text whose wording follows its {count} may also have a singular form.
struct TextTable {
    AppLocale locale = AppLocale::en;
    std::vector<QString> texts = std::vector<QString>(kTextKeyCount);
    std::vector<QString> singulars = std::vector<QString>(kTextKeyCount);

    const QString& text(TextKey key) const { return texts[std::size_t(key)]; }
    // The form for `count`: the singular one where this language takes it and the table
    // has one, else the text.
    const QString& text(TextKey key, qint64 count) const;
    bool has(TextKey key) const { return !text(key).isNull(); }
    int size() const;
};

using TextTablePtr = std::shared_ptr<const TextTable>;

// The English table, built from the texts compiled into the program.
TextTablePtr englishTextTable();

// What reading a language's table file gave: the table, or why there is none.
using TextTableResult = Result<TextTablePtr, QString>;

// Reads one language's table from its JSON form (an object from dotted key to text, or to
// {"one": singular, "other": text} for a text that follows its count). A key
// the catalogue does not know and an empty text are left out (the English text answers);
// anything that is not such an object is an error.
TextTableResult parseTextTable(AppLocale locale, const QByteArray& json);
