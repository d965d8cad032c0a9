#pragma once

class LocaleSettings;
class QQmlEngine;

// Makes `engine` follow the language of `settings`: Qt.uiLanguage holds its tag ("pt-BR"),
// and on a change of language every qsTrId binding is evaluated again. The texts come from a
// CatalogueTranslator over the same settings, installed on the application.
void followCatalogueLanguage(QQmlEngine& engine, LocaleSettings& settings);
