#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "i18n/locale_settings.h"

// Helpers of the screenshot programs.
namespace screenshots {

// Runs the event loop for `ms` (animations, layout, loading).
inline void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Selects the language the environment's locale names; false when that failed.
inline bool applyLocale() {
    bool done = false;
    bool ok = true;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await LocaleSettings::instance().useDeviceLocale();
        } catch (...) {
            ok = false;
        }
        done = true;
    };
    auto task = run();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done && elapsed.elapsed() < 10000) {
        waitFor(10);
    }
    return done && ok;
}

}  // namespace screenshots
