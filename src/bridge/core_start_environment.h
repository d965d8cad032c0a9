#pragma once

#include <QString>

#include <functional>

#include "common/error/result.h"
#include "core2app/entity/device.pb.h"

// What the core is started with besides the ports. A source that cannot answer gives the
// reason instead; tests hand in their own.
struct CoreStartEnvironment {
    using Source = std::function<Result<QString, QString>()>;

    Source documentsDirectory;
    Source deviceName;
    Source downloadPath;
    core2app_entity::DevicePlatform platform = core2app_entity::PLATFORM_UNKNOWN;

    // The documents folder, the system's device name, the default download
    // folder and the platform this program runs on.
    static CoreStartEnvironment system();
    // Sources that always give these values (tests, benchmarks, tools).
    static CoreStartEnvironment fixed(const QString& documents, const QString& deviceName,
                                      const QString& downloadPath,
                                      core2app_entity::DevicePlatform platform);
};
