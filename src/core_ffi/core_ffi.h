#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

#include "core_ffi/protocol_client.h"

// The one door to the core client of the process. The client is created on
// first use, from the core library beside the program unless another library
// path was set before that, and lives until the process ends.
class CoreFfi {
public:
    CoreFfi() = delete;

    // Chooses the core library; only before the client exists. False when it is too late.
    static bool setLibraryPath(const QString& path);

    static ProtocolClient& client();

    static std::optional<CoreFfiError> initialize() { return client().initialize(); }
    static std::optional<CoreFfiError> initCore(const core2app::InitCoreParams& params) {
        return client().initCore(params);
    }
    static std::optional<CoreFfiError> startNetwork() { return client().startNetwork(); }
    static QCoro::Task<Result<core2app::FFIResponse, CoreFfiError>> call(
        core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout = {}) {
        return client().call(std::move(request), timeout);
    }
    static CoreFfiEventStream* events() { return client().events(); }
};
