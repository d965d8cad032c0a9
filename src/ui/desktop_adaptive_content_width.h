#pragma once

#include "shell/window/window_centring.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The page-content width rule (at most 860) for views.
class AdaptiveContentWidth : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double resolve(double maxWidth) const {
        return resolveDesktopAdaptiveContentWidth(maxWidth);
    }
};
