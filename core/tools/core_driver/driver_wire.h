// What the core driver and its client say over the driver's pipes.
//   client -> driver: command(1) length(4, LE) payload
//   driver -> client: port(8, LE, signed) length(4, LE) payload
// A payload sent to port kStatusPort is the driver's own answer (text).
#pragma once

#include <cstdint>

namespace plimo::driver {

enum Command : uint8_t {
    kInitCore = 1,       // payload: InitCoreParams; also hands over the port API
    kStartNetwork = 2,   // no payload
    kRequest = 3,        // payload: FFIRequest
    kReportPeakRss = 4,  // answered on kStatusPort with "<kB>"
    kExit = 5,
};

inline constexpr int64_t kReplyPort = 1;
inline constexpr int64_t kEventPort = 2;
inline constexpr int64_t kStatusPort = -1;

}  // namespace plimo::driver
