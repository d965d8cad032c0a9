/*
 * Installs Qt's own qtbase translations for a locale on the application. A function-local record
 * of the language and translator in force keeps at most one of these translators installed at a
 * time.
 */
#include "ui/choosers/qt_own_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcQtOwnTexts, "plimo.chooser.texts")

namespace {

struct InForce {
    QString language;
    // Owned by the application.
    QPointer<QTranslator> translator;
};

InForce& inForce() {
    static InForce now;
    return now;
}

}  // namespace

bool useQtOwnTextsIn(const QLocale& locale) {
    InForce& now = inForce();
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    // The language is recorded before loading, so a locale whose load failed answers false here
    // without being tried again.
    if (now.language == locale.name()) {
        return !now.translator.isNull();
    }
    // The previous language's translator is removed and freed before a new one is tried, so two
    // languages are never installed at once.
    if (now.translator) {
        QCoreApplication::removeTranslator(now.translator);
        delete now.translator;
    }
    now.language = locale.name();
    auto* translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        qCInfo(lcQtOwnTexts) << "no Qt translations for" << locale.name() << "in" << folder;
        delete translator;
        return false;
    }
    now.translator = translator;
    return true;
}
