#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "common/storage/setting.h"

// The application's preferences: typed settings read and written in one place. Every write is
// flushed to the backing file at once. Safe to use from several threads.
class SettingsStore {
public:
    // Where the values live.
    class Backend {
    public:
        virtual ~Backend() = default;
        // Invalid when the key is not stored.
        virtual QVariant value(const QString& key) const = 0;
        virtual void setValue(const QString& key, const QVariant& value) = 0;
        virtual void remove(const QString& key) = 0;
    };

    // The per-user preferences of this program, shared by the whole process.
    static std::shared_ptr<SettingsStore> user();
    // A fresh view of the per-user preferences file (the one `user()` shares).
    static std::shared_ptr<SettingsStore> openUserFile();
    // Preferences in an INI file of their own.
    static std::shared_ptr<SettingsStore> openFile(const QString& path);
    // Preferences that live only as long as the store.
    static std::shared_ptr<SettingsStore> inMemory();

    explicit SettingsStore(std::unique_ptr<Backend> backend);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // None when the key is missing or holds a value of another type.
    template <typename T>
    std::optional<T> find(const Setting<T>& setting) const {
        return SettingCodec<T>::decode(stored(setting.key));
    }
    template <typename T>
    T value(const Setting<T>& setting) const {
        return find(setting).value_or(setting.defaultValue);
    }
    template <typename T>
    void setValue(const Setting<T>& setting, const T& value) {
        store(setting.key, SettingCodec<T>::encode(value));
    }
    template <typename T>
    void remove(const Setting<T>& setting) {
        erase(setting.key);
    }

private:
    QVariant stored(const QString& key) const;
    void store(const QString& key, const QVariant& value);
    void erase(const QString& key);

    mutable QMutex mutex_;
    std::unique_ptr<Backend> backend_;
};
