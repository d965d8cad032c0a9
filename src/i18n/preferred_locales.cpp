/*
 * Reports the desktop's UI languages and signals when the application receives a locale change,
 * seen through an event filter on the application object.
 */
#include "i18n/preferred_locales.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

SystemPreferredLocales::SystemPreferredLocales(QObject* parent) : PreferredLocalesSource(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

QStringList SystemPreferredLocales::preferredLocales() const {
    return QLocale::system().uiLanguages();
}

bool SystemPreferredLocales::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) {
        emit preferredLocalesChanged();
    }
    // The event is passed on, never consumed.
    return PreferredLocalesSource::eventFilter(watched, event);
}
