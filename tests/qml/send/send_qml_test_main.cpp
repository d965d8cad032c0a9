#include "bootstrap/app_services.h"
#include "shell/qml_modules.h"
#include "support/fake_clock.h"
#include "support/log_free_parts.h"
#include "ui/delayed_busy.h"

#include <QtQml/qqml.h>
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>

// Time for the views' delayed busy indicators, moved by hand: TestClock.advance(ms).
class TestClock : public QObject {
    Q_OBJECT
public:
    explicit TestClock(FakeClock& clock) : clock_(clock) {}
    Q_INVOKABLE void advance(int ms) { clock_.advance(std::chrono::milliseconds(ms)); }

private:
    FakeClock& clock_;
};

// Gives every test file the compiled-in modules and the hand-driven clock.
class SendQmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    // The process's services, as the application makes them, for every test file.
    void applicationAvailable() { services_ = std::make_unique<AppServices>(logFreeParts()); }
    void cleanupTestCase() { services_.reset(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        registerPlimoQmlModules(*engine, services_->locale());
        static FakeClock clock;
        static const bool registered = [] {
            DelayedBusy::setDefaultClock(&clock);
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestClock", new TestClock(clock));
            return true;
        }();
        Q_UNUSED(registered);
    }

private:
    std::unique_ptr<AppServices> services_;
};

QUICK_TEST_MAIN_WITH_SETUP(send_qml, SendQmlTestSetup)

#include "send_qml_test_main.moc"
