// Checks the text tables themselves: every language answers exactly the keys it should,
// with the English parameter names, and no text is empty.
#include "i18n/text_table_source.h"
#include "i18n/text_template.h"
#include "i18n/translations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// On failure the problem is recorded as a test failure and an empty object is returned, so the
// calling test continues. Malformed or non-object JSON also gives an empty object.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Builds the full key set by walking every TextKey value from 0 to kTextKeyCount minus one.
QSet<QString> englishKeys() {
    QSet<QString> keys;
    for (int i = 0; i < kTextKeyCount; ++i) {
        keys.insert(textKeyName(TextKey(i)).toString());
    }
    return keys;
}

// Turns a key list into a set so missing and extra keys can be found by set difference.
QSet<QString> sorted(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

// The first few keys, sorted, for a readable failure.
std::string describe(QSet<QString> keys) {
    // With 15 keys, for example, this prints "15: " followed by the first 12 in order and ", ...".
    QStringList list(keys.begin(), keys.end());
    list.sort();
    const qsizetype shown = 12;
    QString text = QString::number(list.size()) + u": " + list.mid(0, shown).join(u", "_s);
    return (list.size() > shown ? text + u", ..." : text).toStdString();
}

// A table's value: a text, or {"one": singular, "other": text}.
struct TextForm {
    QString text;
    // True for the "one" form, whose English counterpart is the singular text.
    bool singular = false;
};

// A string gives one general form. An object with exactly the string members "one" and "other"
// gives two forms. Anything else gives an empty list, which callers report as a failure.
QList<TextForm> forms(const QJsonValue& value) {
    if (value.isString()) {
        return {{value.toString(), false}};
    }
    const QJsonObject object = value.toObject();
    if (object.size() != 2 || !object.value(u"one").isString() ||
        !object.value(u"other").isString()) {
        return {};
    }
    return {{object.value(u"one").toString(), true}, {object.value(u"other").toString(), false}};
}

// Uses the English singular only when one exists, and otherwise the general English text.
QStringView englishForm(TextKey key, bool singular) {
    const QStringView one = englishSingularText(key);
    return singular && !one.isEmpty() ? one : englishText(key);
}

// Maps each parameter name to how often it occurs. For example, "{a} and {a}" gives a→2.
QMap<QString, qsizetype> placeholderCounts(QStringView text) {
    QMap<QString, qsizetype> counts;
    for (const QString& name : templateParameters(text)) {
        counts[name] = text.count(QString(u'{' + name + u'}'));
    }
    return counts;
}

// English is read from a test resource, and every other locale from the path the source loads.
QJsonObject tableOf(AppLocale locale) {
    return readJson(locale == AppLocale::en ? u":/i18n_test/en.json"_s
                                            : ResourceTextTableSource::resourcePath(locale));
}

qsizetype braceCount(QStringView text) {
    return text.count(u'{') + text.count(u'}');
}

}  // namespace

class TextTableCheckTest : public ::testing::TestWithParam<AppLocale> {
protected:
    // Reads the table of the locale this test instance is parameterized on.
    QJsonObject table() const {
        return readJson(ResourceTextTableSource::resourcePath(GetParam()));
    }
};

TEST_P(TextTableCheckTest, HasExactlyTheEnglishKeysMinusTheLackingOnes) {
    // coverage.json lists, for each tag, the keys that language is allowed to lack. Expected is
    // the full English set minus those keys.
    const QJsonObject coverage = readJson(u":/i18n_test/coverage.json"_s);
    const QString tag = appLocaleTag(GetParam());
    ASSERT_TRUE(coverage.contains(tag));
    QSet<QString> expected = englishKeys();
    for (const QJsonValue& key : coverage.value(tag).toArray()) {
        expected.remove(key.toString());
    }
    const QSet<QString> actual = sorted(table().keys());
    EXPECT_TRUE((actual - expected).isEmpty()) << "extra: " << describe(actual - expected);
    EXPECT_TRUE((expected - actual).isEmpty()) << "missing " << describe(expected - actual);
}

