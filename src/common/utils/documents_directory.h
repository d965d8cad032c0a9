#pragma once

#include <QString>

#include <optional>

// The folder that holds the app's own files: logs, the state box, the core's data.
// On Linux this is the per-user application data folder. Empty when it cannot be resolved.
std::optional<QString> documentsDirectory();
