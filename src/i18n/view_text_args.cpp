/*
 * Turns a view's QVariantMap into template arguments: wholeNumber decides per value whether it
 * counts as a number, and the constructor owns the strings that the arguments view.
 */
#include "i18n/view_text_args.h"

#include <cmath>
#include <limits>
#include <optional>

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
            // A value above qint64's maximum would not fit, so it is passed on as text instead.
            if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
                return value.toLongLong();
            }
            return std::nullopt;
        case QMetaType::Double:
        case QMetaType::Float: {
            // Numbers from QML arrive as doubles.
            const double d = value.toDouble();
            // Finite, integral and below the bound: 3.0 gives 3, while 2.5 gives none and is
            // passed on as text.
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

ViewTextArgs::ViewTextArgs(const QVariantMap& params) {
    // Reserved up front: the views in `args_` point into the strings, which must not move.
    const std::size_t count = std::size_t(params.size());
    names_.reserve(count);
    texts_.reserve(count);
    args_.reserve(count);
    // Every key lands in names_, only non-numbers in texts_: {"count": 3.0, "name": "Mac"} makes
    // two names, one text and the arguments count=3 and name="Mac".
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QStringView name = names_.emplace_back(it.key());
        if (const std::optional<qint64> number = wholeNumber(it.value())) {
            args_.emplace_back(name, *number);
        } else {
            args_.emplace_back(name, QStringView(texts_.emplace_back(it.value().toString())));
        }
    }
}
