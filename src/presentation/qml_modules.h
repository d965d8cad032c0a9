#pragma once

#include <QUrl>

class QQmlEngine;

// Makes the compiled-in QML modules (Plimo.Theme, Plimo.Ui, Plimo.Desktop.Shell, Plimo.App)
// importable by `engine` and selects the Basic controls style. Call before loading anything.
void registerPlimoQmlModules(QQmlEngine& engine);

// The root view, an Item that fills its window.
QUrl orvelAppUrl();
