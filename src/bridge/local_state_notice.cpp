/*
 * Picks out the core's damaged-state notices by exact caller name; only database and identity
 * notices come from here.
 */
#include "bridge/local_state_notice.h"

#include "core2app/event.pb.h"

std::optional<LocalStateNotice> localStateNoticeOf(const core2app::Event_FAF_LogMessage& message) {
    LocalStateNotice notice;
    if (message.caller() == "local-state.database") {
        notice.kind = LocalStateNotice::Kind::database;
    } else if (message.caller() == "local-state.identity") {
        notice.kind = LocalStateNotice::Kind::identity;
    } else {
        return std::nullopt;
    }
    // Surrounding whitespace is dropped; a blank message yields no notice.
    notice.keptAs = QString::fromStdString(message.message()).trimmed();
    if (notice.keptAs.isEmpty()) {
        return std::nullopt;
    }
    return notice;
}
