#include "log_capture.h"

#include <QMutex>

#include <algorithm>
#include <vector>

namespace {

QMutex& captureMutex() {
    static QMutex mutex;
    return mutex;
}

// Guarded by captureMutex().
std::vector<LogCapture*> liveCaptures;
// The handler every message goes on to; set when the captures' handler goes in.
QtMessageHandler nextHandler = nullptr;
bool handlerInstalled = false;

}  // namespace

LogCapture::LogCapture(QString category) : category_(std::move(category)) {
    QMutexLocker lock(&captureMutex());
    if (!handlerInstalled) {
        nextHandler = qInstallMessageHandler(&LogCapture::handle);
        handlerInstalled = true;
    }
    liveCaptures.push_back(this);
}

LogCapture::~LogCapture() {
    QMutexLocker lock(&captureMutex());
    liveCaptures.erase(std::remove(liveCaptures.begin(), liveCaptures.end(), this),
                       liveCaptures.end());
    if (!liveCaptures.empty()) {
        return;
    }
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
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const QString& line) { return line.contains(part); });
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
        next = nextHandler;
    }
    if (next != nullptr) {
        next(type, context, message);
    }
}
