/*
 * Checks the fixed list of app locales and the rules that pick one of them from a system's
 * preferred-locale names. The first test walks allAppLocales alongside a table of expected tags,
 * text keys and toolkit locales, and relies on supportedLocales listing its entries in the same
 * order. The parameterized suites pass lists of names to choose and compare the results by tag.
 * The last test calls matchTag and parseLocaleName directly on single names.
 */
#include "i18n/app_locale.h"
#include "i18n/app_locale_utils.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(AppLocaleTest, ValuesTagsAndToolkitLocalesInOrder) {
    // One expected entry. AnyScript or AnyTerritory here means that part of the toolkit locale is
    // not checked.
    struct Row {
        AppLocale locale;
        QString tag;
        QString text;
        QLocale::Language language;
        QLocale::Script script;
        QLocale::Territory territory;
    };
    const std::vector<Row> rows = {
        {AppLocale::en, u"en"_s, u"AppLocale.en"_s, QLocale::English, QLocale::AnyScript,
         QLocale::AnyTerritory},
        {AppLocale::de, u"de"_s, u"AppLocale.de"_s, QLocale::German, QLocale::AnyScript,
         QLocale::AnyTerritory},
        {AppLocale::es, u"es"_s, u"AppLocale.es"_s, QLocale::Spanish, QLocale::AnyScript,
         QLocale::AnyTerritory},
        {AppLocale::fr, u"fr"_s, u"AppLocale.fr"_s, QLocale::French, QLocale::AnyScript,
         QLocale::AnyTerritory},
        {AppLocale::ja, u"ja"_s, u"AppLocale.ja"_s, QLocale::Japanese, QLocale::AnyScript,
         QLocale::AnyTerritory},
        {AppLocale::ko, u"ko"_s, u"AppLocale.ko"_s, QLocale::Korean, QLocale::AnyScript,
         QLocale::AnyTerritory},
        {AppLocale::ptBr, u"pt-BR"_s, u"AppLocale.ptBr"_s, QLocale::Portuguese, QLocale::AnyScript,
         QLocale::Brazil},
        {AppLocale::zhHans, u"zh-Hans"_s, u"AppLocale.zhHans"_s, QLocale::Chinese,
         QLocale::SimplifiedHanScript, QLocale::AnyTerritory},
        {AppLocale::zhHant, u"zh-Hant"_s, u"AppLocale.zhHant"_s, QLocale::Chinese,
         QLocale::TraditionalHanScript, QLocale::AnyTerritory},
    };
    // The size check comes first, as an ASSERT, so that the indexed reads below stay within
    // allAppLocales.
    ASSERT_EQ(allAppLocales().size(), qsizetype(rows.size()));
    // Position i in this list must describe the same locale as position i in allAppLocales. The
    // loop pairs them by index, so reordering either list breaks the test.
    const QList<QLocale> supported = AppLocaleUtils::instance().supportedLocales();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Every failure inside the loop is labelled with the row's tag, such as "pt-BR", so the
        // failing locale can be read off the output.
        SCOPED_TRACE(rows[i].tag.toStdString());
        EXPECT_EQ(allAppLocales()[qsizetype(i)], rows[i].locale);
        EXPECT_EQ(appLocaleTag(rows[i].locale), rows[i].tag);
        EXPECT_EQ(appLocaleText(rows[i].locale), rows[i].text);
        const QLocale qt = supported[qsizetype(i)];
        EXPECT_EQ(qt.language(), rows[i].language);
        // Only the two Chinese rows name a script. The other locales accept whatever script the
        // toolkit fills in.
        if (rows[i].script != QLocale::AnyScript) {
            EXPECT_EQ(qt.script(), rows[i].script);
        }
        // Only pt-BR names a territory, Brazil. For every other locale the territory is left
        // unchecked.
        if (rows[i].territory != QLocale::AnyTerritory) {
            EXPECT_EQ(qt.territory(), rows[i].territory);
        }
    }
    // English is the base locale, and it is also the answer every choice case falls back to when
    // nothing in its list matches.
    EXPECT_EQ(AppLocaleUtils::instance().baseLocale(), AppLocale::en);
}

// A preferred-locale list, most preferred first, and the locale choose must return for it.
struct ChoiceCase {
    QStringList preferred;
    AppLocale expected;
};

class LanguageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoiceTest, ChoosesFromThePreferredLocales) {
    const ChoiceCase& c = GetParam();
    // Tags are compared instead of enum values so that a failure prints readable text, followed by
    // the input list.
    EXPECT_EQ(appLocaleTag(AppLocaleUtils::instance().choose(c.preferred)),
              appLocaleTag(c.expected))
        << c.preferred.join(u", "_s).toStdString();
}

