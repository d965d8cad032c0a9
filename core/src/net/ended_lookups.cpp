/*
 * Keeps a per-peer queue of questions, capped at perPeer_, and a rotation of the peers that have
 * any, so next() takes one question from each peer in turn.
 */
#include "net/ended_lookups.h"

#include <algorithm>

namespace plimo::net {

EndedLookups::Added EndedLookups::add(const Lookup& lookup) {
    // operator[] creates an empty queue for a peer seen for the first time.
    auto& questions = byPeer_[lookup.peerId];
    const bool asked = std::any_of(questions.begin(), questions.end(), [&](const Question& q) {
        return q.transferId == lookup.transferId && q.dir == lookup.dir;
    });
    if (asked) {
        return Added::AlreadyQueued;
    }
    // A duplicate (same transfer and direction) is reported before the cap, so a repeat never
    // shows up as Full.
    if (questions.size() >= perPeer_) {
        return Added::Full;
    }
    // A peer joins the rotation only when its first question is queued, which keeps it there once.
    if (questions.empty()) {
        turns_.push_back(lookup.peerId);
    }
    questions.push_back({lookup.transferId, lookup.dir, lookup.eitherSide});
    return Added::Queued;
}

std::optional<EndedLookups::Lookup> EndedLookups::next() {
    if (turns_.empty()) {
        return std::nullopt;
    }
    // With peer A holding two questions and B one, the calls return A, B, A: a peer goes to the
    // back while it still has questions and leaves both containers when it has none.
    std::string peerId = std::move(turns_.front());
    turns_.pop_front();
    auto it = byPeer_.find(peerId);
    const Question q = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) {
        byPeer_.erase(it);
    } else {
        turns_.push_back(peerId);
    }
    return Lookup{std::move(peerId), q.transferId, q.dir, q.eitherSide};
}

// The peer is removed from the rotation only when it had a queue, so a peer that was never queued
// is not searched for there.
void EndedLookups::forget(const std::string& peerId) {
    if (byPeer_.erase(peerId) != 0) {
        turns_.erase(std::find(turns_.begin(), turns_.end(), peerId));
    }
}

size_t EndedLookups::queued(const std::string& peerId) const {
    auto it = byPeer_.find(peerId);
    return it == byPeer_.end() ? 0 : it->second.size();
}

}  // namespace plimo::net
