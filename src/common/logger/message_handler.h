#pragma once

#include <QLoggingCategory>
#include <QString>

class AppLogger;

// The application log's own category: its lines are already formatted, and go to the log file.
// Its debug level is off: debug lines are dropped unless a rule turns it on (tests).
Q_DECLARE_LOGGING_CATEGORY(lcAppLog)

// Where the messages of one category go.
enum class LogRoute {
    file,     // the application log file, as an application log line
    console,  // the handler that was installed before ours (the debug console)
    both,
};

// The route of a category, from the one routing table; categories not in it go to the console.
LogRoute logRouteFor(const char* category);

// Installs the process's one Qt message handler; later calls do nothing. Every message
// goes where its category's route says; while no log file is set, the file's lines go to the
// console.
void installMessageHandler();

// The logger whose file the handler writes to, or none (the process's logger sets itself while
// it lives).
void setLogFile(AppLogger* logger);
