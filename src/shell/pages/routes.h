#pragma once

#include <QString>

#include <optional>

namespace core2app {
enum TransferContentCategory : int;
}  // namespace core2app

// The locations that other code composes itself.
class DesktopRoutes {
public:
    static QString home() { return QStringLiteral("/home"); }

    // "/transfer/detail/<id>", with "?category=media|file|directory" for those three categories.
    static QString transferDetailLocation(
        qint64 transferId, std::optional<core2app::TransferContentCategory> category = {});

    // The query value of a category; empty for unknown and directory-child.
    static QString categoryQueryValue(core2app::TransferContentCategory category);
    // The category of a query value (exact, case-sensitive); unknown for anything else.
    static core2app::TransferContentCategory categoryFromQueryValue(const QString& value);
    // A signed decimal 64-bit integer: optional "-", then digits only.
    static std::optional<qint64> parseSignedDecimal(const QString& text);
};
