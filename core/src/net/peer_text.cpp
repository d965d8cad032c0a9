/*
 * Checks, bounds and escapes text from peers, all through one UTF-8 decoder, sequenceAt.
 * isValidUtf8 accepts only well-formed strings, and peerText replaces bad bytes with U+FFFD and
 * cuts at a byte limit. The escaping helpers turn bad bytes, and for logs control characters, into
 * visible escapes. withPathShownAs rewrites a local path in a message.
 */
#include "net/peer_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace plimo::net {

namespace {

// Length of the valid UTF-8 sequence at `i`, 0 when the bytes there are not one.
size_t sequenceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // The last continuation byte must lie inside s: at i = 0 with extra = 1, a two-byte string
    // passes and a one-byte string fails.
    if (i + extra >= s.size()) {
        return 0;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates and code points past U+10FFFF; e.g. C0 80 decodes to 0
    // and fails the extra == 1 test.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return extra + 1;
}

std::string hexByte(unsigned char c) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", c);
    return text;
}

std::string escaped(std::string_view s, bool controls) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceAt(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        if (n == 0) {
            out += hexByte(c);
            ++i;
            continue;
        }
        if (controls && n == 1 && (c < 0x20 || c == 0x7F)) {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : hexByte(c);
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceAt(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string peerText(std::string_view s, size_t maxBytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(std::min(s.size(), maxBytes));
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceAt(s, i);
        const std::string_view piece = n == 0 ? kReplacement : s.substr(i, n);
        // Stops before a piece that would pass maxBytes, so a sequence is never cut; with maxBytes
        // 4, "abc" followed by a two-byte character gives "abc".
        if (out.size() + piece.size() > maxBytes) {
            break;
        }
        out.append(piece);
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::string escapedBytes(std::string_view s) {
    return escaped(s, false);
}

std::string escapedForLog(std::string_view s) {
    return escaped(s, true);
}

std::string withPathShownAs(std::string text, const std::string& localPath,
                            const std::string& shown) {
    if (localPath.empty()) {
        return text;
    }
    // Searching again after the inserted text keeps a shown string that contains localPath from
    // being replaced again; an empty localPath returns above, since it would match at every
    // position.
    for (size_t at = text.find(localPath); at != std::string::npos;
         at = text.find(localPath, at + shown.size())) {
        text.replace(at, localPath.size(), shown);
    }
    return text;
}

}  // namespace plimo::net
