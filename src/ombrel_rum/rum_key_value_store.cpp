/*
 * Backs the key-value store with QSettings under the application's default organization and name;
 * each read or write opens its own QSettings, and one shared store is created on first use and
 * returned from then on.
 */
#include "ombrel_rum/rum_key_value_store.h"

#include <QSettings>

namespace ombrel {

namespace {

class SettingsStore : public RumKeyValueStore {
public:
    std::optional<QString> read(const QString& key) override {
        QSettings settings;
        const QVariant value = settings.value(key);
        // A key that was never written reads as absent, not as an empty text.
        if (!value.isValid()) {
            return std::nullopt;
        }
        return value.toString();
    }
    void write(const QString& key, const QString& value) override {
        QSettings settings;
        settings.setValue(key, value);
    }
};

}  // namespace

std::shared_ptr<RumKeyValueStore> settingsKeyValueStore() {
    static const auto store = std::make_shared<SettingsStore>();
    return store;
}

}  // namespace ombrel
