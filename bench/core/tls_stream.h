// The bare TLS stream the core's CPU cost is compared against: one TLS 1.3
// connection on 127.0.0.1 with the core's cipher suite, a thread that reads a
// file and writes it into the connection, and one that reads the connection
// and writes a file. No framing, no hashing, no protocol.
#pragma once

#include <string>

namespace plimo::bench {

struct TlsStreamRun {
    double seconds = 0;
    double cpuSeconds = 0;  // both threads, user and system
    double senderCpuSeconds = 0;
    double receiverCpuSeconds = 0;
};

TlsStreamRun tlsStreamCopy(const std::string& source, const std::string& target);

}  // namespace plimo::bench
