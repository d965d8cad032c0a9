/*
 * Holds one language's texts as a vector indexed by TextKey, with an optional singular form beside
 * each. englishTextTable fills every slot from the compiled-in English. parseTextTable fills only
 * the keys a JSON object gives and leaves the rest null.
 */
#include "i18n/text_table.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTextTable, "plimo.i18n.table")

int TextTable::size() const {
    int count = 0;
    for (const QString& text : texts) {
        count += text.isNull() ? 0 : 1;
    }
    return count;
}

const QString& TextTable::text(TextKey key, qint64 count) const {
    const QString& singular = singulars[std::size_t(key)];
    // A null singular, as for texts without forms, falls back to the general text whatever the
    // count.
    if (!singular.isNull() && takesSingularForm(locale, count)) {
        return singular;
    }
    return text(key);
}

TextTablePtr englishTextTable() {
    auto table = std::make_shared<TextTable>();
    table->locale = AppLocale::en;
    for (int i = 0; i < kTextKeyCount; ++i) {
        const QStringView text = englishText(TextKey(i));
        // fromRawData wraps the compiled-in characters without copying, so they must outlive the
        // table.
        table->texts[std::size_t(i)] = QString::fromRawData(text.data(), text.size());
        const QStringView singular = englishSingularText(TextKey(i));
        // Only keys with a singular form get a non-null singular.
        if (!singular.isEmpty()) {
            table->singulars[std::size_t(i)] =
                QString::fromRawData(singular.data(), singular.size());
        }
    }
    return table;
}

TextTableResult parseTextTable(AppLocale locale, const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Any JSON that is not an object fails the whole table.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return QString(u"text table " + appLocaleTag(locale) + u" is not a JSON object: " +
                       parseError.errorString());
    }
    auto table = std::make_shared<TextTable>();
    table->locale = locale;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<TextKey> key = textKeyFromName(it.key());
        if (!key) {
            qCWarning(lcTextTable)
                << "text table" << appLocaleTag(locale) << "has an unknown key:" << it.key();
            continue;
        }
        QString text;
        QString singular;
        if (it.value().isObject()) {
            const QJsonObject forms = it.value().toObject();
            // Exactly two members, both strings: {"one": "1 message", "other": "{count} messages"}
            // passes. A third form or a number fails the whole table, even after earlier keys were
            // read.
            if (forms.size() != 2 || !forms.value(u"one").isString() ||
                !forms.value(u"other").isString()) {
                return QString(u"text table " + appLocaleTag(locale) +
                               u" has forms other than one and other at " + it.key());
            }
            singular = forms.value(u"one").toString();
            text = forms.value(u"other").toString();
        } else if (it.value().isString()) {
            text = it.value().toString();
        } else {
            return QString(u"text table " + appLocaleTag(locale) + u" has a value that is not " +
                           u"text at " + it.key());
        }
        // An empty text, or an empty "other", is dropped with its singular and leaves the slot
        // null.
        if (text.isEmpty()) {
            qCWarning(lcTextTable)
                << "text table" << appLocaleTag(locale) << "has an empty text at" << it.key();
            continue;
        }
        table->texts[std::size_t(*key)] = text;
        if (!singular.isEmpty()) {
            table->singulars[std::size_t(*key)] = singular;
        }
    }
    return TextTablePtr(std::move(table));
}
