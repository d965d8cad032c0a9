/*
 * Routes every Qt log message through one static handler placed in front of whatever handler was
 * installed before it. That handler appends "category: message" to each live capture that wants
 * it, then passes the message on. A single mutex guards the list of live captures, each capture's
 * lines and the saved next handler. Making or destroying a capture rebuilds the debug filter rules
 * from the live captures' categories, and appLog parses the application log's lines back into
 * level, message and error.
 */
#include "log_capture.h"

#include <QLoggingCategory>
#include <QMutex>

#include <algorithm>
#include <vector>

#include "common/logger/message_handler.h"

namespace {

QMutex& captureMutex() {
    static QMutex mutex;
    return mutex;
}

// Guarded by captureMutex().
std::vector<LogCapture*> liveCaptures;
// The handler every message goes on to; set when the captures' handler goes in.
QtMessageHandler nextHandler = nullptr;
// True while handle sits in the handler chain. It stays true when a later handler keeps ours
// beneath it, so a new capture does not install it twice.
bool handlerInstalled = false;

// The debug rules of the live captures' categories.
QString debugRules() {
    // Called with captureMutex() held. Captures of every category add no rule; captures of "a" and
    // "b" give "a.debug=true\nb.debug=true", and none gives an empty rule set.
    QStringList rules;
    for (const LogCapture* capture : liveCaptures) {
        if (!capture->category().isEmpty()) {
            rules.append(capture->category() + QStringLiteral(".debug=true"));
        }
    }
    return rules.join(u'\n');
}

// The category and separator that handle puts before each message of the application log's
// category.
constexpr QLatin1StringView kAppLogPrefix("plimo.app: ");

}  // namespace

LogCapture::LogCapture(QString category) : category_(std::move(category)) {
    // The application's handler goes in first, so messages reach the captures before it.
    installMessageHandler();
    QMutexLocker lock(&captureMutex());
    if (!handlerInstalled) {
        nextHandler = qInstallMessageHandler(&LogCapture::handle);
        handlerInstalled = true;
    }
    liveCaptures.push_back(this);
    // setFilterRules replaces the rules set through it before, so the set is rebuilt from all live
    // captures each time.
    QLoggingCategory::setFilterRules(debugRules());
}

LogCapture::~LogCapture() {
    QMutexLocker lock(&captureMutex());
    liveCaptures.erase(std::remove(liveCaptures.begin(), liveCaptures.end(), this),
                       liveCaptures.end());
    QLoggingCategory::setFilterRules(debugRules());
    if (!liveCaptures.empty()) {
        return;
    }
    // Only the last capture restores the saved handler; qInstallMessageHandler hands back
    // whichever handler was on top.
    const QtMessageHandler top = qInstallMessageHandler(nextHandler);
    if (top == &LogCapture::handle) {
        handlerInstalled = false;
    } else {
        // A handler installed later passes messages on to ours: putting it back keeps that
        // chain whole, and ours goes on forwarding everything.
        qInstallMessageHandler(top);
    }
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&captureMutex());
    return lines_;
}

bool LogCapture::contains(const QString& part) const {
    // lines() returns a copy taken under the lock, so the search runs without holding it.
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const QString& line) { return line.contains(part); });
}

std::vector<LogCapture::AppLogEntry> LogCapture::appLog() const {
    constexpr QLatin1StringView kError("\n       Error: ");
    static const std::pair<QString, LogLevel> kLevels[] = {
        {QStringLiteral("DEBUG"), LogLevel::debug},
        {QStringLiteral("INFO"), LogLevel::info},
        {QStringLiteral("WARN"), LogLevel::warning},
        {QStringLiteral("ERROR"), LogLevel::error},
    };
    std::vector<AppLogEntry> entries;
    for (const QString& line : lines()) {
        if (!line.startsWith(kAppLogPrefix)) {
            continue;
        }
        // "[yyyy-MM-dd HH:mm:ss] WORD | message" follows the category.
        const qsizetype wordAt = line.indexOf(QStringLiteral("] "), kAppLogPrefix.size()) + 2;
        const qsizetype bar = line.indexOf(QStringLiteral(" | "), wordAt);
        if (wordAt < 2 || bar < 0) {
            continue;
        }
        AppLogEntry entry{LogLevel::info, line.mid(bar + 3), std::nullopt};
        const QString word = line.mid(wordAt, bar - wordAt);
        for (const auto& [name, level] : kLevels) {
            if (name == word) {
                entry.level = level;
            }
        }
        // Line breaks in a message are escaped: the first one starts the error.
        const qsizetype error = entry.message.indexOf(kError);
        // For "failed\n       Error: disk full" the message becomes "failed" and the error "disk
        // full"; any later occurrence stays in the error.
        if (error >= 0) {
            entry.error = entry.message.mid(error + kError.size());
            entry.message.truncate(error);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

QStringList LogCapture::messages() const {
    QStringList all;
    for (const AppLogEntry& entry : appLog()) {
        all.append(entry.message);
    }
    return all;
}

std::vector<LogCapture::AppLogEntry> LogCapture::startingWith(const QString& prefix) const {
    std::vector<AppLogEntry> found;
    // appLog's temporary vector lives through the loop, so its entries can be moved out.
    for (AppLogEntry& entry : appLog()) {
        if (entry.message.startsWith(prefix)) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

bool LogCapture::has(LogLevel level, const QString& message) const {
    const std::vector<AppLogEntry> entries = appLog();
    return std::any_of(entries.begin(), entries.end(), [&](const AppLogEntry& entry) {
        return entry.level == level && entry.message == message;
    });
}

void LogCapture::clear() {
    QMutexLocker lock(&captureMutex());
    lines_.clear();
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    QtMessageHandler next = nullptr;
    {
        QMutexLocker lock(&captureMutex());
        for (LogCapture* capture : liveCaptures) {
            if (capture->category_.isEmpty() || capture->category_ == category) {
                capture->lines_.append(category + QStringLiteral(": ") + message);
            }
        }
        // The next handler is called after the lock is released, so a handler that logs again, or
        // takes long, does not run under the captures' lock.
        next = nextHandler;
    }
    if (next != nullptr) {
        next(type, context, message);
    }
}
