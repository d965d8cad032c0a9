#pragma once

#include <QString>

#include <optional>

// Makes sure the app's data folder exists and a file can be written in it. Returns what stands
// in the way (for the log), or none when the folder is usable. Leaves nothing behind.
std::optional<QString> dataFolderProblem(const QString& path);
