/*
 * Checks TransferItemViewMapper, which turns a TransferSelectedItem into either a file row or a
 * media tile for the send page views. It also checks that every FileIcon name has an SVG in the Qt
 * resources. Items come from a helper that fixes the path under /data/ and the size text, so each
 * case varies only the name, the kind, the preview and the loading flag.
 */
#include "send/transfer_item_view_mapper.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TransferSelectedItem item(const QString& name, TransferSelectedItemKind kind,
                          const QString& preview = {}, bool loading = false) {
    return TransferSelectedItem(QStringLiteral("/data/") + name, name, kind,
                                QStringLiteral("1.5 kB"), preview, loading);
}

}  // namespace

TEST(TransferItemViewMapper, FileRowsTakeTheKindAndTheIconOfTheName) {
    struct Case {
        QString name;
        TransferSelectedItemKind kind;
        DesktopTransferFileKind fileKind;
        QString icon;
        bool coloured;
    };
    // A directory with a dotted name still gets the folder icon and no colour. Files take their
    // icon from the extension, fall back to a text icon when they have none, and each file case
    // here carries a colour.
    const Case cases[] = {
        {QStringLiteral("Holiday.2024"), TransferSelectedItemKind::directory,
         DesktopTransferFileKind::directory, QStringLiteral("folder-open"), false},
        {QStringLiteral("report.pdf"), TransferSelectedItemKind::file,
         DesktopTransferFileKind::file, QStringLiteral("file-type-pdf"), true},
        {QStringLiteral("letter.docx"), TransferSelectedItemKind::file,
         DesktopTransferFileKind::file, QStringLiteral("file-type-doc"), true},
        {QStringLiteral("notes"), TransferSelectedItemKind::file, DesktopTransferFileKind::file,
         QStringLiteral("file-text"), true},
    };
    for (const Case& c : cases) {
        const DesktopTransferFileItem row =
            TransferItemViewMapper::toFileItem(item(c.name, c.kind));
        EXPECT_EQ(row.path, QStringLiteral("/data/") + c.name);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.sizeText, QStringLiteral("1.5 kB"));
        EXPECT_EQ(row.kind, c.fileKind) << c.name.toStdString();
        EXPECT_EQ(row.icon.name, c.icon) << c.name.toStdString();
        EXPECT_EQ(row.icon.size, 22);
        // The colour is optional; when it is absent, the variant map handed to the views holds an
        // empty iconColor string.
        EXPECT_EQ(row.icon.color.has_value(), c.coloured) << c.name.toStdString();
        EXPECT_EQ(row.toVariant().value(QStringLiteral("iconColor")).toString().isEmpty(),
                  !c.coloured);
    }
}

// An image tile keeps its preview path and a 26-pixel icon, against 22 for file rows. A loading
// video without a preview keeps an empty preview path and also reports isVideo through its variant
// map.
TEST(TransferItemViewMapper, MediaTilesCarryPreviewLoadingAndVideo) {
    const DesktopTransferMediaItem photo = TransferItemViewMapper::toMediaItem(
        item(QStringLiteral("a.jpg"), TransferSelectedItemKind::image, QStringLiteral("/t/a.png")));
    EXPECT_EQ(photo.path, QStringLiteral("/data/a.jpg"));
    EXPECT_EQ(photo.previewPath, QStringLiteral("/t/a.png"));
    EXPECT_FALSE(photo.isVideo);
    EXPECT_FALSE(photo.isLivePhoto);
    EXPECT_FALSE(photo.loading);
    EXPECT_EQ(photo.icon.name, QStringLiteral("image"));
    EXPECT_EQ(photo.icon.size, 26);

    const DesktopTransferMediaItem clip = TransferItemViewMapper::toMediaItem(
        item(QStringLiteral("b.mp4"), TransferSelectedItemKind::video, {}, true));
    EXPECT_TRUE(clip.isVideo);
    EXPECT_TRUE(clip.loading);
    EXPECT_EQ(clip.previewPath, QString());
    EXPECT_EQ(clip.icon.name, QStringLiteral("file-video"));
    EXPECT_EQ(clip.toVariant().value(QStringLiteral("isVideo")).toBool(), true);
}

TEST(TransferItemViewMapper, EveryFileKindIconIsShipped) {
    // Walks every enumerator value from 0 through folder, so it counts on folder being the last
    // value and on the values running without gaps. Each name must resolve to an SVG under
    // :/icons/lucide/ in the compiled resources.
    for (int i = 0; i <= static_cast<int>(FileIcon::folder); ++i) {
        const QString name = fileIconName(static_cast<FileIcon>(i)).toString();
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/lucide/") + name + u".svg"))
            << name.toStdString();
    }
}
