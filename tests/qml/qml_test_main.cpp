#include "bootstrap/app_services.h"
#include "bootstrap/keyboard_navigation.h"
#include "configs/theme/theme_preference_model.h"
#include "core2app/event.pb.h"
#include "i18n/translator.h"
#include "records/card/transfer_card_command_services.h"
#include "send/clipboard/clipboard_receive_layer_controller.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/log_free_parts.h"
#include "support/offline_send_context.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/toast_controller.h"

#include <QtQml/qqml.h>
#include <QtQuickTest/quicktest.h>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QStringList>
#include <QStyleHints>
#include <QTemporaryDir>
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

// A clipboard layer over the process's events, and a way for a test to have a text arrive.
class TestClipboard : public QObject {
    Q_OBJECT
    Q_PROPERTY(ClipboardReceiveLayerController* layer READ layer CONSTANT)
public:
    TestClipboard(CoreEvents& events, RumEventSink& telemetry, ToastSink& toasts)
        : layer_(events, telemetry, ClipboardReceiveLayerController::systemClipboard(), toasts) {}
    ClipboardReceiveLayerController* layer() { return &layer_; }
    Q_INVOKABLE void receive(const QString& sender, const QString& text) {
        core2app::Event_FAF_ClipboardTextReceived payload;
        payload.set_sourcedeviceid("test-device");
        payload.set_sourcedevicename(sender.toStdString());
        payload.set_text(text.toStdString());
        payload.set_timestampms(++timestamp_);
        layer_.onEvent(payload);
    }

private:
    ClipboardReceiveLayerController layer_;
    qint64 timestamp_ = 1700000000000;
};

// The card actions: records each call as "operation:id" and succeeds.
class TestCardActions : public QObject, public TransferRecordActions {
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY called)
public:
    QStringList calls() const { return calls_; }
    Q_INVOKABLE void clear() { calls_.clear(); }

    QCoro::Task<TransferActionResult> acceptReceive(qint64 id) override {
        return record("acceptReceive", id);
    }
    QCoro::Task<TransferActionResult> rejectReceive(qint64 id) override {
        return record("rejectReceive", id);
    }
    QCoro::Task<TransferActionResult> pauseReceive(qint64 id) override {
        return record("pauseReceive", id);
    }
    QCoro::Task<TransferActionResult> resumeReceive(qint64 id) override {
        return record("resumeReceive", id);
    }
    QCoro::Task<TransferActionResult> cancelReceive(qint64 id) override {
        return record("cancelReceive", id);
    }
    QCoro::Task<TransferActionResult> pauseSend(qint64 id) override {
        return record("pauseSend", id);
    }
    QCoro::Task<TransferActionResult> resumeSend(qint64 id) override {
        return record("resumeSend", id);
    }
    QCoro::Task<TransferActionResult> cancelSend(qint64 id) override {
        return record("cancelSend", id);
    }

signals:
    void called();

private:
    QCoro::Task<TransferActionResult> record(const char* operation, qint64 id) {
        calls_.append(QString::fromLatin1(operation) + u':' + QString::number(id));
        emit called();
        co_return TransferActionResult::success();
    }

    QStringList calls_;
};

// Gives every test file the compiled-in modules and, as PlimoTest singletons, the router, the
// window style and the theme preference (its state kept in a temporary folder) of the process's
// services, an asker of danger confirmations, the card actions and the card commands over them,
// and a send page context that sends nothing. The commands and the send page toast on the toast
// QML shows and report to the process's telemetry.
class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    // The process's services, as the application makes them, for every test file.
    void applicationAvailable() {
        services_ = std::make_unique<AppServices>(logFreeParts());
        services_->openStateStore(stateDir_.path());
    }
    void cleanupTestCase() { services_.reset(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        registerPlimoQmlModules(*engine, services_->locale());
        static const bool registered = [this] {
            ToastController& toasts = services_->toasts();
            RumEventSink& telemetry = services_->telemetry();
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestRouter", &services_->router());
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestWindowStyle",
                                         &services_->windowStyle());
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestThemePreference",
                                         &services_->themePreference());
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestDanger", new TestDangerAsker());
            auto* actions = new TestCardActions();
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestCardActions", actions);
            const TransferCardCommandEnvironment environment{.actions = *actions,
                                                             .confirm = services_->dialogs(),
                                                             .toasts = toasts,
                                                             .texts = *new Translator()};
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestCardCommands",
                                         new TransferCardCommandServices(environment));
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestSendPage",
                                         new OfflineSendPageContext(toasts, telemetry));
            services_->makeBridge();
            qmlRegisterSingletonInstance("PlimoTest", 1, 0, "TestClipboard",
                                         new TestClipboard(services_->events(), telemetry, toasts));
            // Tab as macOS has it while its keyboard navigation setting is off, then the
            // application's own start-up choice.
            QGuiApplication::styleHints()->setTabFocusBehavior(
                Qt::TabFocusBehavior(Qt::TabFocusTextControls | Qt::TabFocusListControls));
            useTabForAllControls();
            return true;
        }();
        Q_UNUSED(registered);
    }

private:
    QTemporaryDir stateDir_;
    std::unique_ptr<AppServices> services_;
};

QUICK_TEST_MAIN_WITH_SETUP(shell_qml, QmlTestSetup)

#include "qml_test_main.moc"
