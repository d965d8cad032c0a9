// What the core driver and its client say over the driver's pipes.
//   client -> driver: command(1) length(4, LE) payload
//   driver -> client: port(8, LE, signed) length(4, LE) payload
// A payload sent to port kStatusPort is the driver's own answer (text).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace plimo::driver {

enum Command : uint8_t {
    kInitCore = 1,       // payload: InitCoreParams; also hands over the port API
    kStartNetwork = 2,   // no payload
    kRequest = 3,        // payload: FFIRequest
    kReportPeakRss = 4,  // answered on kStatusPort with "<kB>"
    kExit = 5,
    kReportCpuTime = 6,  // answered on kStatusPort with "<user + system microseconds>"
    kReportRss = 7,      // answered on kStatusPort with "<kB>"
    kQuit = 8,           // leaves as a program does whose window closed: exit handlers run
};

inline constexpr int64_t kReplyPort = 1;
inline constexpr int64_t kEventPort = 2;
inline constexpr int64_t kStatusPort = -1;

// Whole reads and writes on a pipe; false when it closed or failed.
inline bool readAll(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

inline bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace plimo::driver
