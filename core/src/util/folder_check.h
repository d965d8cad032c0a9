// Checks that a folder exists (creating it if needed) and can be written.
#pragma once

#include <optional>
#include <string>

namespace plimo::util {

// nullopt when usable, else why not.
std::optional<std::string> writableFolderProblem(const std::string& path);

std::string trimmed(const std::string& text);

}  // namespace plimo::util
