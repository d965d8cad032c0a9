/*
 * Keeps string-only preferences in a QSettings it owns, either the native per-user store or an INI
 * file. Each write and each removal is synced to storage before the call returns.
 */
#include "common/storage/preferences_store.h"

#include <QSettings>

PreferencesStore::PreferencesStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Plimo"), QStringLiteral("Plimo"))) {}

PreferencesStore::PreferencesStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

PreferencesStore::~PreferencesStore() = default;

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    const QVariant value = settings_->value(key);
    // A stored value of any other type, such as a number, reads as missing rather than being
    // converted to text.
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

void PreferencesStore::setString(const QString& key, const QString& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void PreferencesStore::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

bool PreferencesStore::contains(const QString& key) const {
    return settings_->contains(key);
}
