/*
 * Maps the core's refusal reasons to catalogue keys for the send page's refusal texts, and picks
 * out the not-connected refusal, which has no key here.
 */
#include "send/transfer/core_refusal_texts.h"

#include "bridge/core_error.h"
#include "core2app/ffi.pb.h"

std::optional<QString> coreRefusalTextKey(const CoreRefusal& refusal) {
    switch (refusal.reason) {
        case core2app::REFUSAL_REASON_NAME_NOT_ALLOWED:
            return QStringLiteral("desktopTransfer.refusedNameNotAllowed");
        case core2app::REFUSAL_REASON_NAME_NOT_UTF8:
            return QStringLiteral("desktopTransfer.refusedNameNotUtf8");
        case core2app::REFUSAL_REASON_PATH_TOO_LONG:
            return QStringLiteral("desktopTransfer.refusedPathTooLong");
        case core2app::REFUSAL_REASON_ENTRY_UNREADABLE:
            return QStringLiteral("desktopTransfer.refusedUnreadable");
        case core2app::REFUSAL_REASON_ENTRY_MISSING:
            return QStringLiteral("desktopTransfer.refusedMissing");
        case core2app::REFUSAL_REASON_TOO_MANY_FILES:
            return QStringLiteral("desktopTransfer.refusedTooManyFiles");
        // Any other reason has no key, including REFUSAL_REASON_NOT_CONNECTED and reasons this
        // switch does not list.
        default:
            return std::nullopt;
    }
}

bool refusedAsNotConnected(const CoreRefusal& refusal) {
    return refusal.reason == core2app::REFUSAL_REASON_NOT_CONNECTED;
}
