// Lowercase base32 (RFC 4648 alphabet) without padding: compact ids that fit
// DNS labels and file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plimo::net {

std::string toBase32(const uint8_t* data, size_t size);
// Accepts only lowercase letters and 2-7 whose unused trailing bits are zero,
// and a length that a whole number of bytes can have.
std::optional<std::vector<uint8_t>> fromBase32(const std::string& text);

}  // namespace plimo::net
