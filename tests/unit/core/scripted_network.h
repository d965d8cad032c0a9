// Control functions of the scripted network that replaces the peer network
// in the test build of the core library. A test resolves them with dlsym
// next to the five core functions.
#ifndef PLIMO_TESTS_SCRIPTED_NETWORK_H
#define PLIMO_TESTS_SCRIPTED_NETWORK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLIMO_SCRIPTED_EXPORT __attribute__((visibility("default")))

/* Directions and states use the numbers of TransferDetailDirection and TransferStatus. */
PLIMO_SCRIPTED_EXPORT void PlimoScripted_PeerConnected(const char* peerId, const char* deviceId,
                                                       const char* name, int32_t platform);
PLIMO_SCRIPTED_EXPORT void PlimoScripted_PeerDisconnected(const char* peerId);
/* An offer of the file or folder at `path`; `cover` (may be empty) travels with it.
   Returns 1 when the core took the offer. */
PLIMO_SCRIPTED_EXPORT int PlimoScripted_IncomingOffer(const char* peerId, uint64_t transferId,
                                                      const char* path, const char* cover);
/* `side`: 0 none, 1 sender, 2 receiver; `reason`: the pause, cancel or fail reason number. */
PLIMO_SCRIPTED_EXPORT void PlimoScripted_State(uint64_t transferId, int32_t direction,
                                               int32_t state, int32_t side, int32_t reason,
                                               uint64_t bytesDone, uint64_t bytesTotal);
PLIMO_SCRIPTED_EXPORT void PlimoScripted_Progress(uint64_t transferId, int32_t direction,
                                                  uint64_t bytesDone, uint64_t bytesTotal);
PLIMO_SCRIPTED_EXPORT void PlimoScripted_DirectoryCreated(uint64_t transferId,
                                                          const char* relativePath,
                                                          const char* localPath);
PLIMO_SCRIPTED_EXPORT void PlimoScripted_FileCompleted(uint64_t transferId, int32_t direction,
                                                       uint64_t fileId, const char* localPath);
/* The saved form an accepted received transfer gets: into `downloadDir`, its
   one folder item made at `itemRoot`. */
PLIMO_SCRIPTED_EXPORT void PlimoScripted_Saved(uint64_t transferId, const char* downloadDir,
                                               const char* itemRoot);
/* A verified file's name, told before its rename; returns once recorded. */
PLIMO_SCRIPTED_EXPORT void PlimoScripted_FileNamed(uint64_t transferId, uint64_t fileId,
                                                   const char* localPath);
/* A file told by FileNamed that could not be renamed. */
PLIMO_SCRIPTED_EXPORT void PlimoScripted_FileUnnamed(uint64_t transferId, uint64_t fileId,
                                                     const char* detail);
PLIMO_SCRIPTED_EXPORT void PlimoScripted_Clipboard(const char* peerId, const char* text,
                                                   int64_t timestampMs);
/* The peer asks how a transfer ended that the network does not run (as after
   a restart). Returns 1 when the core knows: `state` is its TransferStatus
   number, `reason` its cancel or fail reason number. */
PLIMO_SCRIPTED_EXPORT int PlimoScripted_EndedTransfer(const char* peerId, uint64_t transferId,
                                                      int32_t direction, int32_t* state,
                                                      int32_t* reason);
/* Every command the core gave the network so far, one per line ("accept 42"). */
PLIMO_SCRIPTED_EXPORT size_t PlimoScripted_Commands(char* buffer, size_t size);
/* The next command fails with this net::ErrorCode number. */
PLIMO_SCRIPTED_EXPORT void PlimoScripted_FailNext(int32_t errorCode);

#ifdef __cplusplus
}
#endif

#endif
