// Runs one request envelope and builds its reply envelope.
#pragma once

#include "core2app/ffi.pb.h"
#include "net/peer_types.h"
#include "runtime/core_context.h"

namespace plimo::dispatch {

core2app::FFIResponse dispatch(runtime::CoreContext& context, const core2app::FFIRequest& request);

// The reply to a request that could not be run at all.
core2app::FFIResponse errorReply(const std::string& requestId, core2app::FFIErrorCode code,
                                 const std::string& info);

// The same, telling the application why when it is one of the known refusals.
core2app::FFIResponse refusedReply(const std::string& requestId, core2app::FFIErrorCode code,
                                   const std::string& info, net::Refusal refusal,
                                   const std::string& entry);

// The name of a request member, for log lines.
const char* requestName(core2app::FFIRequest::RequestCase requestCase);

}  // namespace plimo::dispatch
