// Reads the request id (field 1) out of request bytes that do not parse as a
// whole, so the refusal can still be paired with its call.
#pragma once

#include <string>

namespace plimo::runtime {

// Empty when field 1 cannot be found before the bytes go bad.
std::string requestIdOf(const std::string& bytes);

}  // namespace plimo::runtime
