#pragma once

#include <QObject>
#include <QStringList>

// The system's preferred locales, most preferred first, and news of their changes.
class PreferredLocalesSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QStringList preferredLocales() const = 0;

signals:
    void preferredLocalesChanged();
};

// The preferred locales of the desktop: QLocale::system().uiLanguages(), followed through the
// application's locale-change event.
class SystemPreferredLocales : public PreferredLocalesSource {
    Q_OBJECT
public:
    explicit SystemPreferredLocales(QObject* parent = nullptr);
    QStringList preferredLocales() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
