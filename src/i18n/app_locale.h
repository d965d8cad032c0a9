#pragma once

#include <QList>
#include <QLocale>
#include <QString>

// The user-interface languages, in matching order.
enum class AppLocale { en, de, es, fr, ja, ko, ptBr, zhHans, zhHant };

inline constexpr int kAppLocaleCount = 9;

// The nine values in the order above.
const QList<AppLocale>& allAppLocales();

QString appLocaleLanguageCode(AppLocale locale);
// Empty when the value has no script or country.
QString appLocaleScriptCode(AppLocale locale);
QString appLocaleCountryCode(AppLocale locale);
// The present codes joined with "-": "en", "pt-BR", "zh-Hant".
QString appLocaleTag(AppLocale locale);
// "AppLocale." followed by the value's name: "AppLocale.ptBr".
QString appLocaleText(AppLocale locale);
// Whether a text counting `count` things takes its singular form in this language: one
// thing in English, German and Spanish; zero or one in French and Brazilian Portuguese;
// never in Japanese, Korean and Chinese, which have one form.
bool takesSingularForm(AppLocale locale, qint64 count);
// The toolkit's locale with the same language, script and country.
QLocale appLocaleToQLocale(AppLocale locale);
