#pragma once

#include <QtQml/qqml.h>
#include <QObject>

#include "configs/theme/theme_preference_model.h"

// ThemePreferenceModel as a QML type, so views can name it: the application makes the one the
// root view is given.
struct ThemePreferenceModelQmlType {
    Q_GADGET
    QML_FOREIGN(ThemePreferenceModel)
    QML_NAMED_ELEMENT(ThemePreferenceModel)
    QML_UNCREATABLE("Made by the application")
};
