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
    TextTableResult result;
    try {
        result = future.result();
    } catch (const std::exception& e) {
        throw TextTableLoadError(u"loading the text table " + appLocaleTag(locale) + u" failed: " +
                                 QString::fromUtf8(e.what()));
    }
    if (!result.table || result.table->locale != locale) {
        throw TextTableLoadError(result.error.isEmpty() ? u"text table " + appLocaleTag(locale) +
                                                              u" could not be loaded"
                                                        : result.error);
    }
    co_return std::make_shared<const Translations>(std::move(english), std::move(result.table));
}

TranslationsPtr buildTranslationsSync(AppLocale locale, TextTablePtr english) {
    if (locale != AppLocale::en) {
        throw TextTableLoadError(u"text table " + appLocaleTag(locale) +
                                 u" is not loaded; it can only be built asynchronously");
    }
    return std::make_shared<const Translations>(std::move(english));
}
