#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ombrel {

struct Config;

// Named listeners of the client: "onConfigChange" (with the configuration) and "destroy".
class EventEmitter {
public:
    using Listener = std::function<void(const Config*)>;

    void on(const std::string& name, Listener listener);
    // Calls every listener of a copy of the list taken at the start.
    void emitEvent(const std::string& name, const Config* config = nullptr);
    void clear();

private:
    std::map<std::string, std::vector<Listener>> listeners_;
};

}  // namespace ombrel
