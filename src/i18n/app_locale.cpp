/*
 * Maps each AppLocale value to its codes, display text and QLocale through one static table row
 * per value, indexed by the enum's integer. takesSingularForm holds each language's rule for
 * picking the singular form of a counted text.
 */
#include "i18n/app_locale.h"

namespace {

struct LocaleInfo {
    const char16_t* name;
    const char16_t* language;
    const char16_t* script;
    const char16_t* country;
    QLocale::Language qtLanguage;
    QLocale::Script qtScript;
    QLocale::Territory qtTerritory;
};

const LocaleInfo& info(AppLocale locale) {
    // Rows must stay in the enum's order, because info() indexes them by the value's integer. The
    // name column is the enum spelling; the other columns give the language, script and country
    // codes and the matching Qt values.
    static const LocaleInfo infos[kAppLocaleCount] = {
        {u"en", u"en", u"", u"", QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory},
        {u"de", u"de", u"", u"", QLocale::German, QLocale::AnyScript, QLocale::AnyTerritory},
        {u"es", u"es", u"", u"", QLocale::Spanish, QLocale::AnyScript, QLocale::AnyTerritory},
        {u"fr", u"fr", u"", u"", QLocale::French, QLocale::AnyScript, QLocale::AnyTerritory},
        {u"ja", u"ja", u"", u"", QLocale::Japanese, QLocale::AnyScript, QLocale::AnyTerritory},
        {u"ko", u"ko", u"", u"", QLocale::Korean, QLocale::AnyScript, QLocale::AnyTerritory},
        {u"ptBr", u"pt", u"", u"BR", QLocale::Portuguese, QLocale::AnyScript, QLocale::Brazil},
        {u"zhHans", u"zh", u"Hans", u"", QLocale::Chinese, QLocale::SimplifiedHanScript,
         QLocale::AnyTerritory},
        {u"zhHant", u"zh", u"Hant", u"", QLocale::Chinese, QLocale::TraditionalHanScript,
         QLocale::AnyTerritory},
    };
    // Not bounds-checked: the value must be one of the nine.
    return infos[static_cast<int>(locale)];
}

}  // namespace

const QList<AppLocale>& allAppLocales() {
    static const QList<AppLocale> all = {
        AppLocale::en, AppLocale::de,   AppLocale::es,     AppLocale::fr,     AppLocale::ja,
        AppLocale::ko, AppLocale::ptBr, AppLocale::zhHans, AppLocale::zhHant,
    };
    return all;
}

QString appLocaleLanguageCode(AppLocale locale) {
    // Only the language column, so ptBr gives "pt".
    return QString::fromUtf16(info(locale).language);
}

QString appLocaleScriptCode(AppLocale locale) {
    return QString::fromUtf16(info(locale).script);
}

QString appLocaleCountryCode(AppLocale locale) {
    return QString::fromUtf16(info(locale).country);
}

QString appLocaleTag(AppLocale locale) {
    QString tag = appLocaleLanguageCode(locale);
    // The script comes before the country, and empty parts are skipped: zhHans gives "zh-Hans" and
    // ptBr gives "pt-BR".
    for (const QString& part : {appLocaleScriptCode(locale), appLocaleCountryCode(locale)}) {
        if (!part.isEmpty()) {
            tag += u'-' + part;
        }
    }
    return tag;
}

QString appLocaleText(AppLocale locale) {
    // Uses the name column, not the tag: zhHant gives "AppLocale.zhHant".
    return u"AppLocale." + QString::fromUtf16(info(locale).name);
}

QLocale appLocaleToQLocale(AppLocale locale) {
    const LocaleInfo& i = info(locale);
    // ptBr gives Portuguese with any script in Brazil; the Chinese values differ only in their
    // script.
    return QLocale(i.qtLanguage, i.qtScript, i.qtTerritory);
}

bool takesSingularForm(AppLocale locale, qint64 count) {
    switch (locale) {
        case AppLocale::en:
        case AppLocale::de:
        case AppLocale::es:
            return count == 1;
        case AppLocale::fr:
        case AppLocale::ptBr:
            // Zero counts as singular here, unlike in the English group.
            return count == 0 || count == 1;
        case AppLocale::ja:
        case AppLocale::ko:
        case AppLocale::zhHans:
        case AppLocale::zhHant:
            return false;
    }
    // Reached only for a value outside the nine cases.
    return false;
}
