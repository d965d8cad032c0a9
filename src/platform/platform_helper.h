#pragma once

#include <QObject>
#include <QString>

#include "bridge/proto_fwd.h"

// The icon shown beside a device, by its platform: a name of the application's stroke icon set.
class PlatformHelper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static QString toIcon(core2app_entity::DevicePlatform platform);
    // The same for a platform number as views hold it; unknown numbers read as unknown.
    Q_INVOKABLE QString iconFor(int platform) const;
};
