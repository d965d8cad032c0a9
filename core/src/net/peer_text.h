// Text that comes from outside (peers, the file system, raw request bytes)
// before it goes into a message, a record or a log line. Proto3 strings
// must be valid UTF-8, or the whole message no longer parses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plimo::net {

bool isValidUtf8(std::string_view s);

// Valid UTF-8 (each invalid byte becomes U+FFFD), cut at a character
// boundary to at most `maxBytes`.
std::string peerText(std::string_view s, size_t maxBytes = std::string_view::npos);

// Valid UTF-8 as it is; each invalid byte as "\xNN".
std::string escapedBytes(std::string_view s);

// One log line's worth: like escapedBytes, and control characters too
// ("\n", "\r", "\t", others as "\xNN"), so no text can start a line of its own.
std::string escapedForLog(std::string_view s);

// `text` with every `localPath` in it shown as `shown`: what a peer may read
// of a local failure (local paths never leave the device).
std::string withPathShownAs(std::string text, const std::string& localPath,
                            const std::string& shown);

}  // namespace plimo::net
