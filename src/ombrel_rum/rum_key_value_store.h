#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace ombrel {

// The preferences store that telemetry keeps its keys in.
class RumKeyValueStore {
public:
    virtual ~RumKeyValueStore() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
};

// The application's preferences (QSettings).
std::shared_ptr<RumKeyValueStore> settingsKeyValueStore();

}  // namespace ombrel
