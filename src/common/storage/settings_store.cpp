/*
 * Keeps typed preferences over a replaceable backend: the QSettings backend syncs each change to
 * its file, and the memory backend holds a map. SettingsStore guards every backend call with one
 * mutex. The header's templates encode and decode values around these untyped calls.
 */
#include "common/storage/settings_store.h"

#include <QMutexLocker>
#include <QSettings>
#include <QVariantMap>

namespace {

class QSettingsBackend : public SettingsStore::Backend {
public:
    explicit QSettingsBackend(std::unique_ptr<QSettings> settings)
        : settings_(std::move(settings)) {}

    QVariant value(const QString& key) const override { return settings_->value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        settings_->setValue(key, value);
        settings_->sync();
    }
    void remove(const QString& key) override {
        settings_->remove(key);
        settings_->sync();
    }

private:
    std::unique_ptr<QSettings> settings_;
};

class MemoryBackend : public SettingsStore::Backend {
public:
    // A missing key gives an invalid QVariant, which the codecs read as none.
    QVariant value(const QString& key) const override { return values_.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        values_.insert(key, value);
    }
    void remove(const QString& key) override { values_.remove(key); }

private:
    QVariantMap values_;
};

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::user() {
    // Created once on the first call and shared by every caller afterwards; openUserFile makes
    // separate instances over the same storage.
    static const std::shared_ptr<SettingsStore> store = openUserFile();
    return store;
}

std::shared_ptr<SettingsStore> SettingsStore::openUserFile() {
    return std::make_shared<SettingsStore>(std::make_unique<QSettingsBackend>(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Plimo"), QStringLiteral("Plimo"))));
}

std::shared_ptr<SettingsStore> SettingsStore::openFile(const QString& path) {
    return std::make_shared<SettingsStore>(std::make_unique<QSettingsBackend>(
        std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

std::shared_ptr<SettingsStore> SettingsStore::inMemory() {
    return std::make_shared<SettingsStore>(std::make_unique<MemoryBackend>());
}

SettingsStore::SettingsStore(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

QVariant SettingsStore::stored(const QString& key) const {
    // Each backend call holds the lock on its own, so a read followed by a write is two separate
    // steps, not one.
    QMutexLocker lock(&mutex_);
    return backend_->value(key);
}

void SettingsStore::store(const QString& key, const QVariant& value) {
    QMutexLocker lock(&mutex_);
    backend_->setValue(key, value);
}

void SettingsStore::erase(const QString& key) {
    QMutexLocker lock(&mutex_);
    backend_->remove(key);
}
