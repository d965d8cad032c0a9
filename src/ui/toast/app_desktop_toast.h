#pragma once

#include "ui/toast/toast_kind.h"

#include <QString>

class ToastController;

// Toasts of the desktop views: shown for 2 seconds.
namespace AppDesktopToast {
void show(ToastController& toasts, const QString& message, AppToastKind kind);
}  // namespace AppDesktopToast
