/*
 * Keeps listeners per event name in registration order and calls them with an optional
 * configuration; an unknown name does nothing.
 */
#include "ombrel_rum/rum_event_emitter.h"

namespace ombrel {

void EventEmitter::on(const std::string& name, Listener listener) {
    listeners_[name].push_back(std::move(listener));
}

void EventEmitter::emitEvent(const std::string& name, const Config* config) {
    const auto found = listeners_.find(name);
    if (found == listeners_.end()) {
        return;
    }
    // Iterating a copy lets a listener add listeners or clear the emitter during the call without
    // breaking the loop.
    const auto copy = found->second;
    for (const auto& listener : copy) {
        listener(config);
    }
}

void EventEmitter::clear() {
    listeners_.clear();
}

}  // namespace ombrel