TEST_P(TextTableCheckTest, UsesTheEnglishParametersAndNoEmptyTexts) {
    const QJsonObject texts = table();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const std::optional<TextKey> key = textKeyFromName(it.key());
        // Unknown key names are left to the key-set check, so they are not reported twice.
        if (!key) {
            continue;  // reported by the key-set check
        }
        SCOPED_TRACE(it.key().toStdString());
        const QList<TextForm> textForms = forms(it.value());
        EXPECT_FALSE(textForms.isEmpty()) << "neither a text nor one/other forms";
        for (const TextForm& form : textForms) {
            const QString& text = form.text;
            EXPECT_FALSE(text.trimmed().isEmpty());
            // Each form is compared with the English form of the same kind.
            const QStringView english = englishForm(*key, form.singular);
            // Each placeholder stands as often as in English: none lost, none repeated.
            EXPECT_EQ(placeholderCounts(text), placeholderCounts(english)) << text.toStdString();
            // Every brace belongs to a placeholder, as in English.
            const QStringList names = templateParameters(text);
            // Each occurrence of a placeholder accounts for two braces. Any braces beyond that
            // total are stray, and the comparison below fails.
            qsizetype placeholderBraces = 0;
            for (const QString& name : names) {
                placeholderBraces += 2 * text.count(u'{' + name + u'}');
            }
            EXPECT_EQ(braceCount(text), placeholderBraces) << text.toStdString();
            // A text has placeholders exactly when its English counterpart has braces.
            EXPECT_EQ(braceCount(english) == 0, names.isEmpty());
            EXPECT_FALSE(text.contains(u'\n'));
        }
    }
}

// A language with a singular form gives both forms wherever English does.
TEST_P(TextTableCheckTest, GivesBothFormsWhereItsGrammarHasThem) {
    // A language that never takes the singular at one has no "one" forms to check.
    if (!takesSingularForm(GetParam(), 1)) {
        GTEST_SKIP() << "one form for every count";
    }
    const QJsonObject texts = table();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const std::optional<TextKey> key = textKeyFromName(it.key());
        // Only keys that English splits into singular and general forms must be objects here.
        if (key && !englishSingularText(*key).isEmpty()) {
            EXPECT_TRUE(it.value().isObject()) << it.key().toStdString();
        }
    }
}

// No text is left in English, except a short list of words that read the same in both.
TEST_P(TextTableCheckTest, NoTextLeftInEnglish) {
    // Names and marks, and words that the language uses as they are.
    static const QSet<QString> sameInBoth = {
        u"Live"_s,  u"LIVE"_s,    u"GIF"_s,   u"FAQ"_s,    u"English"_s, u"Original"_s, u"Audio"_s,
        u"Video"_s, u"Version"_s, u"Image"_s, u"Photos"_s, u"online"_s,  u"offline"_s,  u"item"_s,
    };
    // Removes placeholders and every non-letter, so "{count} GIF" leaves "GIF", which is on the
    // list and skipped.
    static const QRegularExpression placeholdersAndMarks(u"\\{[A-Za-z0-9]+\\}|[^\\p{L}]"_s);
    const QJsonObject texts = table();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const std::optional<TextKey> key = textKeyFromName(it.key());
        if (!key) {
            continue;
        }
        for (const TextForm& form : forms(it.value())) {
            // Spaces are removed as well, so a two-word text is compared with the list as one
            // joined word.
            const QString words = QString(form.text).remove(placeholdersAndMarks);
            if (words.isEmpty() || sameInBoth.contains(words)) {
                continue;  // only placeholders and punctuation, or a reviewed word
            }
            // A text that still has letters must differ from the matching English form.
            EXPECT_NE(form.text.toStdString(),
                      englishForm(*key, form.singular).toString().toStdString())
                << it.key().toStdString();
        }
    }
}

