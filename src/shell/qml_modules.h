#pragma once

#include <QUrl>

class LocaleSettings;
class QQmlEngine;

// Makes the compiled-in QML modules (Plimo.Theme, Plimo.Ui, Plimo.Shell, Plimo.App)
// importable by `engine` (the Basic controls style is chosen by the resource
// qtquickcontrols2.conf), with their texts from the catalogue in the language of `language`
// (it must outlive the engine). Call before loading anything.
void registerPlimoQmlModules(QQmlEngine& engine, LocaleSettings& language);

// The root view, an Item that fills its window.
QUrl orvelAppUrl();

// The page the root view opens with, the send page: property `context`. Made ahead, it is handed
// to the root view as `homePage`.
QUrl homePageUrl();

// Shown instead of the root view when the application cannot start: properties `title` and
// `message`.
QUrl startupProblemViewUrl();
