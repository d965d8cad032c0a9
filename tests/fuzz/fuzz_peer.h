// What the peer-frame fuzzer and its seeds agree on: who the fuzzing peer is
// and which transfer the fuzzed core offers it.
#pragma once

#include <cstdint>
#include <string>

namespace plimo::fuzz {

// A peer id as certificates give them (52 base32 characters).
inline const std::string kFuzzPeerId = "fuzzpeerfuzzpeerfuzzpeerfuzzpeerfuzzpeerfuzzpeerfuzq";
// The transfer the core offers the peer once it is connected: one file of
// kOfferedFileSize bytes.
inline constexpr uint64_t kOfferedTransferId = 7;
inline constexpr uint64_t kOfferedFileSize = 100000;
// The transfer the seeds offer the core.
inline constexpr uint64_t kIncomingTransferId = 9;
// Frames the harness puts after each message frame to learn that the core
// has handled everything before: a clipboard text starting with this.
inline const std::string kProbePrefix = "fuzz-probe-";

}  // namespace plimo::fuzz