// The first usable entry wins: "en-US","de-DE" gives en, while "it-IT","de-DE" passes over the
// unsupported Italian and gives de. Chinese without a traditional sign gives zhHans. Any
// Portuguese gives ptBr, and so does "it-BR", which has an unsupported language but a Brazilian
// territory. Underscores and encoding suffixes ("de_DE.UTF-8"), extensions ("-u-ca-japanese") and
// upper case ("EN-us") still match.
INSTANTIATE_TEST_SUITE_P(
    Rules, LanguageChoiceTest,
    ::testing::Values(
        ChoiceCase{{}, AppLocale::en}, ChoiceCase{{u"zh-Hans-CN"_s}, AppLocale::zhHans},
        ChoiceCase{{u"zh"_s}, AppLocale::zhHans}, ChoiceCase{{u"zh-CN"_s}, AppLocale::zhHans},
        ChoiceCase{{u"zh-SG"_s}, AppLocale::zhHans},
        ChoiceCase{{u"zh-Hans-HK"_s}, AppLocale::zhHans},
        ChoiceCase{{u"zh-Hant"_s}, AppLocale::zhHant}, ChoiceCase{{u"pt-PT"_s}, AppLocale::ptBr},
        ChoiceCase{{u"pt"_s}, AppLocale::ptBr}, ChoiceCase{{u"pt-BR"_s}, AppLocale::ptBr},
        ChoiceCase{{u"fr-CA"_s}, AppLocale::fr}, ChoiceCase{{u"es-419"_s}, AppLocale::es},
        ChoiceCase{{u"it-BR"_s}, AppLocale::ptBr}, ChoiceCase{{u"it-IT"_s}, AppLocale::en},
        ChoiceCase{{u"en-US"_s, u"de-DE"_s}, AppLocale::en},
        ChoiceCase{{u"it-IT"_s, u"de-DE"_s}, AppLocale::de},
        ChoiceCase{{u"it-IT"_s, u"ja-JP"_s}, AppLocale::ja},
        ChoiceCase{{u"en-GB"_s, u"ja-JP"_s}, AppLocale::en},
        ChoiceCase{{u"ko-KR"_s}, AppLocale::ko}, ChoiceCase{{u"de_DE.UTF-8"_s}, AppLocale::de},
        ChoiceCase{{u"ja-JP-u-ca-japanese"_s}, AppLocale::ja},
        ChoiceCase{{u"EN-us"_s, u"de"_s}, AppLocale::en}));

// Traditional script, or a traditional-script region without a script, means zh-Hant.
INSTANTIATE_TEST_SUITE_P(TraditionalChinese, LanguageChoiceTest,
                         ::testing::Values(ChoiceCase{{u"zh-Hant-TW"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh-Hant-HK"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh-Hant-CN"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh-TW"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh_TW"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh-HK"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh-MO"_s}, AppLocale::zhHant},
                                           ChoiceCase{{u"zh-hant"_s}, AppLocale::zhHant}));

// Malformed names are passed over; the next usable one decides.
INSTANTIATE_TEST_SUITE_P(BadInput, LanguageChoiceTest,
                         ::testing::Values(ChoiceCase{{u"[x]"_s}, AppLocale::en},
                                           ChoiceCase{{u"zz_ZZ_ZZ"_s}, AppLocale::en},
                                           ChoiceCase{{u""_s}, AppLocale::en},
                                           ChoiceCase{{u"-"_s, u"_"_s}, AppLocale::en},
                                           ChoiceCase{{u"[x]"_s, u"ko-KR"_s}, AppLocale::ko},
                                           ChoiceCase{{u"zz_ZZ_ZZ"_s, u"fr-FR"_s}, AppLocale::fr},
                                           ChoiceCase{{u""_s, u"de"_s}, AppLocale::de},
                                           ChoiceCase{{u"12-34"_s, u"es"_s}, AppLocale::es},
                                           ChoiceCase{{u"C"_s, u"ja"_s}, AppLocale::ja}));

// matchTag maps a single name to a locale and returns English when the name has no usable
// language.
TEST(AppLocaleUtilsTest, MatchesTagsByThePattern) {
    const AppLocaleUtils& utils = AppLocaleUtils::instance();
    EXPECT_EQ(utils.matchTag(u"de-DE"_s), AppLocale::de);
    EXPECT_EQ(utils.matchTag(u"de_Latn_DE"_s), AppLocale::de);
    EXPECT_EQ(utils.matchTag(u"[de]-DE"_s), AppLocale::en);  // bracketed language is no language
    EXPECT_EQ(utils.matchTag(u"DE"_s), AppLocale::en);       // not a lower-case language code
    EXPECT_EQ(utils.matchTag(u"zh-Hant-TW"_s), AppLocale::zhHant);
    // Parsing normalizes separators and case: "zh_hant_tw" comes back as "zh-Hant-TW".
    EXPECT_EQ(AppLocaleUtils::parseLocaleName(u"zh_hant_tw"_s).tag(), u"zh-Hant-TW"_s);
    // A numeric region such as 419 is kept in the tag unchanged.
    EXPECT_EQ(AppLocaleUtils::parseLocaleName(u"es-419"_s).tag(), u"es-419"_s);
}
