#pragma once

#include "presentation/common/widgets/toast/toast_kind.h"

#include <QString>

#include <chrono>

class ToastController;

// Toasts from anywhere in the program, shown for 2 seconds by the application's controller.
namespace AppDesktopToast {
void show(const QString& message, AppToastKind kind);
// The same on `toasts`.
void show(ToastController& toasts, const QString& message, AppToastKind kind);
void success(const QString& message);
void error(const QString& message);
void info(const QString& message);
}  // namespace AppDesktopToast

// The same controller under the names the file-opening service calls.
namespace AppMobileToast {
void show(const QString& message, AppToastKind kind,
          std::chrono::milliseconds duration = std::chrono::seconds(2));
void error(const QString& message);
}  // namespace AppMobileToast
