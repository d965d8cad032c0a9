/*
 * Reads a language's table from the program's resources and parses it on a QtConcurrent pool
 * thread, so the caller only gets a future.
 */
#include "i18n/text_table_source.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

TextTableResult readTable(AppLocale locale) {
    QFile file(ResourceTextTableSource::resourcePath(locale));
    // An unreadable resource becomes the error result instead of an exception.
    if (!file.open(QIODevice::ReadOnly)) {
        return QString(u"text table " + appLocaleTag(locale) + u" cannot be read: " +
                       file.errorString());
    }
    return parseTextTable(locale, file.readAll());
}

}  // namespace

QFuture<TextTableResult> ResourceTextTableSource::load(AppLocale locale) {
    return QtConcurrent::run(readTable, locale);
}

QString ResourceTextTableSource::resourcePath(AppLocale locale) {
    return u":/i18n/tables/" + appLocaleTag(locale) + u".json";
}
