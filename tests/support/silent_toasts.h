#pragma once

#include "ui/toast/toast_sink.h"

// Toasts that show nothing: for benchmarks whose page toasts nothing a person would see.
class SilentToasts final : public ToastSink {
public:
    void toast(AppToastKind, const QString&) override {}
};
