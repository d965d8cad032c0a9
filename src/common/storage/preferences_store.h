#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

// The key-value preferences store (string keys and values), over QSettings.
class PreferencesStore {
public:
    // The per-user store of this program.
    PreferencesStore();
    // A store in its own file (tests).
    explicit PreferencesStore(const QString& filePath);
    ~PreferencesStore();

    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    std::optional<QString> getString(const QString& key) const;
    void setString(const QString& key, const QString& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;

private:
    std::unique_ptr<QSettings> settings_;
};
