#pragma once

#include <QFile>
#include <QTextStream>

#include <sys/resource.h>

#include <ctime>

// What a start-up probe prints once its first frame is on screen.
namespace probe_report {

inline qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// CPU time this process has used so far (user and system).
inline qint64 cpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return qint64(t.tv_sec) * 1000000000LL + t.tv_usec * 1000LL;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

inline void print(qint64 firstFrameNs, const QString& note) {
    QTextStream out(stdout);
    out << "first_frame_ns: " << firstFrameNs << "\n"
        << "rss_kb: " << residentKb() << "\n"
        << "note: " << note << "\n";
    out.flush();
}

}  // namespace probe_report
