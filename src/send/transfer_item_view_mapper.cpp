/*
 * Turns a selected transfer item into the row or tile a view shows, and each of those into the
 * QVariantMap handed to QML. Both mappers resolve the icon from the display name and the directory
 * flag, differing only in icon size and the extra fields they fill.
 */
#include "transfer_item_view_mapper.h"

namespace {

bool isDirectory(const TransferSelectedItem& item) {
    return item.kind() == TransferSelectedItemKind::directory;
}

// The file kind falls through to the end, so file, and any value outside the enum, map to
// DesktopTransferFileKind::file.
DesktopTransferFileKind fileKindOf(TransferSelectedItemKind kind) {
    switch (kind) {
        case TransferSelectedItemKind::directory:
            return DesktopTransferFileKind::directory;
        case TransferSelectedItemKind::image:
            return DesktopTransferFileKind::image;
        case TransferSelectedItemKind::video:
            return DesktopTransferFileKind::video;
        case TransferSelectedItemKind::file:
            break;
    }
    return DesktopTransferFileKind::file;
}

// "#AARRGGBB" with alpha first; an empty string tells the view to use its default colour.
QString colorText(const AppIconSpec& icon) {
    return icon.color ? icon.color->name(QColor::HexArgb) : QString();
}

}  // namespace

AppIconSpec AppIconSpec::from(const SizedFileIcon& icon) {
    return {fileIconName(icon.icon).toString(), icon.size, icon.color};
}

QVariantMap DesktopTransferFileItem::toVariant() const {
    return {{QStringLiteral("path"), path},
            {QStringLiteral("name"), name},
            {QStringLiteral("sizeText"), sizeText},
            {QStringLiteral("iconName"), icon.name},
            {QStringLiteral("iconColor"), colorText(icon)},
            {QStringLiteral("iconSize"), icon.size},
            {QStringLiteral("kind"), static_cast<int>(kind)}};
}

QVariantMap DesktopTransferMediaItem::toVariant() const {
    return {{QStringLiteral("path"), path},
            {QStringLiteral("previewPath"), previewPath},
            {QStringLiteral("iconName"), icon.name},
            {QStringLiteral("iconColor"), colorText(icon)},
            {QStringLiteral("iconSize"), icon.size},
            {QStringLiteral("isVideo"), isVideo},
            {QStringLiteral("isLivePhoto"), isLivePhoto},
            {QStringLiteral("loading"), loading}};
}

// List rows use a 22-point icon.
DesktopTransferFileItem TransferItemViewMapper::toFileItem(const TransferSelectedItem& item) {
    return {item.path(), item.displayName(), item.sizeText(),
            AppIconSpec::from(
                TransferFileVisualHelper::resolveIcon(item.displayName(), 22, isDirectory(item))),
            fileKindOf(item.kind())};
}

// Grid tiles use a 26-point icon; isLivePhoto is always false from this mapper.
DesktopTransferMediaItem TransferItemViewMapper::toMediaItem(const TransferSelectedItem& item) {
    return {item.path(),
            item.previewPath(),
            AppIconSpec::from(
                TransferFileVisualHelper::resolveIcon(item.displayName(), 26, isDirectory(item))),
            item.kind() == TransferSelectedItemKind::video,
            false,
            item.loading()};
}
