/*
 * Serves view texts by dotted key from the LocaleSettings' current Translations, or from built-in
 * English when there is none, and relays its translationsChanged with a raised revision.
 */
#include "i18n/translator.h"

#include "common/process/process_service.h"
#include "i18n/view_text_args.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTranslator, "plimo.i18n.translator")

Translator::Translator(LocaleSettings* settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    if (settings_ != nullptr) {
        connect(settings_, &LocaleSettings::translationsChanged, this, [this] {
            // Raised before the emit so handlers reading revision see the new value.
            ++revision_;
            emit translationsChanged();
        });
    }
}

Translator::Translator(LocaleSettings& settings, QObject* parent) : Translator(&settings, parent) {}

// Uses the process's LocaleSettings only when that service exists; otherwise settings_ stays null,
// built-in English serves for good and no change is ever signalled.
Translator::Translator(QObject* parent)
    : Translator(ProcessService<LocaleSettings>::exists() ? &LocaleSettings::instance() : nullptr,
                 parent) {}

const Translations& Translator::translations() const {
    return settings_ != nullptr ? settings_->translations() : builtInEnglish();
}

QString Translator::languageTag() const {
    return appLocaleTag(translations().locale());
}

QString Translator::t(const QString& key, const QVariantMap& params) const {
    const ViewTextArgs args(params);
    const std::optional<QString> text = translations().lookup(key, args.args());
    if (!text) {
        qCWarning(lcTranslator) << "no text for the key" << key;
        return key;
    }
    return *text;
}
