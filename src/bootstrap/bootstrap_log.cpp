/*
 * Forwards each start-up line to DiagnosticLine, tagged orvel_bootstrap, with its error flag.
 */
#include "bootstrap/bootstrap_log.h"

#include "common/logger/diagnostic_line.h"

namespace BootstrapLog {

void write(bool isError, const QString& message) {
    DiagnosticLine::write(QStringLiteral("orvel_bootstrap"), isError, message);
}

}  // namespace BootstrapLog
