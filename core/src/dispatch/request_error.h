// A refused request: becomes ResponseMetadata {errCode, errInfo}.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "core2app/ffi.pb.h"
#include "net/peer_network.h"

namespace plimo::dispatch {

class RequestError : public std::runtime_error {
public:
    RequestError(core2app::FFIErrorCode code, const std::string& info,
                 net::Refusal refusal = net::Refusal::None, std::string entry = {})
        : std::runtime_error(info), code_(code), refusal_(refusal), entry_(std::move(entry)) {}
    core2app::FFIErrorCode code() const { return code_; }
    // Why, for the user, when it is one of the known refusals.
    net::Refusal refusal() const { return refusal_; }
    const std::string& entry() const { return entry_; }

private:
    core2app::FFIErrorCode code_;
    net::Refusal refusal_;
    std::string entry_;
};

[[noreturn]] inline void paramError(const std::string& info) {
    throw RequestError(core2app::PARAM_ERROR, info);
}

[[noreturn]] inline void systemError(const std::string& info) {
    throw RequestError(core2app::SYSTEM_ERROR, info);
}

// Network results: bad parameters or state are the caller's fault, the rest is ours.
inline void throwIfFailed(const net::Result& result, const std::string& what) {
    if (result.ok()) {
        return;
    }
    const bool callers = result.code == net::ErrorCode::InvalidArgument ||
                         result.code == net::ErrorCode::UnknownTransfer ||
                         result.code == net::ErrorCode::InvalidState;
    const net::Refusal refusal =
        result.code == net::ErrorCode::NotConnected ? net::Refusal::NotConnected : result.refusal;
    throw RequestError(callers ? core2app::PARAM_ERROR : core2app::SYSTEM_ERROR,
                       what + ": " + result.message, refusal, result.entry);
}

}  // namespace plimo::dispatch
