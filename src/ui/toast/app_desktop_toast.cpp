/*
 * Every toast shown through show gets the same two-second duration, so changing it here changes
 * them all.
 */
#include "ui/toast/app_desktop_toast.h"

#include "ui/toast/toast_controller.h"

namespace AppDesktopToast {

void show(ToastController& toasts, const QString& message, AppToastKind kind) {
    toasts.show(message, kind, std::chrono::seconds(2));
}

}  // namespace AppDesktopToast
