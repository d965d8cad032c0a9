/*
 * Tests the outgoing preview path. SendPreviewCacheHelper builds small previews in an outgoing
 * folder under a documents directory, and TransferPreviewBackgroundBinder builds previews for
 * transfer targets, passes each to a bind callback, then deletes them. The fixture points the
 * helper at a temporary documents folder in SetUp and clears it in TearDown, because the setting
 * is static and would otherwise carry over into later tests. recordingBind logs each call, notes
 * whether the file still existed at bind time, and can fail one file id on purpose.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core2app/ffi.pb.h"
#include "media/thumbnails/send_preview_cache_helper.h"
#include "media/thumbnails/transfer_preview_background_binder.h"
#include "unit/media/media_fixtures.h"

using media_fixtures::await;

namespace {

class OutgoingPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        documents_ = dir_.path() + u"/documents";
        SendPreviewCacheHelper::setDocumentsDirectoryPath(documents_);
    }
    void TearDown() override { SendPreviewCacheHelper::setDocumentsDirectoryPath(std::nullopt); }

    core2app::TransferPreviewTarget target(uint64_t fileId, const QString& source) {
        core2app::TransferPreviewTarget t;
        t.set_fileid(fileId);
        t.set_sourcepath(source.toStdString());
        return t;
    }
    // Writes a real PNG, 300×200 by default, so the builder has something to decode.
    QString image(const QString& name, QSize size = {300, 200}) {
        const QString path = dir_.path() + u'/' + name;
        EXPECT_TRUE(media_fixtures::writeImage(path, size, "png"));
        return path;
    }
    // Lists what remains in the outgoing folder; an empty list means the binder deleted every
    // preview it built.
    QStringList outgoingFiles() const {
        return QDir(SendPreviewCacheHelper::outgoingDirectory(documents_)).entryList(QDir::Files);
    }

    struct BindCall {
        uint64_t fileId;
        QString path;
        bool existedAtBind;
    };
    // Returning the error for failFor's id tests how the binder handles a failed bind;
    // existedAtBind is read inside the callback, while the binder must still keep the file.
    TransferPreviewBackgroundBinder::BindCallback recordingBind(
        QList<BindCall>* calls, std::optional<uint64_t> failFor = std::nullopt) {
        return [calls, failFor](core2app::TransferPreviewTarget t,
                                QString path) -> QCoro::Task<Result<void, QString>> {
            calls->append({t.fileid(), path, QFileInfo::exists(path)});
            if (failFor && *failFor == t.fileid()) {
                co_return QStringLiteral("bind preview failed");
            }
            co_return Result<void, QString>::success();
        };
    }

    QTemporaryDir dir_;
    QString documents_;
};

TEST_F(OutgoingPreviewTest, AtMostFourPreviewsAreBoundInReplyOrderAndThenDeleted) {
    QList<core2app::TransferPreviewTarget> targets;
    // Six images, but only the first four are bound, in the targets' order.
    for (uint64_t i = 1; i <= 6; ++i) {
        targets.append(target(i, image(u"img" + QString::number(i) + u".png")));
    }
    QList<BindCall> calls;
    await(TransferPreviewBackgroundBinder().buildAndBind(recordingBind(&calls), targets));
    ASSERT_EQ(calls.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].fileId, uint64_t(i + 1));
        EXPECT_TRUE(calls[i].existedAtBind);
        EXPECT_TRUE(
            calls[i].path.startsWith(SendPreviewCacheHelper::outgoingDirectory(documents_)));
    }
    // The streamed list names any files the cleanup left behind.
    EXPECT_TRUE(outgoingFiles().isEmpty()) << outgoingFiles().join(u',').toStdString();
}

TEST_F(OutgoingPreviewTest, AFailedBindDoesNotStopTheOthersAndNonMediaIsSkipped) {
    const QString pdf = dir_.path() + u"/doc.pdf";
    media_fixtures::writeBytes(pdf, "%PDF-1.4");
    QList<core2app::TransferPreviewTarget> targets = {
        target(1, image(QStringLiteral("a.png"))), target(2, image(QStringLiteral("b.png"))),
        target(3, pdf), target(4, image(QStringLiteral("c.png")))};
    QList<BindCall> calls;
    // Id 2 fails and the PDF (id 3) is not media: ids 1, 2 and 4 are attempted, 3 is never bound,
    // and cleanup still runs.
    await(TransferPreviewBackgroundBinder().buildAndBind(recordingBind(&calls, 2), targets));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].fileId, 1u);
    EXPECT_EQ(calls[1].fileId, 2u);
    EXPECT_EQ(calls[2].fileId, 4u);
    EXPECT_TRUE(outgoingFiles().isEmpty());
}

TEST_F(OutgoingPreviewTest, NothingIsBuiltOrBoundWithoutADocumentsDirectory) {
    SendPreviewCacheHelper::setDocumentsDirectoryPath(std::nullopt);
    const QString source = image(QStringLiteral("a.png"));
    // Without a documents directory the build succeeds with no path rather than failing, and the
    // binder then calls nothing.
    const PreviewFileResult built = await(SendPreviewCacheHelper::buildPreviewPathForPath(source));
    ASSERT_TRUE(built.ok());
    EXPECT_FALSE(built.value().has_value());
    QList<BindCall> calls;
    await(
        TransferPreviewBackgroundBinder().buildAndBind(recordingBind(&calls), {target(1, source)}));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(OutgoingPreviewTest, PreviewBytesAreSmallPngsAndVideoJpegs) {
    // The long edge is capped at 240 and the aspect ratio kept: 1000×2000 becomes 120×240, and the
    // 320×240 video frame becomes 240×180.
    const auto portrait = await(SendPreviewCacheHelper::buildThumbnailBytesForPath(
        image(QStringLiteral("p.png"), {1000, 2000})));
    ASSERT_TRUE(portrait.has_value());
    EXPECT_EQ(QImage::fromData(*portrait).size(), QSize(120, 240));
    const auto landscape = await(SendPreviewCacheHelper::buildThumbnailBytesForPath(
        image(QStringLiteral("l.png"), {2000, 1000})));
    EXPECT_EQ(QImage::fromData(*landscape).size(), QSize(240, 120));

    const QString video = dir_.path() + u"/v.mp4";
    ASSERT_TRUE(media_fixtures::writeVideo(video, {320, 240}, 1500).has_value());
    const auto frame = await(SendPreviewCacheHelper::buildThumbnailBytesForPath(video));
    ASSERT_TRUE(frame.has_value());
    // A video frame is JPEG, checked by the JPEG start marker.
    EXPECT_TRUE(frame->startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(QImage::fromData(*frame).size(), QSize(240, 180));

    const QString text = dir_.path() + u"/t.txt";
    media_fixtures::writeBytes(text, "x");
    // A text file has no preview, so the optional is empty.
    EXPECT_FALSE(await(SendPreviewCacheHelper::buildThumbnailBytesForPath(text)).has_value());
}

}  // namespace
