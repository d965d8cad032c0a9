#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

enum class PreviewEntryKind { image, video, file, directory };

// "PreviewEntryKind.<value>".
QString toString(PreviewEntryKind kind);
// The value's bare name ("image"); parsing answers none for an unknown name.
QString previewEntryKindName(PreviewEntryKind kind);
std::optional<PreviewEntryKind> previewEntryKindFromName(const QString& name);

// One displayable item of a transfer.
struct PreviewEntry {
    int64_t fileId = 0;
    QString name;
    PreviewEntryKind kind = PreviewEntryKind::file;
    int64_t size = 0;
    QString localPath;
    QString previewPath;
    bool isLocalFileAvailable = false;
    bool isLivePhoto = false;
    std::optional<QString> pairedVideoPath;

    bool isMedia() const {
        return kind == PreviewEntryKind::image || kind == PreviewEntryKind::video;
    }
    bool operator==(const PreviewEntry&) const = default;
};

// The entries of one transfer record with its counts.
struct PreviewData {
    QList<PreviewEntry> entries;
    int64_t totalCount = 0;
    int64_t mediaCount = 0;
    int64_t fileCount = 0;
    int64_t directoryCount = 0;

    QList<PreviewEntry> mediaEntries() const;
    QList<PreviewEntry> fileEntries() const;
    QList<PreviewEntry> directoryEntries() const;
    PreviewData copyWith(QList<PreviewEntry> newEntries) const;

    bool operator==(const PreviewData&) const = default;
};

// Shared, immutable preview data; re-checking hands back the same pointer when
// nothing changed, so holders can compare by identity.
using PreviewDataPtr = std::shared_ptr<const PreviewData>;
