#pragma once

#include <QString>

#include <optional>

// Transfer ids are 64-bit and go beyond what a JavaScript number holds exactly, so views get
// and give them as their decimal text.
namespace TransferIdText {

inline QString format(qint64 id) {
    return QString::number(id);
}

// A signed decimal 64-bit integer: optional "-", then digits only; anything else is none.
inline std::optional<qint64> parse(const QString& text) {
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == start) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace TransferIdText
