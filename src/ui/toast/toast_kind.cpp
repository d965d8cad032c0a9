/*
 * Maps each toast kind to the lowercase name that views and kindFromName use, and to a qualified
 * "AppToastKind.<name>" text for logs.
 */
#include "ui/toast/toast_kind.h"

QString toastKindName(AppToastKind kind) {
    switch (kind) {
        case AppToastKind::success:
            return QStringLiteral("success");
        case AppToastKind::error:
            return QStringLiteral("error");
        case AppToastKind::info:
            return QStringLiteral("info");
        case AppToastKind::warning:
            return QStringLiteral("warning");
    }
    // Reached only for a value outside the four enumerators, which falls back to "info".
    return QStringLiteral("info");
}

QString toastKindText(AppToastKind kind) {
    return u"AppToastKind." + toastKindName(kind);
}
