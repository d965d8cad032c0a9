#pragma once

#include "i18n/app_locale.h"
#include "i18n/text_table.h"

#include <QFuture>

// Where the tables of the languages other than English come from. Each table is a unit of
// its own, read the first time its language is built.
class TextTableSource {
public:
    virtual ~TextTableSource() = default;
    // Starts reading the language's table; the future gives the table or the error.
    virtual QFuture<TextTableResult> load(AppLocale locale) = 0;
};

// Reads the tables compiled into the program as resources, off the calling thread.
class ResourceTextTableSource : public TextTableSource {
public:
    QFuture<TextTableResult> load(AppLocale locale) override;

    // The resource path of a language's table, as ":/i18n/tables/pt-BR.json".
    static QString resourcePath(AppLocale locale);
};
