/*
 * Thin wrappers over ToastController. The desktop functions always use a 2-second duration, on the
 * shared instance or on a given controller, while the mobile show passes its duration through.
 */
#include "presentation/common/widgets/toast/app_desktop_toast.h"

#include "presentation/common/widgets/toast/toast_controller.h"

namespace AppDesktopToast {

void show(const QString& message, AppToastKind kind) {
    show(ToastController::instance(), message, kind);
}
void show(ToastController& toasts, const QString& message, AppToastKind kind) {
    // Every desktop overload ends here, so this is the one place that fixes the 2-second duration.
    toasts.show(message, kind, std::chrono::seconds(2));
}
void success(const QString& message) {
    show(message, AppToastKind::success);
}
void error(const QString& message) {
    show(message, AppToastKind::error);
}
void info(const QString& message) {
    show(message, AppToastKind::info);
}

}  // namespace AppDesktopToast

namespace AppMobileToast {

void show(const QString& message, AppToastKind kind, std::chrono::milliseconds duration) {
    ToastController::instance().show(message, kind, duration);
}
void error(const QString& message) {
    show(message, AppToastKind::error);
}

}  // namespace AppMobileToast
