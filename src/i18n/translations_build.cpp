/*
 * Builds the Translations for a locale: English comes straight from the given table, and any other
 * locale is loaded through the source's future, awaited without reading its result, then checked
 * before it joins English as fallback. Every failure on the way becomes a TextTableLoadError: a
 * cancelled or empty future, an exception from the loader, an error result, no table, or a table
 * for another locale.
 */
#include "i18n/translations_build.h"

#include <QCoroSignal>
#include <QFutureWatcher>

namespace {

// Waits for the future to finish without asking for its result (a cancelled future has none).
QCoro::Task<void> waitUntilFinished(QFuture<TextTableResult> future) {
    if (future.isFinished()) {
        co_return;
    }
    QFutureWatcher<TextTableResult> watcher;
    watcher.setFuture(future);
    // Checked again once attached, so the finished signal is awaited only while the watcher does
    // not report finished.
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    }
}

}  // namespace

QCoro::Task<TranslationsPtr> buildTranslations(AppLocale locale, TextTableSource& source,
                                               TextTablePtr english) {
    if (locale == AppLocale::en) {
        co_return buildTranslationsSync(locale, english);
    }
    QFuture<TextTableResult> future = source.load(locale);
    co_await waitUntilFinished(future);
    if (future.isCanceled() || future.resultCount() == 0) {
        throw TextTableLoadError(u"loading the text table " + appLocaleTag(locale) +
                                 u" was stopped");
    }
    const TextTableResult result = [&] {
        try {
            return future.result();
        } catch (const std::exception& e) {
            throw TextTableLoadError(u"loading the text table " + appLocaleTag(locale) +
                                     u" failed: " + QString::fromUtf8(e.what()));
        }
    }();
    const QString error = result.hasError() ? result.error() : QString();
    // A table for another locale is rejected; the loader's own error text is kept when it has one,
    // else a generic message is built.
    if (result.hasError() || !result.value() || result.value()->locale != locale) {
        throw TextTableLoadError(error.isEmpty() ? u"text table " + appLocaleTag(locale) +
                                                       u" could not be loaded"
                                                 : error);
    }
    co_return std::make_shared<const Translations>(std::move(english), result.value());
}

TranslationsPtr buildTranslationsSync(AppLocale locale, TextTablePtr english) {
    if (locale != AppLocale::en) {
        throw TextTableLoadError(u"text table " + appLocaleTag(locale) +
                                 u" is not loaded; it can only be built asynchronously");
    }
    return std::make_shared<const Translations>(std::move(english));
}
