#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The width a page's content takes in `maxWidth`: at most 860, never below 0.
double resolveDesktopAdaptiveContentWidth(double maxWidth);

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
