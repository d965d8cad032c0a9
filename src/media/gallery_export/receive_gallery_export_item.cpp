/*
 * Converts gallery-export items and their statuses to and from JSON. Status names come from one
 * table indexed by the enum value. fromJson reads every field through textForm, so a value stored
 * as a number or as a string is read the same way.
 */
#include "media/gallery_export/receive_gallery_export_item.h"

#include <QJsonValue>
#include <QVariant>

namespace {

// The order must match ReceiveGalleryExportStatus. The name lookup indexes this table by the enum
// value, and the reverse lookup casts the index back to the enum.
constexpr const char16_t* kStatusNames[] = {
    u"pending",      u"blockedByPermission", u"failed", u"missing", u"saved",
    u"savedDynamic", u"savedStaticFallback", u"unknown"};

// Whole numbers print without a fraction, so 12.0 gives '12'. 2.5 and values that aren't numbers
// fall back to QVariant's string form.
QString textForm(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == double(qint64(number))) {
            return QString::number(qint64(number));
        }
    }
    return value.toVariant().toString();
}

}  // namespace

QString receiveGalleryExportStatusName(ReceiveGalleryExportStatus status) {
    return QString::fromUtf16(kStatusNames[static_cast<int>(status)]);
}

std::optional<ReceiveGalleryExportStatus> receiveGalleryExportStatusFromName(const QString& name) {
    for (int i = 0; i < int(std::size(kStatusNames)); ++i) {
        if (name == kStatusNames[i]) {
            return static_cast<ReceiveGalleryExportStatus>(i);
        }
    }
    return std::nullopt;
}

bool isSavedStatus(ReceiveGalleryExportStatus status) {
    return status == ReceiveGalleryExportStatus::saved ||
           status == ReceiveGalleryExportStatus::savedDynamic ||
           status == ReceiveGalleryExportStatus::savedStaticFallback;
}

// pairedVideoPath and error are written only when set. This matches fromJson, which leaves them
// empty when the key is absent.
QJsonObject ReceiveGalleryExportItem::toJson() const {
    QJsonObject object{{QStringLiteral("transferId"), transferId},
                       {QStringLiteral("fileId"), fileId},
                       {QStringLiteral("localPath"), localPath},
                       {QStringLiteral("fileName"), fileName},
                       {QStringLiteral("kind"), previewEntryKindName(kind)},
                       {QStringLiteral("isLivePhoto"), isLivePhoto},
                       {QStringLiteral("status"), receiveGalleryExportStatusName(status)},
                       {QStringLiteral("updatedAt"), qint64(updatedAt)}};
    if (pairedVideoPath) {
        object.insert(QStringLiteral("pairedVideoPath"), *pairedVideoPath);
    }
    if (error) {
        object.insert(QStringLiteral("error"), *error);
    }
    return object;
}

std::optional<ReceiveGalleryExportItem> ReceiveGalleryExportItem::fromJson(
    const QJsonObject& object) {
    // Any missing required key rejects the whole item. kind, isLivePhoto, pairedVideoPath and
    // error are optional.
    for (const char* key :
         {"transferId", "fileId", "localPath", "fileName", "status", "updatedAt"}) {
        if (!object.contains(QLatin1String(key))) {
            return std::nullopt;
        }
    }
    const auto status =
        receiveGalleryExportStatusFromName(textForm(object.value(QStringLiteral("status"))));
    if (!status) {
        return std::nullopt;
    }
    ReceiveGalleryExportItem item;
    item.transferId = textForm(object.value(QStringLiteral("transferId")));
    item.fileId = textForm(object.value(QStringLiteral("fileId")));
    item.localPath = textForm(object.value(QStringLiteral("localPath")));
    item.fileName = textForm(object.value(QStringLiteral("fileName")));
    // A missing or unrecognised kind becomes file rather than rejecting the item.
    item.kind = previewEntryKindFromName(textForm(object.value(QStringLiteral("kind"))))
                    .value_or(PreviewEntryKind::file);
    // Only a JSON boolean true counts; the string 'true' gives false.
    item.isLivePhoto = object.value(QStringLiteral("isLivePhoto")) == QJsonValue(true);
    if (object.contains(QStringLiteral("pairedVideoPath"))) {
        item.pairedVideoPath = textForm(object.value(QStringLiteral("pairedVideoPath")));
    }
    item.status = *status;
    bool parsed = false;
    // updatedAt stored as 42 or as '42' parses the same way. Anything that doesn't parse to an
    // integer becomes 0.
    item.updatedAt = textForm(object.value(QStringLiteral("updatedAt"))).toLongLong(&parsed);
    if (!parsed) {
        item.updatedAt = 0;
    }
    if (object.contains(QStringLiteral("error"))) {
        item.error = textForm(object.value(QStringLiteral("error")));
    }
    return item;
}
