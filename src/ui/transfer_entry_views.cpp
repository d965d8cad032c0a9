/*
 * Implements file-name splitting, media-grid sizing, single-line text and local-file URLs as free
 * functions. TransferEntryViews forwards each one to QML, and for the grid it also turns a
 * negative overrideTotal into none and packs the result into a map.
 */
#include "transfer_entry_views.h"

#include "common/text/shown_name.h"

#include <algorithm>

namespace transfer_entry_views {

SplitName splitFileName(const QString& name, bool isDirectory) {
    if (isDirectory) {
        return {name, {}};
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot -1 (no dot) and 0 (".bashrc") keep the name whole, as does a trailing dot ("file.").
    // "a.tar.gz" splits at the last dot into "a.tar" and ".gz".
    if (dot <= 0 || dot >= name.size() - 1) {
        return {name, {}};
    }
    return {name.left(dot), name.mid(dot)};
}

MediaGridLayout mediaGridLayout(int count, bool expanded, int maxCollapsed, int columns,
                                std::optional<int> overrideTotal) {
    MediaGridLayout layout;
    if (count <= 0) {
        return layout;
    }
    // A negative maxCollapsed counts as 0, so nothing is shown collapsed.
    maxCollapsed = std::max(0, maxCollapsed);
    layout.shown = expanded ? count : std::min(maxCollapsed, count);
    const int total = overrideTotal.value_or(count);
    // remaining is measured against total, which can exceed count. For example, count 4,
    // maxCollapsed 4 and overrideTotal 10 give shown 4 and remaining 6.
    layout.remaining = expanded || maxCollapsed >= total ? 0 : total - maxCollapsed;
    const int perRow = std::max(1, columns);
    // Ceiling division: shown 7 with 3 columns gives 3 rows. A columns value below 1 counts as 1.
    layout.rows = (layout.shown + perRow - 1) / perRow;
    return layout;
}

QString singleLine(const QString& text) {
    return shownName(text);
}

QUrl localFileUrl(const QString& path) {
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

}  // namespace transfer_entry_views

QString TransferEntryViews::fileStem(const QString& name, bool isDirectory) const {
    return transfer_entry_views::splitFileName(name, isDirectory).stem;
}

QString TransferEntryViews::fileExtension(const QString& name, bool isDirectory) const {
    return transfer_entry_views::splitFileName(name, isDirectory).extension;
}

QVariantMap TransferEntryViews::mediaGridLayout(int count, bool expanded, int maxCollapsed,
                                                int columns, int overrideTotal) const {
    // A negative overrideTotal from QML becomes nullopt, so the total falls back to count.
    const auto layout = transfer_entry_views::mediaGridLayout(
        count, expanded, maxCollapsed, columns,
        overrideTotal < 0 ? std::nullopt : std::optional<int>(overrideTotal));
    return {{QStringLiteral("shown"), layout.shown},
            {QStringLiteral("remaining"), layout.remaining},
            {QStringLiteral("rows"), layout.rows}};
}

QString TransferEntryViews::singleLine(const QString& text) const {
    return transfer_entry_views::singleLine(text);
}

QUrl TransferEntryViews::localFileUrl(const QString& path) const {
    return transfer_entry_views::localFileUrl(path);
}
