#pragma once

#include "i18n/app_locale.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The parts of a locale name in the toolkit's canonical form; script and country are empty
// when absent.
struct LocaleParts {
    QString language;
    QString script;
    QString country;

    // The present parts joined with "-", as "zh-Hant-TW".
    QString tag() const;
};

// Chooses the user-interface language from the system's preferred locales.
class AppLocaleUtils {
public:
    static const AppLocaleUtils& instance();

    AppLocale baseLocale() const { return AppLocale::en; }
    const QList<AppLocale>& locales() const { return allAppLocales(); }
    QList<QLocale> supportedLocales() const;

    // Splits a locale name ("zh-Hant-TW", "de_DE.UTF-8") into its parts, with language and
    // country codes in canonical form (deprecated codes replaced). Variants are dropped.
    static LocaleParts parseLocaleName(QStringView name);

    // Matches a tag against the supported languages; a tag that is not well formed gives `en`.
    AppLocale matchTag(const QString& tag) const;

    // The matching rule over the nine values (script and country may be empty).
    AppLocale match(const QString& language, const QString& script, const QString& country) const;

    // Examines the preferred locales in order: the first one that matches a language other
    // than English decides, and so does one whose own language is English; the others are
    // passed over. English when none decides.
    AppLocale choose(const QStringList& preferredLocales) const;

private:
    AppLocaleUtils() = default;
};
