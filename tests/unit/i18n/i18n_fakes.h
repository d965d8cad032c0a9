#pragma once

#include "i18n/locale_settings.h"
#include "i18n/text_table_source.h"

#include <QCoroTask>
#include <QFile>
#include <QPromise>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// Preferred locales set by the test; setting them announces a change.
class FakePreferredLocales : public PreferredLocalesSource {
public:
    explicit FakePreferredLocales(QStringList locales = {}) : locales_(std::move(locales)) {}
    QStringList preferredLocales() const override { return locales_; }
    void change(QStringList locales) {
        locales_ = std::move(locales);
        emit preferredLocalesChanged();
    }

private:
    QStringList locales_;
};

// The real compiled-in tables, read at once, on hold until the test releases them, or failing.
class FakeTableSource : public TextTableSource {
public:
    enum class Mode { Immediate, Held, Failing };

    QFuture<TextTableResult> load(AppLocale locale) override {
        calls.push_back(locale);
        auto promise = std::make_shared<QPromise<TextTableResult>>();
        promise->start();
        const Mode mode = modes.contains(locale) ? modes.at(locale) : Mode::Immediate;
        if (mode == Mode::Held) {
            held[locale] = promise;
        } else {
            finish(*promise, locale, mode == Mode::Failing);
        }
        return promise->future();
    }

    // Completes a held load, with the table or with a failure.
    void release(AppLocale locale, bool fail = false) {
        auto promise = held.at(locale);
        held.erase(locale);
        finish(*promise, locale, fail);
    }

    static TextTableResult realTable(AppLocale locale) {
        QFile file(ResourceTextTableSource::resourcePath(locale));
        if (!file.open(QIODevice::ReadOnly)) {
            return QStringLiteral("missing");
        }
        return parseTextTable(locale, file.readAll());
    }

    std::map<AppLocale, Mode> modes;
    std::vector<AppLocale> calls;
    std::map<AppLocale, std::shared_ptr<QPromise<TextTableResult>>> held;

private:
    static void finish(QPromise<TextTableResult>& promise, AppLocale locale, bool fail) {
        promise.addResult(fail ? TextTableResult(QStringLiteral("unit unreadable"))
                               : realTable(locale));
        promise.finish();
    }
};

// What an awaited task gave: its value or the load error's message.
template <typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T>
QCoro::Task<void> captureOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        outcome->value = co_await std::move(task);
    } catch (const TextTableLoadError& e) {
        outcome->error = e.message();
    }
    outcome->done = true;
}

// Starts the task; the outcome fills in when it completes (the event loop must run).
template <typename T>
std::shared_ptr<TaskOutcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    captureOutcome(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the outcome is there.
template <typename T>
bool finished(const std::shared_ptr<TaskOutcome<T>>& outcome) {
    return QTest::qWaitFor([&] { return outcome->done; }, 5000);
}
