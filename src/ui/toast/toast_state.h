#pragma once

#include "ui/toast/toast_kind.h"

#include <QHashFunctions>
#include <QString>

#include <chrono>

// One toast: immutable; hidden() is the same toast taken off the screen.
struct ToastState {
    QString message;
    AppToastKind kind = AppToastKind::info;
    std::chrono::milliseconds duration{0};
    bool visible = false;

    ToastState hidden() const { return {message, kind, duration, false}; }
    bool operator==(const ToastState&) const = default;
};

inline size_t qHash(const ToastState& s, size_t seed = 0) {
    return qHashMulti(seed, s.message, int(s.kind), qint64(s.duration.count()), s.visible);
}
