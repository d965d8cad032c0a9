// A refused request: becomes ResponseMetadata {errCode, errInfo}.
#pragma once

#include <stdexcept>
#include <string>

#include "core2app/ffi.pb.h"
#include "net/peer_network.h"

namespace plimo::dispatch {

class RequestError : public std::runtime_error {
public:
    RequestError(core2app::FFIErrorCode code, const std::string& info)
        : std::runtime_error(info), code_(code) {}
    core2app::FFIErrorCode code() const { return code_; }

private:
    core2app::FFIErrorCode code_;
};

[[noreturn]] inline void paramError(const std::string& info) {
    throw RequestError(core2app::PARAM_ERROR, info);
}

[[noreturn]] inline void systemError(const std::string& info) {
    throw RequestError(core2app::SYSTEM_ERROR, info);
}

// Network results: bad parameters or state are the caller's fault, the rest is ours.
inline void throwIfFailed(const net::Result& result, const std::string& what) {
    switch (result.code) {
        case net::ErrorCode::Ok:
            return;
        case net::ErrorCode::InvalidArgument:
        case net::ErrorCode::UnknownTransfer:
        case net::ErrorCode::InvalidState:
            paramError(what + ": " + result.message);
        case net::ErrorCode::NotConnected:
        case net::ErrorCode::NoSpace:
        case net::ErrorCode::IoError:
            systemError(what + ": " + result.message);
    }
    systemError(what + ": " + result.message);
}

}  // namespace plimo::dispatch
