/*
 * Keeps the process's language and the tables loaded so far. The constructor stores English at
 * once. applyLocale loads a table through loadTable, which shares one PendingTableLoad per
 * language among all waiters and starts runLoad. applyLocale makes the language current unless a
 * later apply came first. setCurrentLocale and runLoad both call announceIfTableChanged, which
 * emits translationsChanged only when translations() points at another table. After the first
 * apply, locale changes from the source are followed through onPreferredLocalesChanged.
 */
#include "i18n/locale_settings.h"

#include "common/process/process_service.h"
#include "i18n/pending_table_load.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcLocale, "plimo.i18n.locale")

LocaleSettings::LocaleSettings(std::unique_ptr<PreferredLocalesSource> preferredLocales,
                               std::unique_ptr<TextTableSource> tableSource, QObject* parent)
    : QObject(parent),
      preferredLocales_(std::move(preferredLocales)),
      tableSource_(std::move(tableSource)),
      english_(englishTextTable()) {
    // English is stored first, so translations() always finds a table. It is recorded as
    // announced, so no signal fires until the table really changes.
    tables_[AppLocale::en] = buildTranslationsSync(AppLocale::en, english_);
    announced_ = tables_[AppLocale::en].get();
    connect(preferredLocales_.get(), &PreferredLocalesSource::preferredLocalesChanged, this,
            &LocaleSettings::onPreferredLocalesChanged);
}

LocaleSettings::~LocaleSettings() = default;

std::unique_ptr<LocaleSettings> LocaleSettings::overSystem() {
    return std::make_unique<LocaleSettings>(std::make_unique<SystemPreferredLocales>(),
                                            std::make_unique<ResourceTextTableSource>());
}

LocaleSettings& LocaleSettings::instance() {
    return ProcessService<LocaleSettings>::current();
}

QCoro::Task<AppLocale> LocaleSettings::useDeviceLocale() {
    const AppLocale chosen =
        AppLocaleUtils::instance().choose(preferredLocales_->preferredLocales());
    co_return co_await applyLocale(chosen);
}

const Translations& LocaleSettings::translations() const {
    const auto it = tables_.find(currentLocale());
    return it != tables_.end() ? *it->second : *tables_.at(AppLocale::en);
}

QCoro::Task<AppLocale> LocaleSettings::applyLocale(AppLocale locale) {
    // Each call takes a new number. Applying de (1) and then an already loaded fr (2) makes fr
    // current at once; when de's table arrives, 1 differs from 2, so fr stays.
    const quint64 generation = ++applyGeneration_;
    QPointer<LocaleSettings> self(this);
    co_await loadTable(locale);
    if (!self) {
        co_return locale;
    }
    // A choice made while this table was loading wins over this one.
    if (generation == applyGeneration_) {
        setCurrentLocale(locale);
    }
    // Reached only when the load did not throw, and also for a superseded call.
    followSystem_ = true;
    co_return locale;
}

QCoro::Task<void> LocaleSettings::loadTable(AppLocale locale) {
    if (tables_.contains(locale)) {
        co_return;
    }
    std::shared_ptr<PendingTableLoad> pending;
    if (const auto it = loading_.find(locale); it != loading_.end()) {
        pending = it->second;
    } else {
        pending = std::make_shared<PendingTableLoad>();
        loading_[locale] = pending;
        runLoad(locale, pending);
    }
    // runLoad starts at once and may already have set the outcome and emitted finished; waiting
    // then would never end.
    if (!pending->outcome) {
        co_await qCoro(pending.get(), &PendingTableLoad::finished);
    }
    if (pending->outcome->hasError()) {
        throw TextTableLoadError(pending->outcome->error());
    }
}

QCoro::Task<void> LocaleSettings::runLoad(AppLocale locale,
                                          std::shared_ptr<PendingTableLoad> pending) {
    QPointer<LocaleSettings> self(this);
    TranslationsPtr table;
    QString error;
    try {
        table = co_await buildTranslations(locale, *tableSource_, english_);
    } catch (const TextTableLoadError& e) {
        error = e.message();
    }
    // tables_ is filled before finished is emitted, so waiters resume with the table present. The
    // outcome is still set when the settings are gone, since the shared pointer keeps pending
    // alive.
    if (self) {
        loading_.erase(locale);
        if (table) {
            tables_[locale] = table;
            announceIfTableChanged();
        } else {
            qCWarning(lcLocale) << "text table" << appLocaleTag(locale)
                                << "could not be loaded:" << error;
        }
    }
    pending->outcome =
        error.isEmpty() ? Result<void, QString>::success() : Result<void, QString>::failure(error);
    emit pending->finished();
}

void LocaleSettings::onPreferredLocalesChanged() {
    if (!followSystem_) {
        return;
    }
    // The task is started and not awaited; its own try keeps a failed load from escaping.
    followPreferredLocales(
        AppLocaleUtils::instance().choose(preferredLocales_->preferredLocales()));
}

QCoro::Task<void> LocaleSettings::followPreferredLocales(AppLocale locale) {
    try {
        co_await applyLocale(locale);
    } catch (const TextTableLoadError& e) {
        qCWarning(lcLocale) << "keeping the current language:" << e.message();
    }
}

void LocaleSettings::setCurrentLocale(AppLocale locale) {
    if (current_ == locale) {
        return;
    }
    current_ = locale;
    // currentLocaleChanged always comes before translationsChanged.
    emit currentLocaleChanged(locale);
    announceIfTableChanged();
}

void LocaleSettings::announceIfTableChanged() {
    const Translations* now = &translations();
    if (now != announced_) {
        announced_ = now;
        emit translationsChanged();
    }
}

const Translations& builtInEnglish() {
    static const TranslationsPtr english = buildTranslationsSync(AppLocale::en, englishTextTable());
    return *english;
}

const Translations& t() {
    if (!ProcessService<LocaleSettings>::exists()) {
        return builtInEnglish();
    }
    return LocaleSettings::instance().translations();
}
