/*
 * Keeps the one toast of the process for the views to bind to. show() cancels any pending hide,
 * stores the new state and bumps the generation only when that state differs from the current one.
 * It then emits changed() and arms a one-shot timer that swaps the state for its hidden form.
 * showToast() (from QML, kind given by name) and toast() (the ToastSink entry, fixed 2 s) both go
 * through show(). QML gets the process instance from create(), and ownership stays with C++.
 */
#include "ui/toast/toast_controller.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>
#include "common/process/process_service.h"

Q_LOGGING_CATEGORY(lcToast, "plimo.toast")

namespace {

// The match is exact, so an unknown, empty or differently cased name such as "Error" falls back to
// info.
AppToastKind kindFromName(const QString& name) {
    for (AppToastKind kind :
         {AppToastKind::success, AppToastKind::error, AppToastKind::info, AppToastKind::warning}) {
        if (toastKindName(kind) == name) {
            return kind;
        }
    }
    return AppToastKind::info;
}

}  // namespace

ToastController::ToastController(Clock& clock, QObject* parent)
    : QObject(parent), hideTimer_(clock) {}

ToastController::~ToastController() = default;

ToastController& ToastController::instance() {
    return ProcessService<ToastController>::current();
}

ToastController* ToastController::create(QQmlEngine*, QJSEngine*) {
    ToastController* controller = &instance();
    // CppOwnership keeps the QML engine from deleting the process-wide instance it was handed.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void ToastController::show(const QString& message, AppToastKind kind,
                           std::chrono::milliseconds duration) {
    // Cancelling first stops the previous toast's timer from hiding the new one early.
    hideTimer_.cancel();
    const ToastState next{message, kind, duration, true};
    // Showing the toast that is already visible keeps the generation, so the view does not replay
    // its entrance. The same message shown again after it was hidden differs in visible, so it
    // does bump the generation.
    if (!state_ || *state_ != next) {
        ++generation_;
    }
    state_ = next;
    emit changed();
    qCDebug(lcToast).noquote() << u"[传输活动] ToastController.show 已触发渲染: " + message +
                                      u" (" + toastKindText(kind) + u")";
    // The visibility check means a timer firing on an already hidden state emits no extra
    // changed(). The state is replaced by its hidden form, not cleared.
    hideTimer_.start(duration, [this] {
        if (state_ && state_->visible) {
            state_ = state_->hidden();
            emit changed();
        }
    });
}

void ToastController::showToast(const QString& message, const QString& kind, int durationMs) {
    show(message, kindFromName(kind), std::chrono::milliseconds(durationMs));
}

QString ToastController::kindName() const {
    // Empty until a toast has been shown.
    return state_ ? toastKindName(state_->kind) : QString();
}

void ToastController::toast(AppToastKind kind, const QString& message) {
    show(message, kind, std::chrono::seconds(2));
}
