/*
 * Maps preview entry kinds to and from their bare names and filters a preview's entries by kind.
 * The filters keep the entries' order, and copyWith swaps in a new entry list while the stored
 * counts stay as they were.
 */
#include "media/preview/preview_data.h"

#include <algorithm>

namespace {

// Indexed by the enum's numeric value, so the order must stay image, video, file, directory.
constexpr const char16_t* kKindNames[] = {u"image", u"video", u"file", u"directory"};

// Takes a plain function pointer; the capture-free lambdas below convert to it.
QList<PreviewEntry> entriesWhere(const QList<PreviewEntry>& entries,
                                 bool (*keep)(const PreviewEntry&)) {
    QList<PreviewEntry> out;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(out), keep);
    return out;
}

}  // namespace

QString previewEntryKindName(PreviewEntryKind kind) {
    return QString::fromUtf16(kKindNames[static_cast<int>(kind)]);
}

QString toString(PreviewEntryKind kind) {
    return u"PreviewEntryKind." + previewEntryKindName(kind);
}

std::optional<PreviewEntryKind> previewEntryKindFromName(const QString& name) {
    // Matching is exact and case-sensitive, so "Image" gives none.
    for (int i = 0; i < 4; ++i) {
        if (name == kKindNames[i]) {
            return static_cast<PreviewEntryKind>(i);
        }
    }
    return std::nullopt;
}

QList<PreviewEntry> PreviewData::mediaEntries() const {
    return entriesWhere(entries, [](const PreviewEntry& e) { return e.isMedia(); });
}

QList<PreviewEntry> PreviewData::fileEntries() const {
    return entriesWhere(entries,
                        [](const PreviewEntry& e) { return e.kind == PreviewEntryKind::file; });
}

QList<PreviewEntry> PreviewData::directoryEntries() const {
    return entriesWhere(
        entries, [](const PreviewEntry& e) { return e.kind == PreviewEntryKind::directory; });
}

PreviewData PreviewData::copyWith(QList<PreviewEntry> newEntries) const {
    PreviewData copy = *this;
    copy.entries = std::move(newEntries);
    return copy;
}
