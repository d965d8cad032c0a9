#include "i18n/translator.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(lcTranslator, "plimo.i18n.translator")

namespace {

std::optional<qint64> wholeNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
                return value.toLongLong();
            }
            return std::nullopt;
        case QMetaType::Double:
        case QMetaType::Float: {
            // Numbers from QML arrive as doubles.
            const double d = value.toDouble();
            if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) {
                return qint64(d);
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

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
    // The views in `args` point into the texts' buffers, which stay put when `texts` grows.
    std::vector<QString> texts;
    std::vector<TextArg> args;
    texts.reserve(std::size_t(params.size()));
    args.reserve(std::size_t(params.size()));
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (const std::optional<qint64> number = wholeNumber(it.value())) {
            args.emplace_back(it.key(), *number);
        } else {
            texts.push_back(it.value().toString());
            args.emplace_back(it.key(), QStringView(texts.back()));
        }
    }
    const std::optional<QString> text = settings_.translations().lookup(key, args);
    if (!text) {
        qCWarning(lcTranslator) << "no text for the key" << key;
        return key;
    }
    return *text;
}