// A table written in another script has no sentence in Latin letters, whether it is the English
// text or another one: only names and marks read the same in both.
TEST_P(TextTableCheckTest, NoSentenceInLatinLettersInAnotherScript) {
    const AppLocale locale = GetParam();
    if (locale != AppLocale::ja && locale != AppLocale::ko && locale != AppLocale::zhHans &&
        locale != AppLocale::zhHant) {
        GTEST_SKIP() << "written in Latin letters";
    }
    static const QRegularExpression placeholders(u"\\{[A-Za-z0-9]+\\}"_s);
    // Matches three or more Latin words joined by spaces, apostrophes or hyphens. A two-word name
    // still passes. Placeholders are removed first so that their names are not counted as words.
    static const QRegularExpression latinWords(u"[A-Za-z]+(?:[ '-]+[A-Za-z]+){2,}"_s);
    const QJsonObject texts = table();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        for (const TextForm& form : forms(it.value())) {
            const QString text = QString(form.text).remove(placeholders);
            EXPECT_FALSE(latinWords.match(text).hasMatch())
                << it.key().toStdString() << ": " << form.text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TextTableCheckTest,
                         ::testing::Values(AppLocale::de, AppLocale::es, AppLocale::fr,
                                           AppLocale::ja, AppLocale::ko, AppLocale::ptBr,
                                           AppLocale::zhHans, AppLocale::zhHant),
                         [](const ::testing::TestParamInfo<AppLocale>& info) {
                             // Hyphens are removed to form the test name, which turns "pt-BR" into
                             // "ptBR".
                             return appLocaleTag(info.param).remove(u'-').toStdString();
                         });

// The texts mended from their first, garbled form.
TEST(TextTableMendsTest, MendedTextsReadCleanly) {
    struct Row {
        AppLocale locale;
        QString key;
        QString text;
    };
    // The narrow no-break space that French places before ":" and ";".
    const QString nnbsp = QString(QChar(0x202F));
    const std::vector<Row> rows = {
        {AppLocale::de, u"home.selectedFiles"_s, u"{count} ausgewählt · {size}"_s},
        {AppLocale::es, u"home.expandAll"_s, u"Mostrar todos +{count}"_s},
        {AppLocale::fr, u"home.sentFilesAndText"_s,
         u"{count} fichiers envoyés à {name}, texte remis"_s},
        {AppLocale::fr, u"home.sentFilesTextFailed"_s,
         u"{count} fichiers envoyés à {name}" + nnbsp + u"; {textError}"},
        {AppLocale::fr, u"home.combinedFailure"_s, u"{fileError}; {textError}"_s},
        {AppLocale::fr, u"desktopTransfer.sentFilesAndText"_s,
         u"{count} éléments envoyés à {name}" + nnbsp + u"; texte remis"},
        {AppLocale::fr, u"desktopTransfer.removeDeviceMessage"_s, u"Supprimer {name}?"_s},
        {AppLocale::fr, u"receive.rejectFailed"_s, u"Échec du rejet" + nnbsp + u": {reason}"},
        {AppLocale::fr, u"records.pauseFailedReason"_s,
         u"La pause a échoué" + nnbsp + u": {reason}"},
        {AppLocale::fr, u"records.stopFailedReason"_s, u"Impossible d'arrêter: {reason}"_s},
        {AppLocale::fr, u"records.receive.rejectFailedReason"_s,
         u"Échec du rejet" + nnbsp + u": {reason}"},
        {AppLocale::fr, u"records.receive.pauseFailedReason"_s,
         u"La pause a échoué" + nnbsp + u": {reason}"},
        {AppLocale::fr, u"records.receive.stopFailedReason"_s, u"Impossible d'arrêter: {reason}"_s},
        {AppLocale::fr, u"me.aboutVersionContent"_s, u"Version actuelle" + nnbsp + u": {version}"},
        {AppLocale::fr, u"records.receive.gallerySavePartial"_s,
         u"{saved} enregistrés" + nnbsp + u"; {failed} n’ont pas pu l’être"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        // Checks the shipped file itself, not a loaded table.
        const QJsonObject texts = readJson(ResourceTextTableSource::resourcePath(row.locale));
        const QList<TextForm> textForms = forms(texts.value(row.key));
        ASSERT_FALSE(textForms.isEmpty());
        EXPECT_EQ(textForms.last().text, row.text);  // the plural form, where there are two
    }
}

// Counts are worded by the count's forms, never with "(s)"-style shortcuts, in any table.
TEST(TextTableMendsTest, NoPluralShortcuts) {
    // Matches a letter, an optional space and a bracketed suffix, such as "file(s)" or "Datei
    // (en)".
    static const QRegularExpression shortcut(u"\\w ?\\((s|e|n|en|es|ns|x)\\)"_s);
    for (AppLocale locale : allAppLocales()) {
        // Uses tableOf so that English is checked too, and an empty object counts as a failure.
        const QJsonObject texts = tableOf(locale);
        EXPECT_FALSE(texts.isEmpty());
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            for (const TextForm& form : forms(it.value())) {
                EXPECT_FALSE(form.text.contains(shortcut))
                    << appLocaleTag(locale).toStdString() << " " << it.key().toStdString() << ": "
                    << form.text.toStdString();
            }
        }
    }
}

// No text keeps a stray letter after a placeholder, and French sets a narrow no-break space,
// never an ordinary or wide one, before "?", "!", ":" and ";".
TEST(TextTableMendsTest, NoGarbledTextsAndFrenchSpacing) {
    for (AppLocale locale : allAppLocales()) {
        // English is skipped here. The other locales are read from their resource paths.
        if (locale == AppLocale::en) {
            continue;
        }
        const QJsonObject texts = readJson(ResourceTextTableSource::resourcePath(locale));
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            for (const TextForm& form : forms(it.value())) {
                const QString& text = form.text;
                // A letter right after a closing brace, or a leftover TOKEN, marks garbled text.
                EXPECT_FALSE(text.contains(u"}Z"_s)) << text.toStdString();
                EXPECT_FALSE(text.contains(u"TOKEN"_s)) << text.toStdString();
                if (locale != AppLocale::fr) {
                    continue;
                }
                // An ordinary space or a U+00A0 no-break space before these marks fails. A narrow
                // space passes, and so does no space at all, as in "Supprimer {name}?".
                for (QChar mark : {u'?', u'!', u':', u';'}) {
                    EXPECT_FALSE(text.contains(QString(u' ') + mark)) << text.toStdString();
                    EXPECT_FALSE(text.contains(QString(QChar(0x00A0)) + mark))
                        << text.toStdString();
                }
            }
        }
    }
}
