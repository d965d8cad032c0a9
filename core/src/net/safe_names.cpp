/*
 * Checks file and folder names that come from a peer, and finds free alternatives for names
 * already in use. isSafeName runs cheap byte checks first, then UTF-8, bidirectional-control,
 * device-name and partial-suffix checks. isSafeRelativePath applies isSafeName to each
 * '/'-separated part. uniqueName asks numberedName for " (2)", " (3)" and so on until the caller's
 * `taken` callback accepts one.
 */
#include "net/safe_names.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "net/peer_text.h"

namespace plimo::net {

namespace {

char asciiUpper(char c) {
    // Only ASCII letters change, so the bytes of multibyte UTF-8 characters are never altered and
    // the locale plays no part.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` is `word` (upper case) but for the case of its letters.
bool sameLetters(std::string_view text, std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(),
                      [](char a, char b) { return asciiUpper(a) == b; });
}

bool isReservedDeviceName(std::string_view name) {
    // The part before the first dot, compared without case and without a copy.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    static const std::array<std::string_view, 4> fixed{"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(fixed.begin(), fixed.end(),
                    [stem](std::string_view word) { return sameLetters(stem, word); })) {
        return true;
    }
    // Only digits 1 to 9 count: "lpt3.log" is reserved, "COM0" is not.
    return stem.size() == 4 &&
           (sameLetters(stem.substr(0, 3), "COM") || sameLetters(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// U+202A-U+202E and U+2066-U+2069 reorder what follows them on screen: a
// name could show another extension than the one it has.
bool hasBidiControl(std::string_view name) {
    // Writing the bound as i + 2 < size avoids subtracting from a short size, so names under three
    // bytes are never indexed past their end. Example: U+202E is E2 80 AE.
    for (size_t i = 0; i + 2 < name.size(); ++i) {
        const auto b1 = static_cast<unsigned char>(name[i + 1]);
        const auto b2 = static_cast<unsigned char>(name[i + 2]);
        if (static_cast<unsigned char>(name[i]) == 0xE2 &&
            ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) ||
             (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))) {
            return true;
        }
    }
    return false;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test runs first so that the subtraction in substr cannot wrap.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool isSafeName(std::string_view name) {
    // "." and ".." would name the target folder itself or its parent.
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") {
        return false;
    }
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        // Both separators are refused, whichever file system receives the name.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return isValidUtf8(name) && !hasBidiControl(name) && !isReservedDeviceName(name) &&
           !endsWith(name, kPartialSuffix);
}

// Empty parts are kept: "a//b" gives {"a", "", "b"}, "a/" gives {"a", ""}, and "" gives {""}.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        parts.push_back(
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

bool isSafeRelativePath(std::string_view path) {
    // Leading, trailing or doubled slashes produce an empty part, which isSafeName refuses, so
    // they fail here too.
    if (path.empty() || path.size() > kMaxRelativePathBytes) {
        return false;
    }
    // One name at a time, without copies: offers check a path per file.
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        const std::string_view part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isSafeName(part)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::string numberedName(const std::string& name, bool isDirectory, int n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    // rfind takes the last dot: "a.tar.gz" becomes "a.tar (2).gz".
    const size_t dot = isDirectory ? std::string::npos : name.rfind('.');
    // A dot at position 0 starts no extension: ".bashrc" becomes ".bashrc (2)".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    if (stem.size() + suffix.size() + extension.size() <= kMaxNameBytes) {
        return stem + suffix + extension;
    }
    // Too long for the file system: the stem gives way, whole characters at a time.
    if (suffix.size() + extension.size() < kMaxNameBytes) {
        std::string shorter = peerText(stem, kMaxNameBytes - suffix.size() - extension.size());
        if (!shorter.empty()) {
            return shorter + suffix + extension;
        }
    }
    return peerText(name, kMaxNameBytes - suffix.size()) + suffix;
}

std::string uniqueName(const std::string& name, bool isDirectory,
                       const std::function<bool(const std::string&)>& taken) {
    if (!taken(name)) {
        return name;
    }
    // Numbering starts at 2, as the unnumbered name counts as the first. The loop ends only when
    // `taken` returns false.
    for (int n = 2;; ++n) {
        std::string candidate = numberedName(name, isDirectory, n);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

}  // namespace plimo::net
