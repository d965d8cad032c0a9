#pragma once

#include "i18n/app_locale.h"
#include "i18n/app_locale_utils.h"
#include "i18n/preferred_locales.h"
#include "i18n/text_table_source.h"
#include "i18n/translations.h"
#include "i18n/translations_build.h"

#include <QCoroTask>
#include <QObject>

#include <map>
#include <memory>
#include <optional>

class PendingTableLoad;

// The process's language: chooses it from the system's preferred locales, loads each
// language's table on first use (English is built at once), and follows later changes of
// the preferred locales once the first choice has been applied. Lives on the UI thread.
class LocaleSettings : public QObject {
    Q_OBJECT
public:
    LocaleSettings(std::unique_ptr<PreferredLocalesSource> preferredLocales,
                   std::unique_ptr<TextTableSource> tableSource, QObject* parent = nullptr);
    ~LocaleSettings() override;

    // Settings over the desktop's locales and the compiled-in tables, as the application makes
    // its own.
    static std::unique_ptr<LocaleSettings> overSystem();
    // The application's settings (see ProcessService); needs the application object.
    static LocaleSettings& instance();

    // Chooses the language from the system's preferred locales and applies it: waits for its
    // table, makes it current and from then on follows the system's changes. Throws
    // TextTableLoadError when the table cannot be loaded; the current language then stays.
    QCoro::Task<AppLocale> useDeviceLocale();

    // The current language; English until a language has been applied.
    AppLocale currentLocale() const { return current_.value_or(AppLocale::en); }

    // The current table: the current language's once loaded, else English.
    const Translations& translations() const;

    bool isLoaded(AppLocale locale) const { return tables_.contains(locale); }
    bool followsSystemLocales() const { return followSystem_; }

signals:
    // The current language became another one.
    void currentLocaleChanged(AppLocale locale);
    // translations() gives another table.
    void translationsChanged();

private:
    QCoro::Task<AppLocale> applyLocale(AppLocale locale);
    QCoro::Task<void> loadTable(AppLocale locale);
    QCoro::Task<void> runLoad(AppLocale locale, std::shared_ptr<PendingTableLoad> pending);
    QCoro::Task<void> followPreferredLocales(AppLocale locale);
    void onPreferredLocalesChanged();
    void setCurrentLocale(AppLocale locale);
    void announceIfTableChanged();

    std::unique_ptr<PreferredLocalesSource> preferredLocales_;
    std::unique_ptr<TextTableSource> tableSource_;
    TextTablePtr english_;
    std::map<AppLocale, TranslationsPtr> tables_;
    std::map<AppLocale, std::shared_ptr<PendingTableLoad>> loading_;
    std::optional<AppLocale> current_;
    bool followSystem_ = false;
    quint64 applyGeneration_ = 0;
    const Translations* announced_ = nullptr;
};

// The current table, for code without a view: t().common().cancel(). The built-in English one
// where the process has no language (tools, tests of plain code).
const Translations& t();
// The built-in English table; a constant.
const Translations& builtInEnglish();
