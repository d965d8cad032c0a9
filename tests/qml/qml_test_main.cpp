#include "presentation/desktop/pages/router.h"
#include "presentation/desktop/window/desktop_window_style_coordinator.h"
#include "presentation/qml_modules.h"

#include <QtQml/qqml.h>
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>

// Gives every test file the compiled-in modules and, as PlimoTest singletons, one router and
// one window style of the real classes.
class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        registerPlimoQmlModules(*engine);
        static const bool registered = [] {
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestRouter", new Router());
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestWindowStyle",
                                         new DesktopWindowStyleCoordinator());
            return true;
        }();
        Q_UNUSED(registered);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell_qml, QmlTestSetup)

#include "qml_test_main.moc"
