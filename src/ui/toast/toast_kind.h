#pragma once

#include <QString>

// The four kinds of toast, each with its icon and colour token.
enum class AppToastKind { success, error, info, warning };

// "AppToastKind.success", ...
QString toastKindText(AppToastKind kind);
// "success", ... as the views name icons and colours.
QString toastKindName(AppToastKind kind);
