/*
 * Turns the system's locale names into one of the supported AppLocale values. parseLocaleName
 * splits a name and puts each part in the toolkit's spelling. LocaleParts::tag joins the parts
 * with "-". matchTag checks the tag's shape and hands language, script and country to match. match
 * applies the Chinese rule, then exact, same-language and same-country fallbacks, ending at
 * English. choose runs this chain over the preferred names in order.
 */
#include "i18n/app_locale_utils.h"

#include <QRegularExpression>

namespace {

bool isAlpha(QStringView s) {
    for (QChar c : s) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return !s.isEmpty();
}

bool isDigits(QStringView s) {
    for (QChar c : s) {
        if (!(c >= u'0' && c <= u'9')) {
            return false;
        }
    }
    return !s.isEmpty();
}

// A code the toolkit does not know, or the C locale, is kept as given. A known one comes back in
// the toolkit's spelling with the two-letter code preferred, so "deu" becomes "de".
QString canonicalLanguage(QStringView code) {
    const QLocale::Language language = QLocale::codeToLanguage(code);
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return code.toString();
    }
    return QLocale::languageToCode(language);
}

// An unknown script code still comes back in title case, as "abcd" to "Abcd".
QString canonicalScript(QStringView code) {
    const QLocale::Script script = QLocale::codeToScript(code);
    if (script == QLocale::AnyScript) {
        return code.left(1).toString().toUpper() + code.mid(1).toString().toLower();
    }
    return QLocale::scriptToCode(script);
}

QString canonicalCountry(QStringView code) {
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    if (territory == QLocale::AnyTerritory) {
        return code.toString().toUpper();
    }
    return QLocale::territoryToCode(territory);
}

}  // namespace

// Empty parts are skipped, so "zh" with country "TW" and no script gives "zh-TW". An empty
// language still leaves the separator, as "-TW".
QString LocaleParts::tag() const {
    QString tag = language;
    for (const QString& part : {script, country}) {
        if (!part.isEmpty()) {
            tag += u'-' + part;
        }
    }
    return tag;
}

const AppLocaleUtils& AppLocaleUtils::instance() {
    static const AppLocaleUtils utils;
    return utils;
}

QList<QLocale> AppLocaleUtils::supportedLocales() const {
    QList<QLocale> result;
    for (AppLocale locale : locales()) {
        result.append(appLocaleToQLocale(locale));
    }
    return result;
}

LocaleParts AppLocaleUtils::parseLocaleName(QStringView name) {
    // Drop a POSIX encoding or modifier ("de_DE.UTF-8", "ca_ES@valencia").
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0) {
        name = name.left(cut);
    }
    const QList<QStringView> parts = name.split(QRegularExpression(QStringLiteral("[-_]")));
    LocaleParts result;
    if (parts.isEmpty()) {
        return result;
    }
    // Two or three ASCII letters are lower-cased and canonicalized. Anything else, as "C" or
    // "POSIX", is kept as written; it then fails matchTag's pattern and gives English.
    const bool wellFormedLanguage =
        isAlpha(parts[0]) && parts[0].size() >= 2 && parts[0].size() <= 3;
    result.language =
        wellFormedLanguage ? canonicalLanguage(parts[0].toString().toLower()) : parts[0].toString();
    qsizetype next = 1;
    // A script is taken only from the second part, and only with four letters; a country follows
    // it or stands in its place. "zh_Hant_TW" gives zh, Hant, TW, and any further part is ignored.
    if (next < parts.size() && parts[next].size() == 4 && isAlpha(parts[next])) {
        result.script = canonicalScript(parts[next]);
        ++next;
    }
    if (next < parts.size() && ((parts[next].size() == 2 && isAlpha(parts[next])) ||
                                (parts[next].size() == 3 && isDigits(parts[next])))) {
        result.country = canonicalCountry(parts[next]);
    }
    return result;
}

AppLocale AppLocaleUtils::matchTag(const QString& tag) const {
    // Capture 1 is a lower-case language and 4 an upper-case or three-digit country. A bracketed
    // language or country passes the pattern but reaches match as empty, since captures 2 and 5
    // are not passed on.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:([a-z]{2,3})|\[([^\]]+)\])(?:[_-]([A-Za-z]{4}))?(?:[_-](?:([A-Z]{2}|[0-9]{3})|\[([^\]]+)\]))?$)"));
    const QRegularExpressionMatch m = pattern.match(tag);
    if (!m.hasMatch()) {
        return baseLocale();
    }
    return match(m.captured(1), m.captured(3), m.captured(4));
}

AppLocale AppLocaleUtils::match(const QString& language, const QString& script,
                                const QString& country) const {
    // Traditional Chinese for the traditional script, or for a traditional-script region
    // when no script is named.
    if (language == u"zh") {
        if (script == u"Hant") {
            return AppLocale::zhHant;
        }
        static const QStringList traditionalRegions = {QStringLiteral("TW"), QStringLiteral("HK"),
                                                       QStringLiteral("MO")};
        if (script.isEmpty() && traditionalRegions.contains(country)) {
            return AppLocale::zhHant;
        }
    }

    for (AppLocale locale : locales()) {
        if (appLocaleLanguageCode(locale) == language && appLocaleScriptCode(locale) == script &&
            appLocaleCountryCode(locale) == country) {
            return locale;
        }
    }
    QList<AppLocale> sameLanguage;
    for (AppLocale locale : locales()) {
        if (appLocaleLanguageCode(locale) == language) {
            sameLanguage.append(locale);
        }
    }
    // Failing an exact match, a language with one supported locale gives it whatever the script or
    // country.
    if (sameLanguage.size() == 1) {
        return sameLanguage.first();
    }
    // No supported locale has the language: the first one whose country code equals the requested
    // country is taken, else English.
    if (sameLanguage.isEmpty()) {
        for (AppLocale locale : locales()) {
            if (appLocaleCountryCode(locale) == country) {
                return locale;
            }
        }
        return baseLocale();
    }
    // Several locales share the language: the country picks among them, else the first of them in
    // locales() order.
    if (!country.isEmpty()) {
        for (AppLocale locale : sameLanguage) {
            if (appLocaleCountryCode(locale) == country) {
                return locale;
            }
        }
    }
    return sameLanguage.first();
}

AppLocale AppLocaleUtils::choose(const QStringList& preferredLocales) const {
    for (const QString& name : preferredLocales) {
        const LocaleParts parts = parseLocaleName(name);
        const AppLocale result = matchTag(parts.tag());
        // An en result the name did not ask for is a fallback, so the name is passed over. For
        // ["xx-YY", "de-DE"], if "xx-YY" falls back to en, "de-DE" decides.
        if (result != AppLocale::en || parts.language == u"en") {
            return result;
        }
    }
    return baseLocale();
}
