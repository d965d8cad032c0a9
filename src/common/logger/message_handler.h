#pragma once

#include <QLoggingCategory>

// The application log's own category: its lines go to the log file, never to the console.
Q_DECLARE_LOGGING_CATEGORY(lcAppLog)

// Installs the process's one Qt message handler; later calls do nothing. Lines of `lcAppLog`
// go to the application log file; every other category goes on to the handler that was
// there before (the console).
void installMessageHandler();
