#pragma once

#include <QString>

// The start-up log: "[" + local ISO-8601 time + "] orvel_bootstrap | " + level + " | " + message,
// to the developer log and the debug console only.
namespace BootstrapLog {

void write(bool isError, const QString& message);

}  // namespace BootstrapLog
