/*
 * Sets the engine's UI language from the current translations at once, then reapplies it and
 * retranslates each time the settings report new translations; the engine is the connection's
 * context object, so the connection ends with it.
 */
#include "shell/qml_language.h"

#include "i18n/locale_settings.h"

#include <QQmlEngine>

void followCatalogueLanguage(QQmlEngine& engine, LocaleSettings& settings) {
    engine.setUiLanguage(appLocaleTag(settings.translations().locale()));
    QObject::connect(&settings, &LocaleSettings::translationsChanged, &engine,
                     [&settings, target = &engine] {
                         target->setUiLanguage(appLocaleTag(settings.translations().locale()));
                         target->retranslate();
                     });
}
