#include "presentation/common/widgets/dialog/danger_confirm_request.h"
#include "presentation/desktop/pages/router.h"
#include "presentation/desktop/window/desktop_window_style_coordinator.h"
#include "presentation/qml_modules.h"

#include <QtQml/qqml.h>
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>
#include <QVariantList>

// Asks danger confirmations the way C++ code does and keeps the answers in order.
class TestDangerAsker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList answers READ answers NOTIFY answered)
public:
    Q_INVOKABLE void ask(const QString& title) { run(title); }
    QVariantList answers() const { return answers_; }

signals:
    void answered();

private:
    QCoro::Task<void> run(QString title) {
        const bool confirmed = co_await showAppDangerConfirmDialog(
            std::move(title), QStringLiteral("It can be found again."), QStringLiteral("Cancel"),
            QStringLiteral("Delete"));
        answers_.append(confirmed);
        emit answered();
    }

    QVariantList answers_;
};

// Gives every test file the compiled-in modules and, as PlimoTest singletons, one router and
// one window style of the real classes, and an asker of danger confirmations.
class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        registerPlimoQmlModules(*engine);
        static const bool registered = [] {
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestRouter", new Router());
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestWindowStyle",
                                         new DesktopWindowStyleCoordinator());
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestDanger", new TestDangerAsker());
            return true;
        }();
        Q_UNUSED(registered);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell_qml, QmlTestSetup)

#include "qml_test_main.moc"
