/*
 * Tests Translations, which answers texts through typed accessors, by TextKey or by dotted key
 * name. It takes them from a locale's own table and falls back to the English table for keys that
 * table lacks. It also tests parseTextTable, which reads a locale's JSON table. Every test builds
 * its objects through table(), so English runs with no own table and other locales run with their
 * table from FakeTableSource. The cases cover fallback, agreement between accessors and lookup,
 * synchronous building, malformed files and plural forms chosen by count.
 */
#include "i18n/translations.h"
#include "i18n_fakes.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// English gets a null own table, so its answers come straight from the English table; other
// locales load theirs through FakeTableSource::realTable and take the loaded table from value().
Translations table(AppLocale locale) {
    return Translations(englishTextTable(), locale == AppLocale::en
                                                ? nullptr
                                                : FakeTableSource::realTable(locale).value());
}

}  // namespace

TEST(TranslationsTest, EnglishAnswersEveryKey) {
    const Translations en = table(AppLocale::en);
    EXPECT_EQ(en.locale(), AppLocale::en);
    // The accessor path records().receive() and the dotted key "records.loadFailedRetry" name the
    // same text, so dotted keys do not mirror the accessor nesting here.
    EXPECT_EQ(en.records().receive().loadFailedRetry(), u"Failed to load. Try again."_s);
    EXPECT_EQ(en.lookup(u"records.loadFailedRetry"), u"Failed to load. Try again."_s);
    EXPECT_EQ(en.common().cancel(), u"Cancel"_s);
    EXPECT_EQ(en.common().delete_(), u"Delete"_s);
    EXPECT_EQ(en.nav().received(), u"Received"_s);
    EXPECT_EQ(en.lookup(u"receivePrompt.reject"), u"Reject"_s);
    EXPECT_EQ(en.desktopShell().pendingCount(3), u"3 pending"_s);
    EXPECT_EQ(en.desktopShell().itemCountAndSize(2, u"1.5 MB"), u"2 items · 1.5 MB"_s);
    // A list text is addressed by its index after a dot; summary() has four entries, so ".3" is
    // the last one.
    EXPECT_EQ(en.lookup(u"privacyConsent.summary.3"), u"We do not upload file contents."_s);
    const QStringList summary = en.privacyConsent().summary();
    ASSERT_EQ(summary.size(), 4);
    EXPECT_EQ(summary[3], u"We do not upload file contents."_s);
    EXPECT_EQ(en.ffi().initCoreFailed(u"boom"), u"Failed to initialize core: boom"_s);
    // Keys are walked as the integers 0 to kTextKeyCount - 1, and the key's name is streamed with
    // a failure so that the empty entry can be found.
    for (int i = 0; i < kTextKeyCount; ++i) {
        EXPECT_FALSE(en.text(TextKey(i)).isEmpty())
            << textKeyName(TextKey(i)).toString().toStdString();
    }
}

