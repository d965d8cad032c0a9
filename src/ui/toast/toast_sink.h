#pragma once

#include <QString>

#include "ui/toast/toast_kind.h"

// Where a page's controllers show their toasts: the application's toast, a fake in tests.
class ToastSink {
public:
    virtual ~ToastSink() = default;
    // A desktop toast: shown for 2 seconds.
    virtual void toast(AppToastKind kind, const QString& message) = 0;
};
