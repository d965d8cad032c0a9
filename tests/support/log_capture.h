#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "common/logger/log_line.h"

// The one way tests watch logs. Collects the Qt log messages sent while it is alive,
// as "category: message", of every category or of one. Each message still goes on to
// the application's message handler (the log file, the console), and captures may
// overlap: each one sees every message sent while it lives. The application log's lines
// travel in the category "plimo.app" (see appLog()).
class LogCapture {
public:
    // One application log line, read back.
    struct AppLogEntry {
        LogLevel level;
        QString message;
        std::optional<QString> error;
    };

    // Every category, or only `category` when it is given; that category's debug
    // messages are turned on while the capture lives.
    explicit LogCapture(QString category = {});
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Whether some line holds `part`.
    bool contains(const QString& part) const;
    // The application log lines seen (category "plimo.app"), read back.
    std::vector<AppLogEntry> appLog() const;
    // Their messages.
    QStringList messages() const;
    // Those whose message starts with `prefix`.
    std::vector<AppLogEntry> startingWith(const QString& prefix) const;
    // Whether one has this level and message.
    bool has(LogLevel level, const QString& message) const;
    // Forgets what was collected so far.
    void clear();
    const QString& category() const { return category_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const QString category_;
    QStringList lines_;  // guarded by the captures' shared lock
};
