#pragma once

#include <QObject>

// Whether the desktop asks applications for a dark appearance.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

signals:
    void prefersDarkChanged();
};

// The freedesktop portal's "color-scheme" setting (1: prefer dark), read without blocking and
// followed while the program runs. Without a portal the desktop counts as light.
class PortalColorScheme final : public SystemColorScheme {
    Q_OBJECT
public:
    explicit PortalColorScheme(QObject* parent = nullptr);
    bool prefersDark() const override { return prefersDark_; }

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QVariant& value);

private:
    void apply(const QVariant& value);

    bool prefersDark_ = false;
};

// A fixed answer, for tests and for forcing an appearance.
class FixedColorScheme final : public SystemColorScheme {
    Q_OBJECT
public:
    explicit FixedColorScheme(bool dark, QObject* parent = nullptr)
        : SystemColorScheme(parent), dark_(dark) {}
    bool prefersDark() const override { return dark_; }
    void setPrefersDark(bool dark) {
        if (dark_ != dark) {
            dark_ = dark;
            emit prefersDarkChanged();
        }
    }

private:
    bool dark_;
};
