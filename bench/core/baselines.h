// The plain ways of moving the same bytes that the core benchmarks compare
// against: a TCP copy of one file and tar through a socket, both on 127.0.0.1,
// and a local rsync.
#pragma once

#include <string>

namespace plimo::bench {

// Seconds to copy `source` to `target` through one loopback TCP connection;
// `synced`: then fdatasync of the written file and fsync of its folder, as the
// core makes a received file durable.
double rawTcpCopySeconds(const std::string& source, const std::string& target, bool synced = false);

// Seconds for `tar -c` of `sourceDir` piped through a loopback TCP connection
// into `tar -x` in `targetDir`.
double tarThroughSocketSeconds(const std::string& sourceDir, const std::string& targetDir);

// Seconds for `rsync -a` of `sourceDir` into `targetDir` on this machine
// (rsync's sender and receiver processes talk over a pipe).
double rsyncSeconds(const std::string& sourceDir, const std::string& targetDir);

}  // namespace plimo::bench
