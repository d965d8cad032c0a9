#include "i18n/translator.h"

#include "i18n/view_text_args.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTranslator, "plimo.i18n.translator")

Translator::Translator(LocaleSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    connect(&settings_, &LocaleSettings::translationsChanged, this, [this] {
        ++revision_;
        emit translationsChanged();
    });
}

Translator::Translator(QObject* parent) : Translator(LocaleSettings::instance(), parent) {}

QString Translator::languageTag() const {
    return appLocaleTag(settings_.translations().locale());
}

QString Translator::t(const QString& key, const QVariantMap& params) const {
    const ViewTextArgs args(params);
    const std::optional<QString> text = settings_.translations().lookup(key, args.args());
    if (!text) {
        qCWarning(lcTranslator) << "no text for the key" << key;
        return key;
    }
    return *text;
}
