/*
 * Exposes the catalogue to Qt's id-based lookup. translate maps an id to a TextKey and reads the
 * settings' current table. installOnApplication installs one translator per settings and turns
 * their translationsChanged into a LanguageChange event for the whole application.
 */
#include "i18n/catalogue_translator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCatalogueTranslator, "plimo.i18n.translator")

CatalogueTranslator::CatalogueTranslator(LocaleSettings& settings, QObject* parent)
    : QTranslator(parent), settings_(settings) {}

QString CatalogueTranslator::translate(const char* context, const char* sourceText, const char*,
                                       int n) const {
    const QString id = QString::fromUtf8(sourceText);
    const std::optional<TextKey> key = textKeyFromName(id);
    if (!key) {
        // Only an id lookup comes without a context; the toolkit's own texts have one.
        if (context == nullptr || *context == '\0') {
            qCWarning(lcCatalogueTranslator) << "no text for the key" << id;
        }
        // Empty lets Qt try the next translator.
        return {};
    }
    const Translations& table = settings_.translations();
    // Qt passes -1 when no count is given, so only a real count picks a form.
    if (n >= 0) {
        return table.format(*key, {TextArg(u"count", qint64(n))});
    }
    return table.text(*key);
}

void CatalogueTranslator::installOnApplication(LocaleSettings& settings) {
    // Direct children only, so a second call for the same settings installs nothing.
    if (settings.findChild<CatalogueTranslator*>(QString(), Qt::FindDirectChildrenOnly) !=
        nullptr) {
        return;
    }
    // A child of the settings: it leaves the application with them.
    auto* installed = new CatalogueTranslator(settings, &settings);
    QCoreApplication::installTranslator(installed);
    // The translator is the connection's context, so forwarding stops when it is destroyed.
    QObject::connect(&settings, &LocaleSettings::translationsChanged, installed, [] {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    });
}
