// Rules for names that come from a peer: a name is one path component that
// stays inside the folder it is written to.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plimo::net {

// One file or folder name: not empty, not "." or "..", no '/', '\\', NUL or
// other control characters, no bidirectional controls (U+202A-U+202E,
// U+2066-U+2069), not a reserved device name (CON, NUL, COM1, ...),
// at most 255 bytes, valid UTF-8, and not one of our partial-file names.
bool isSafeName(std::string_view name);

// A '/'-separated relative path whose every component is a safe name.
bool isSafeRelativePath(std::string_view path);
std::vector<std::string> splitPath(const std::string& path);

// "name.ext", "name (2).ext", "name (3).ext", ... : the first candidate for
// which `taken` is false. Folders and names without an extension get " (N)"
// at the end; a leading dot does not start an extension. A numbered name
// longer than kMaxNameBytes has its stem shortened to fit.
std::string uniqueName(const std::string& name, bool isDirectory,
                       const std::function<bool(const std::string&)>& taken);
std::string numberedName(const std::string& name, bool isDirectory, int n);

// The longest file name the file systems we write to take.
inline constexpr size_t kMaxNameBytes = 255;
// The longest relative path a transfer names.
inline constexpr size_t kMaxRelativePathBytes = 4096;

// Suffix of the files a transfer writes before they are complete.
inline constexpr const char* kPartialSuffix = ".plimo-part";

}  // namespace plimo::net
