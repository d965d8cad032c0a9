// Runs one request envelope and builds its reply envelope.
#pragma once

#include "core2app/ffi.pb.h"
#include "runtime/core_context.h"

namespace plimo::dispatch {

core2app::FFIResponse dispatch(runtime::CoreContext& context, const core2app::FFIRequest& request);

// The reply to a request that could not be run at all.
core2app::FFIResponse errorReply(const std::string& requestId, core2app::FFIErrorCode code,
                                 const std::string& info);

// The name of a request member, for log lines.
const char* requestName(core2app::FFIRequest::RequestCase requestCase);

}  // namespace plimo::dispatch