// own key, lacking key, unknown key, namespace name, parameterised lacking key.
TEST(TranslationsTest, FallbackMatrix) {
    // An empty optional as the expected value means lookup must answer nothing at all, neither
    // English text nor the key itself.
    const std::optional<QString> none;
    struct Case {
        AppLocale locale;
        QString key;
        std::vector<TextArg> args;
        std::optional<QString> expected;
    };
    // German privacyConsent.title and transferDetail.title expect English text. Namespace names
    // such as "records" and "records.receive", the wrongly cased "App.title" and the empty key
    // expect none, so only full, exactly spelled keys match.
    const std::vector<Case> cases = {
        {AppLocale::de, u"app.title"_s, {}, u"Plimo Dateiübertragung"_s},
        {AppLocale::de,
         u"records.receive.remainingHours"_s,
         {TextArg(u"hours", qint64(2))},
         fillTemplate(FakeTableSource::realTable(AppLocale::de)
                          .value()
                          ->text(TextKey::records_receive_remainingHours),
                      {TextArg(u"hours", qint64(2))})},
        {AppLocale::de, u"privacyConsent.title"_s, {}, u"Agree before you start"_s},
        {AppLocale::de,
         u"transferDetail.title"_s,
         {},
         englishText(TextKey::transferDetail_title).toString()},
        {AppLocale::de, u"records.nothing"_s, {}, none},
        {AppLocale::de, u"records"_s, {}, none},
        {AppLocale::de, u"records.receive"_s, {}, none},
        {AppLocale::de, u"App.title"_s, {}, none},
        {AppLocale::de, u""_s, {}, none},
        {AppLocale::fr,
         u"transferPreview.moreFiles"_s,
         {TextArg(u"count", qint64(3))},
         fillTemplate(englishText(TextKey::transferPreview_moreFiles),
                      {TextArg(u"count", qint64(3))})},
        {AppLocale::zhHant,
         u"transferPreview.moreFolders"_s,
         {TextArg(u"count", qint64(4))},
         fillTemplate(englishText(TextKey::transferPreview_moreFolders),
                      {TextArg(u"count", qint64(4))})},
        {AppLocale::zhHant,
         u"app.title"_s,
         {},
         FakeTableSource::realTable(AppLocale::zhHant).value()->text(TextKey::app_title)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(table(c.locale).lookup(c.key, c.args), c.expected);
    }
    const Translations de = table(AppLocale::de);
    // hasOwnText tells a locale's own entry apart from an English fallback, although both answer
    // through the same accessor.
    EXPECT_FALSE(de.hasOwnText(TextKey::privacyConsent_title));
    EXPECT_EQ(de.privacyConsent().title(), u"Agree before you start"_s);
    EXPECT_TRUE(de.hasOwnText(TextKey::app_title));
    EXPECT_EQ(de.app().title(), u"Plimo Dateiübertragung"_s);
    EXPECT_EQ(de.transferDetail().title(), englishText(TextKey::transferDetail_title).toString());
    // German lacks moreFiles too, so with a count of 3 its answer must equal the English one
    // exactly.
    EXPECT_EQ(de.transferPreview().moreFiles(3),
              table(AppLocale::en).transferPreview().moreFiles(3));
}

TEST(TranslationsTest, AccessorsAndLookupAgreeInEveryTable) {
    for (AppLocale locale : allAppLocales()) {
        const Translations t = table(locale);
        SCOPED_TRACE(appLocaleTag(locale).toStdString());
        EXPECT_EQ(t.locale(), locale);
        EXPECT_EQ(t.lookup(u"app.title"), t.app().title());
        EXPECT_EQ(t.lookup(u"home.deviceDeleted", std::vector{TextArg(u"name", u"Pixel")}),
                  t.home().deviceDeleted(u"Pixel"));
        // Arguments go to lookup by name and to the accessor by position: gallerySavePartial(2, 1)
        // must match saved = 2 and failed = 1.
        EXPECT_EQ(
            t.lookup(u"records.receive.gallerySavePartial",
                     std::vector{TextArg(u"saved", qint64(2)), TextArg(u"failed", qint64(1))}),
            t.records().receive().gallerySavePartial(2, 1));
        for (int i = 0; i < kTextKeyCount; ++i) {
            const TextKey key = TextKey(i);
            // In every locale, each dotted name resolves to the same text as its TextKey, and
            // fallback leaves none of them empty.
            EXPECT_EQ(t.lookup(textKeyName(key)), t.text(key));
            EXPECT_FALSE(t.text(key).isEmpty());
        }
    }
}

TEST(TranslationsTest, BuildsEnglishAtOnceAndOthersOnlyAsynchronously) {
    EXPECT_EQ(buildTranslationsSync(AppLocale::en, englishTextTable())->locale(), AppLocale::en);
    // Synchronous building accepts only English; asking for German throws TextTableLoadError even
    // though the English table is at hand.
    EXPECT_THROW(buildTranslationsSync(AppLocale::de, englishTextTable()), TextTableLoadError);
}

TEST(TranslationsTest, RejectsMalformedTableFiles) {
    // Text that is not JSON, a top-level array and a value that is not a string each make the
    // whole parse fail.
    EXPECT_TRUE(parseTextTable(AppLocale::de, "not json").hasError());
    EXPECT_TRUE(parseTextTable(AppLocale::de, "[1, 2]").hasError());
    EXPECT_TRUE(parseTextTable(AppLocale::de, R"({"app.title": 3})").hasError());
    // Unknown keys and empty texts are left out; English answers for them.
    const TextTableResult lenient =
        parseTextTable(AppLocale::de, R"({"app.title": "", "app.nothing": "x", "nav.me": "Ich"})");
    ASSERT_TRUE(lenient.ok() && lenient.value());
    // Of the three entries only "nav.me" remains: "app.title" is empty and "app.nothing" names no
    // key, which is why English answers the title below.
    EXPECT_EQ(lenient.value()->size(), 1);
    const Translations de(englishTextTable(), lenient.value());
    EXPECT_EQ(de.app().title(), u"Plimo Transfer"_s);
    EXPECT_EQ(de.nav().me(), u"Ich"_s);
}

// A text that follows its count takes the singular form by the language's rule; a language
// lacking the key answers in English, by the English rule.
TEST(TranslationsTest, PluralFormsFollowTheCount) {
    struct Case {
        AppLocale locale;
        qint64 count;
        QString expected;
    };
    // English and German take the plural for 0, French and Brazilian Portuguese the singular, and
    // Spanish takes the plural for 21.
    const std::vector<Case> added = {
        {AppLocale::en, 1, u"Added 1 item"_s},
        {AppLocale::en, 0, u"Added 0 items"_s},
        {AppLocale::en, 2, u"Added 2 items"_s},
        {AppLocale::de, 1, u"1 Element hinzugefügt"_s},
        {AppLocale::de, 0, u"0 Elemente hinzugefügt"_s},
        {AppLocale::fr, 0, u"0 élément ajouté"_s},
        {AppLocale::fr, 1, u"1 élément ajouté"_s},
        {AppLocale::fr, 2, u"2 éléments ajoutés"_s},
        {AppLocale::ptBr, 1, u"1 item adicionado"_s},
        // Brazilian Portuguese takes the singular for 0 too (European Portuguese does not).
        {AppLocale::ptBr, 0, u"0 item adicionado"_s},
        {AppLocale::ptBr, 2, u"2 itens adicionados"_s},
        {AppLocale::es, 21, u"Se añadieron 21 elementos"_s},
        {AppLocale::ko, 1, u"항목 1개를 추가했습니다"_s},
    };
    for (const Case& c : added) {
        SCOPED_TRACE(appLocaleTag(c.locale).toStdString() + " " + std::to_string(c.count));
        const Translations t = table(c.locale);
        EXPECT_EQ(t.desktopTransfer().itemsAdded(c.count), c.expected);
        // lookup given a "count" argument must pick the same form as the accessor given the same
        // number.
        EXPECT_EQ(t.lookup(u"desktopTransfer.itemsAdded", std::vector{TextArg(u"count", c.count)}),
                  c.expected);
    }
    // French lacks the key: the English text and the English rule answer.
    EXPECT_EQ(table(AppLocale::fr).transferPreview().moreFiles(0), u"0 more files"_s);
    // Under the French rule 0 would take the singular, so "0 more files" shows that the English
    // rule decided.
    EXPECT_EQ(table(AppLocale::fr).transferPreview().moreFiles(1), u"1 more file"_s);
    // Without a count the plural form answers.
    EXPECT_EQ(table(AppLocale::en).text(TextKey::desktopTransfer_itemsAdded),
              u"Added {count} items"_s);
}

TEST(TranslationsTest, ReadsPluralFormsAndRejectsOthers) {
    // A plural entry is an object that maps "one" and "other" to strings; German takes "one" for 1
    // and "other" for 5.
    const TextTableResult forms = parseTextTable(
        AppLocale::de,
        R"({"desktopTransfer.itemsAdded": {"one": "ein {count}", "other": "viele {count}"}})");
    ASSERT_TRUE(forms.ok() && forms.value());
    const Translations de(englishTextTable(), forms.value());
    EXPECT_EQ(de.desktopTransfer().itemsAdded(1), u"ein 1"_s);
    EXPECT_EQ(de.desktopTransfer().itemsAdded(5), u"viele 5"_s);
    // The bad entries lack "other", give a form that is not a string, or add a "few" form; each
    // one fails the whole parse.
    for (const char* bad :
         {R"({"app.title": {"one": "a"}})", R"({"app.title": {"one": "a", "other": 2}})",
          R"({"app.title": {"one": "a", "few": "b", "other": "c"}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(parseTextTable(AppLocale::de, bad).hasError());
    }
}
