#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The one-off highlight around a card the list scrolled to, as a function of the animation's
// progress (0..1): the halo fades in over the first 11/82, holds, fades out over the last
// 21/82; the card bumps up to 1.8 px during the first 0.22.
double focusRevealHaloOpacity(double progress);
double focusRevealLift(double progress);

class FocusReveal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double haloOpacity(double progress) const {
        return focusRevealHaloOpacity(progress);
    }
    Q_INVOKABLE double lift(double progress) const { return focusRevealLift(progress); }
};
