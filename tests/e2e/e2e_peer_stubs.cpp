/*
 * Provides the host's stdout printing and an optional timeline file shared through one
 * mutex-guarded QFile, plus the stub peer provider and connector used without a core. printLine
 * writes each line to the timeline first, then to stdout with an immediate flush so the test bed
 * reads it at once.
 */
#include "e2e_peer_stubs.h"

#include <QFile>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

QFile& timeline() {
    static QFile file;
    return file;
}

// Qt messages may come from the core's threads.
std::mutex& timelineMutex() {
    static std::mutex mutex;
    return mutex;
}

QByteArray wallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Example: tv_sec 1 and tv_nsec 2345678 give 1002345 microseconds, printed as "1002.345"
    // milliseconds.
    const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return QByteArray::number(static_cast<double>(micros) / 1000.0, 'f', 3);
}

}  // namespace

QByteArray timelineNow() {
    return wallClockMs();
}

bool openTimeline(const QString& path) {
    std::lock_guard lock(timelineMutex());
    timeline().setFileName(path);
    // Append keeps what the file already holds. Unbuffered sends each write straight to the file
    // with no later flush.
    return timeline().open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void markTimeline(const QString& line, const QByteArray& at) {
    std::lock_guard lock(timelineMutex());
    // Before openTimeline, or after it failed, lines are silently dropped.
    if (timeline().isOpen()) {
        // An empty `at` is stamped now. main passes the time it saved on entry.
        timeline().write((at.isEmpty() ? wallClockMs() : at) + ' ' + line.toUtf8() + '\n');
    }
}

void printLine(const QString& line) {
    markTimeline(line);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    // Flushed after every line so output is not held in the stdio buffer while the test bed waits.
    std::fflush(stdout);
}

QCoro::Task<DiscoveryResult<LocalPeerInfo>> FixedLocalPeerInfoProvider::getLocalPeerInfo() {
    co_return DiscoveryResult<LocalPeerInfo>(info_);
}

QCoro::Task<DiscoveryResult<>> PrintingLanPeerConnector::connect(LanPeerConnectionRequest request) {
    printLine(QStringLiteral("CONNECT peer=") + request.peerId + QStringLiteral(" host=") +
              request.host + QStringLiteral(" ips=") + formatList(request.ips) +
              QStringLiteral(" port=") + QString::number(request.port));
    co_return DiscoveryResult<>::success();
}
