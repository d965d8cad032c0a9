#include "core_ffi/core_ffi.h"

#include "core_ffi/core_library_location.h"

namespace {

std::optional<QString>& chosenLibraryPath() {
    static std::optional<QString> path;
    return path;
}

ProtocolClient*& processClient() {
    static ProtocolClient* client = nullptr;
    return client;
}

}  // namespace

bool CoreFfi::setLibraryPath(const QString& path) {
    if (processClient() != nullptr) {
        return false;
    }
    chosenLibraryPath() = path;
    return true;
}

ProtocolClient& CoreFfi::client() {
    ProtocolClient*& client = processClient();
    if (client == nullptr) {
        // Kept until the process ends: the core may post to its ports at any time.
        client = new ProtocolClient(chosenLibraryPath().value_or(defaultCoreLibraryPath()));
    }
    return *client;
}
