// Events for a transfer's machine, written as the tests of the machine and
// of what carries out its actions read them.
#pragma once

#include <string>

#include "net/transfer_machine.h"

namespace plimo::net::test_events {

using K = TransferEvent::Kind;

// Only the kind is set; every other field keeps TransferEvent's default.
inline TransferEvent ev(K kind) {
    return TransferEvent(kind);
}
// Takes its event by value, so offline(ev(K::Sent)) yields a copy with linkUp false and leaves the
// argument untouched.
inline TransferEvent offline(TransferEvent e) {
    e.linkUp = false;
    return e;
}
// userResume stays false unless asked for; rangeFrom builds on this and never sets it.
inline TransferEvent resumeFrom(uint32_t index, uint64_t offset, uint32_t run, bool user = false) {
    TransferEvent e(K::PeerResumeFrom);
    e.fileIndex = index;
    e.offset = offset;
    e.run = run;
    e.userResume = user;
    return e;
}
inline TransferEvent resumeReady(uint32_t run, uint32_t index, uint64_t offset, uint64_t bytes) {
    TransferEvent e(K::ResumeReady);
    e.run = run;
    e.fileIndex = index;
    e.offset = offset;
    e.bytes = bytes;
    return e;
}
// The sink mends bytes [begin, end) of a file; the sender is asked for them.
inline TransferEvent rangeReady(uint32_t run, uint32_t index, uint64_t begin, uint64_t end) {
    // bytes is fixed at 150 whatever the range, which is carried as offset and end, e.g.
    // rangeReady(2, 1, 100, 300) gives offset 100, end 300, bytes 150.
    TransferEvent e = resumeReady(run, index, begin, 150);
    e.end = end;
    return e;
}
// Takes the file index first and the run last, the reverse of rangeReady.
inline TransferEvent rangeFrom(uint32_t index, uint64_t begin, uint64_t end, uint32_t run) {
    TransferEvent e = resumeFrom(index, begin, run);
    e.end = end;
    return e;
}
inline TransferEvent received(uint64_t bytes) {
    TransferEvent e(K::Received);
    e.bytes = bytes;
    return e;
}
inline TransferEvent sent(uint64_t bytes) {
    TransferEvent e(K::Sent);
    e.bytes = bytes;
    return e;
}
inline TransferEvent peerReceived(uint32_t run, uint64_t bytes) {
    TransferEvent e(K::PeerReceived);
    e.run = run;
    e.bytes = bytes;
    return e;
}
inline TransferEvent settled(bool allDone) {
    TransferEvent e(K::SinkSettled);
    e.allDone = allDone;
    return e;
}
inline TransferEvent peerCancel(CancelReason reason) {
    TransferEvent e(K::PeerCancel);
    e.cancelReason = reason;
    return e;
}
inline TransferEvent peerFail(FailReason reason, const std::string& detail) {
    TransferEvent e(K::PeerFail);
    e.failReason = reason;
    e.detail = detail;
    return e;
}
// Fills both detail texts with fixed, different strings so a test can tell which one reached an
// outcome.
inline TransferEvent failed(FailReason reason) {
    TransferEvent e(K::Failed);
    e.failReason = reason;
    e.detail = "local detail";
    e.peerDetail = "peer detail";
    return e;
}

}  // namespace plimo::net::test_events
