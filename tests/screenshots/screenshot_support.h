#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "i18n/locale_settings.h"

// What the screenshot programs share: waiting with the event loop running, and taking the
// language of the environment's locale.
namespace screenshot_support {

inline void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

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

}  // namespace screenshot_support
