// Reads the request id (field 1) out of request bytes that do not parse as a
// whole, so the refusal can still be paired with its call; the same for the
// ports of start parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plimo::runtime {

// Empty when field 1 cannot be found before the bytes go bad.
std::string requestIdOf(const std::string& bytes);

// The reply and event ports (fields 1 and 2) of InitCoreParams bytes that do
// not parse as a whole, each when found before the bytes go bad.
struct RawPorts {
    std::optional<int64_t> reply;
    std::optional<int64_t> event;
};
RawPorts portsOf(const std::string& bytes);

}  // namespace plimo::runtime
