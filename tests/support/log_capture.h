#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt log messages sent while it is alive, as "category: message",
// of every category or of one. Each message still goes on to the handler that was
// installed before the first capture (the console, the application log), and
// captures may overlap: each one sees every message sent while it lives.
class LogCapture {
public:
    // Every category, or only `category` when it is given.
    explicit LogCapture(QString category = {});
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Whether some line holds `part`.
    bool contains(const QString& part) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const QString category_;
    QStringList lines_;  // guarded by the captures' shared lock
};
