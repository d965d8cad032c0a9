/*
 * Tests PreviewThumbnailService::buildAndCachePreview end to end, together with the pieces beneath
 * it: buildImagePngFromFile, SendPreviewCacheHelper, writeFileAtomically and
 * NativeVideoThumbnailHelper's frame ladder. Each test gets a fresh temporary folder, with source
 * files under src/ and the cache root under cache/plimo_transfer_preview_cache. The service's
 * asynchronous results are taken with media_fixtures::await, or with task_runner when the test
 * must act while a job is still running. Small byte-level helpers forge BMP, GIF and PNG headers
 * that claim huge dimensions, to check that oversized pictures are refused without being decoded.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "media/thumbnails/image_thumbnail.h"
#include "media/thumbnails/native_video_thumbnail_helper.h"
#include "media/thumbnails/preview_thumbnail_service.h"
#include "media/thumbnails/send_preview_cache_helper.h"
#include "media/thumbnails/thumbnail_builder.h"
#include "support/task_runner.h"
#include "unit/media/media_fixtures.h"

namespace {

using media_fixtures::await;

class ThumbnailServiceTest : public ::testing::Test {
protected:
    // Only src/ is created here. The cache root and its session folders are left for the service
    // to create, which is how their permissions get checked later.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + u"/cache/plimo_transfer_preview_cache";
        QDir().mkpath(dir_.path() + u"/src");
    }

    // The empty second option leaves the clock at its default. Each call makes an independent
    // service over the same disk root, which is how the tests model a restart.
    std::unique_ptr<PreviewThumbnailService> makeService() {
        return std::make_unique<PreviewThumbnailService>(
            PreviewConfigProvider::instance().config().normalize(),
            PreviewThumbnailService::Options{root_, {}});
    }

    QString source(const QString& name) const { return dir_.path() + u"/src/" + name; }

    // Lists files exactly one level below each session folder, as "session/file". Loose files in
    // the root and anything deeper are not listed.
    QStringList filesUnderRoot() const {
        QStringList files;
        const QDir sessions(root_);
        for (const QString& session : sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& file : QDir(root_ + u'/' + session).entryList(QDir::Files)) {
                files.append(session + u'/' + file);
            }
        }
        return files;
    }

    QTemporaryDir dir_;
    QString root_;
};

// The 1x1 source for the dot.gif case, and the base that gifClaimingTheMaximum patches.
const QByteArray kOnePixelGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

// One source format to try. write creates the file at the given path, and suffix is the extension
// the cached thumbnail must carry.
struct FormatCase {
    const char* name;
    std::function<bool(const QString&)> write;
    QSize expected;  // thumbnail size
    const char16_t* suffix;
};

// The longest side is scaled to 240 in either direction, keeping the aspect ratio. For example,
// 1000x500 becomes 240x120, and the 1x1 GIF grows to 240x240. The EXIF picture is 300x400 once it
// is rotated, so it becomes 180x240. Pictures are cached as .png and video frames as .jpg.
TEST_F(ThumbnailServiceTest, BuildsThumbnailsOfEachFormatAtTheConfiguredSize) {
    const std::vector<FormatCase> cases = {
        // Stored 400x300, EXIF orientation 6 (rotate 90): shown portrait.
        {"exif.jpg",
         [](const QString& p) {
             return media_fixtures::writeJpegWithExifOrientation(p, {400, 300}, 6);
         },
         {180, 240},
         u".png"},
        {"wide.png",
         [](const QString& p) {
             return media_fixtures::writeImage(p, {1000, 500}, "png");
         },
         {240, 120},
         u".png"},
        {"tall.png",
         [](const QString& p) {
             return media_fixtures::writeImage(p, {500, 1000}, "png");
         },
         {120, 240},
         u".png"},
        {"pic.webp",
         [](const QString& p) {
             return media_fixtures::writeImage(p, {300, 300}, "webp");
         },
         {240, 240},
         u".png"},
        // Qt writes no GIF: a hand-made 1x1 one, scaled up to the configured size.
        {"dot.gif",
         [](const QString& p) { return media_fixtures::writeBytes(p, kOnePixelGif); },
         {240, 240},
         u".png"},
        {"logo.svg",
         [](const QString& p) {
             return media_fixtures::writeSvg(p, {200, 100});
         },
         {240, 120},
         u".png"},
        {"clip.mp4",
         [](const QString& p) {
             return media_fixtures::writeVideo(p, {320, 240}, 2000).has_value();
         },
         {240, 180},
         u".jpg"},
        // Shorter than 1 s: the 1 s and 3 s attempts find nothing, 0 ms does.
        {"short.mp4",
         [](const QString& p) {
             return media_fixtures::writeVideo(p, {320, 240}, 400).has_value();
         },
         {240, 180},
         u".jpg"},
    };
    auto service = makeService();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name));
        ASSERT_TRUE(c.write(path));
        // Each thumbnail is written inside its session's folder under the root.
        const std::optional<QString> thumb =
            await(service->buildAndCachePreview(QStringLiteral("s1"), path));
        ASSERT_TRUE(thumb.has_value());
        EXPECT_TRUE(thumb->endsWith(QString::fromUtf16(c.suffix)));
        EXPECT_TRUE(thumb->startsWith(root_ + u"/s1/"));
        EXPECT_EQ(media_fixtures::imageSize(*thumb), c.expected);
    }
}

// Covers a file with a JPEG start but no real image, an empty file, 4096 bytes of junk named .mp4,
// a text file and a path that does not exist. Each one yields no value.
TEST_F(ThumbnailServiceTest, BadInputGivesNoThumbnailAndWritesNothing) {
    auto service = makeService();
    const QString corrupt = source(QStringLiteral("broken.jpg"));
    media_fixtures::writeBytes(corrupt, QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg"));
    const QString empty = source(QStringLiteral("empty.png"));
    media_fixtures::writeBytes(empty, QByteArray());
    const QString badVideo = source(QStringLiteral("broken.mp4"));
    media_fixtures::writeBytes(badVideo, QByteArray(4096, 'x'));
    const QString text = source(QStringLiteral("notes.txt"));
    media_fixtures::writeBytes(text, "hello");
    const QString image = source(QStringLiteral("ok.png"));
    media_fixtures::writeImage(image, {50, 50}, "png");

    for (const QString& path :
         {corrupt, empty, badVideo, text, source(QStringLiteral("gone.png"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(await(service->buildAndCachePreview(QStringLiteral("s"), path)).has_value());
    }
    // An empty session id or an empty source path is refused, even with a good image.
    EXPECT_FALSE(await(service->buildAndCachePreview(QString(), image)).has_value());
    EXPECT_FALSE(await(service->buildAndCachePreview(QStringLiteral("s"), QString())).has_value());
    // Session ids that are dot segments or contain a slash are refused. This keeps "../escape"
    // from creating cache/escape beside the root, which the last check confirms.
    for (const char16_t* bad : {u"..", u".", u"../escape", u"a/b"}) {
        EXPECT_FALSE(
            await(service->buildAndCachePreview(QString::fromUtf16(bad), image)).has_value());
    }
    // The whole run, including the refusals, must leave no file in any session folder.
    EXPECT_TRUE(filesUnderRoot().isEmpty()) << filesUnderRoot().join(u',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + u"/cache/escape"));
}

// Stores the low width bytes of value at offset at, least significant byte first. bytes must
// already hold at + width bytes.
void putLittleEndian(QByteArray& bytes, int at, quint32 value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    }
}

// The standard reflected CRC-32, as PNG chunks use, computed bit by bit without a table. 0u - (crc
// & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in only
// for odd values.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A tiny BMP whose header claims width x height pixels.
QByteArray bmpClaiming(qint32 width, qint32 height) {
    // 54 header bytes, which is the 14-byte file header plus the 40-byte info header, and then
    // only 16 bytes of pixels, far fewer than the claimed size needs. The fields written are the
    // total size at 2, the pixel offset at 10, the info header length at 14, width at 18, height
    // at 22, one plane at 26 and 24 bits per pixel at 28.
    QByteArray bytes(54 + 16, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittleEndian(bytes, 2, quint32(bytes.size()), 4);
    putLittleEndian(bytes, 10, 54, 4);
    putLittleEndian(bytes, 14, 40, 4);
    putLittleEndian(bytes, 18, quint32(width), 4);
    putLittleEndian(bytes, 22, quint32(height), 4);
    putLittleEndian(bytes, 26, 1, 2);
    putLittleEndian(bytes, 28, 24, 2);
    return bytes;
}

// The one-pixel GIF with its screen and image both claiming 65535 x 65535.
QByteArray gifClaimingTheMaximum() {
    QByteArray bytes = kOnePixelGif;
    // Offsets 6 and 8 hold the logical screen's width and height. The image descriptor is located
    // as the first ',' byte, and its width and height sit 5 and 7 bytes after that.
    putLittleEndian(bytes, 6, 0xFFFF, 2);
    putLittleEndian(bytes, 8, 0xFFFF, 2);
    const qsizetype descriptor = bytes.indexOf(',');
    putLittleEndian(bytes, int(descriptor) + 5, 0xFFFF, 2);
    putLittleEndian(bytes, int(descriptor) + 7, 0xFFFF, 2);
    return bytes;
}

// A real PNG whose IHDR chunk is rewritten to claim width x height (with a valid CRC).
QByteArray pngClaiming(const QString& scratch, quint32 width, quint32 height) {
    // Starts from a genuine 4x4 PNG, so everything except the claimed size stays valid.
    media_fixtures::writeImage(scratch, {4, 4}, "png");
    QFile file(scratch);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    // Width and height are written as eight hex digits each, which gives 8 big-endian bytes in PNG
    // order. For example, 60000 becomes 0000ea60.
    const QByteArray big =
        QByteArray::fromHex(QByteArray::number(width, 16).rightJustified(8, '0') +
                            QByteArray::number(height, 16).rightJustified(8, '0'));
    bytes.replace(16, 8, big);  // IHDR data starts after the signature, length and type
    // The CRC covers the 4-byte chunk type at offset 12 and the 13 IHDR data bytes. It is stored
    // right after them, at 16 + 13 = 29.
    const quint32 crc = crc32(bytes.mid(12, 4 + 13));
    bytes.replace(29, 4, QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0')));
    return bytes;
}

// Over either cap an image gets no thumbnail and no outgoing preview (the caller shows the
// file-kind icon), and the file is never read whole: a valid small picture followed by
// gigabytes of sparse padding would otherwise decode fine.
TEST_F(ThumbnailServiceTest, ImagesOverTheCapsGiveNoThumbnailOrPreview) {
    // Each case is checked through the service, through buildImagePngFromFile directly, and
    // through both SendPreviewCacheHelper entry points.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        // The BMP claiming 100000x100000 is false here, so its error only has to be non-empty
        // rather than mention "too large".
        bool refusedBeforeDecoding = true;  // else the decoder itself refuses it
    };
    const std::vector<Case> cases = {
        {"padded.png",
         [](const QString& p) {
             QFile file(p);
             // A valid 64x64 PNG followed by a zero tail that brings the file to 3 GiB.
             return media_fixtures::writeImage(p, {64, 64}, "png") &&
                    file.resize(3LL * 1024 * 1024 * 1024);
         }},
        {"just-over.jpg",
         [](const QString& p) {
             QFile file(p);
             return media_fixtures::writeImage(p, {64, 64}, "jpg") &&
                    file.resize(256LL * 1024 * 1024 + 1);
         }},
        {"bomb.bmp",
         [](const QString& p) {
             return media_fixtures::writeBytes(p, bmpClaiming(100000, 100000));
         },
         false},
        {"bomb.gif",
         [](const QString& p) { return media_fixtures::writeBytes(p, gifClaimingTheMaximum()); }},
        {"bomb.png",
         [this](const QString& p) {
             return media_fixtures::writeBytes(
                 p, pngClaiming(source(QStringLiteral("scratch.png")), 60000, 60000));
         }},
        {"wide.png",
         [this](const QString& p) {
             return media_fixtures::writeBytes(
                 p, pngClaiming(source(QStringLiteral("scratch.png")), 8192 * 8 + 1, 1024));
         }},
    };
    // Points the helper's documents folder into the temporary folder for the loop. It is cleared
    // again after the loop so that the setting does not leak into later tests.
    SendPreviewCacheHelper::setDocumentsDirectoryPath(dir_.path() + u"/documents");
    auto service = makeService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name));
        ASSERT_TRUE(c.write(path));
        EXPECT_FALSE(await(service->buildAndCachePreview(QStringLiteral("s"), path)).has_value());

        const ImageThumbnailResult direct = buildImagePngFromFile(path, 240);
        ASSERT_TRUE(direct.hasError());
        EXPECT_FALSE(direct.error().isEmpty());
        if (c.refusedBeforeDecoding) {
            EXPECT_TRUE(direct.error().contains(u"too large")) << direct.error().toStdString();
        }

        EXPECT_FALSE(await(SendPreviewCacheHelper::buildThumbnailBytesForPath(path)).has_value());
        const PreviewFileResult preview =
            await(SendPreviewCacheHelper::buildPreviewPathForPath(path));
        ASSERT_TRUE(preview.hasError());
        EXPECT_FALSE(preview.error().isEmpty());
        // Each forged file, including the multi-gigabyte sparse ones, is removed before the next
        // case.
        QFile::remove(path);
    }
    SendPreviewCacheHelper::setDocumentsDirectoryPath(std::nullopt);
    EXPECT_TRUE(filesUnderRoot().isEmpty()) << filesUnderRoot().join(u',').toStdString();

    // At the caps themselves a picture still gets its thumbnail.
    const QString atCap = source(QStringLiteral("at-cap.png"));
    ASSERT_TRUE(media_fixtures::writeBytes(
        atCap, pngClaiming(source(QStringLiteral("scratch.png")), 8192 * 8, 1024)));
    // Only a "too large" refusal fails this check. Another decode error is acceptable, since the
    // forged header claims far more pixels than the data holds.
    const ImageThumbnailResult allowed = buildImagePngFromFile(atCap, 240);
    EXPECT_FALSE(allowed.hasError() && allowed.error().contains(u"too large"))
        << allowed.error().toStdString();
}

// The second call in the first service must come from the cache, so the decode count stays at 1. A
// new service finds the file on disk and decodes nothing.
TEST_F(ThumbnailServiceTest, CacheHitsDoNotDecodeAgainAndSurviveARestart) {
    const QString path = source(QStringLiteral("a.png"));
    ASSERT_TRUE(media_fixtures::writeImage(path, {640, 480}, "png"));
    QString first;
    {
        auto service = makeService();
        first = await(service->buildAndCachePreview(QStringLiteral("s"), path)).value_or(QString());
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(await(service->buildAndCachePreview(QStringLiteral("s"), path)), first);
        EXPECT_EQ(service->decodeCount(), 1);
    }
    auto restarted = makeService();
    EXPECT_EQ(await(restarted->buildAndCachePreview(QStringLiteral("s"), path)), first);
    EXPECT_EQ(restarted->decodeCount(), 0);

    // A changed source (new modification time) gets a new key; the old file stays.
    struct utimbuf times {
        1000000, 1000000
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    const auto second = await(restarted->buildAndCachePreview(QStringLiteral("s"), path));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, first);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(restarted->decodeCount(), 1);
}

// lstat reports on the folders themselves, not on anything they might link to. The root and the
// session folder must both be 0700, and exactly one finished file may remain, with no ".part" name
// among them.
TEST_F(ThumbnailServiceTest, CacheFoldersArePrivateAndNoPartialFileRemains) {
    const QString path = source(QStringLiteral("a.png"));
    media_fixtures::writeImage(path, {64, 64}, "png");
    auto service = makeService();
    ASSERT_TRUE(await(service->buildAndCachePreview(QStringLiteral("s"), path)).has_value());
    for (const QString& folder : {root_, QString(root_ + u"/s")}) {
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_EQ(filesUnderRoot().size(), 1);
    EXPECT_FALSE(filesUnderRoot().join(u',').contains(u".part"));
}

// The same service is used throughout. The root is first replaced by a plain file and then by a
// link, and both times the service refuses and writes nothing into elsewhere.
TEST_F(ThumbnailServiceTest, CacheFoldersReplacedByFilesOrSymlinksAreRefused) {
    const QString path = source(QStringLiteral("a.png"));
    media_fixtures::writeImage(path, {64, 64}, "png");
    QDir().mkpath(QFileInfo(root_).absolutePath());

    media_fixtures::writeBytes(root_, "plain file");
    auto service = makeService();
    EXPECT_FALSE(await(service->buildAndCachePreview(QStringLiteral("s"), path)).has_value());
    QFile::remove(root_);

    const QString elsewhere = dir_.path() + u"/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, root_));
    EXPECT_FALSE(await(service->buildAndCachePreview(QStringLiteral("s"), path)).has_value());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    QFile::remove(root_);

    // The same for a session folder, and for a thumbnail name planted as a symlink.
    QDir().mkpath(root_);
    // A session name that is taken by a plain file, or by a link, is refused in the same way.
    media_fixtures::writeBytes(root_ + u"/file_session", "plain file");
    EXPECT_FALSE(
        await(service->buildAndCachePreview(QStringLiteral("file_session"), path)).has_value());
    ASSERT_TRUE(QFile::link(elsewhere, root_ + u"/link_session"));
    EXPECT_FALSE(
        await(service->buildAndCachePreview(QStringLiteral("link_session"), path)).has_value());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // A thumbnail name turned into a link to another picture. The fresh service decodes again and
    // puts a real file where the link was, and the linked picture keeps its 10x10 size.
    const QString planted = dir_.path() + u"/secret.png";
    media_fixtures::writeImage(planted, {10, 10}, "png");
    const auto first = await(service->buildAndCachePreview(QStringLiteral("s"), path));
    ASSERT_TRUE(first.has_value());
    QFile::remove(*first);
    ASSERT_TRUE(QFile::link(planted, *first));
    // A new service, so the in-memory map cannot answer from the earlier build and the planted
    // link is met on disk.
    auto fresh = makeService();
    EXPECT_EQ(await(fresh->buildAndCachePreview(QStringLiteral("s"), path)), first);
    EXPECT_FALSE(QFileInfo(*first).isSymLink());
    EXPECT_EQ(fresh->decodeCount(), 1);
    EXPECT_EQ(media_fixtures::imageSize(planted), QSize(10, 10));
}

// A file's bytes, or none when nothing readable is there.
std::optional<QByteArray> contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// What stands under a cache file's name before it is written, and what the write must leave.
struct WriteCase {
    const char* name;
    // The "gone" case places the target in a folder that was never created.
    const char16_t* folder;  // the target's folder; only "cache" exists
    std::function<void(const QString& target, const QString& outside)> plant;
    const char* error;    // start of the error, or "" for a success
    QByteArray expected;  // the target's bytes afterwards, for a success
};

// Taken together, the cases fix writeFileAtomically's rules. It keeps an existing non-empty file,
// replaces an empty file or any link without writing through the link, fails with "cannot rename
// into " over a folder, and fails with "cannot write " when the folder is missing.
TEST_F(ThumbnailServiceTest, AtomicWritesNeverFollowALinkAndLeaveNoTemporaryFile) {
    const QByteArray bytes("fresh thumbnail");
    const auto nothing = [](const QString&, const QString&) {};
    const std::vector<WriteCase> cases = {
        {"nothing there", u"cache", nothing, "", bytes},
        {"a non-empty file is kept", u"cache",
         [](const QString& target, const QString&) { media_fixtures::writeBytes(target, "old"); },
         "", "old"},
        {"an empty file is replaced", u"cache",
         [](const QString& target, const QString&) { media_fixtures::writeBytes(target, ""); }, "",
         bytes},
        {"a link to a file is replaced", u"cache",
         [](const QString& target, const QString& outside) {
             media_fixtures::writeBytes(outside, "secret");
             QFile::link(outside, target);
         },
         "", bytes},
        {"a dangling link is replaced", u"cache",
         [](const QString& target, const QString& outside) { QFile::link(outside, target); }, "",
         bytes},
        {"a folder is not replaced",
         u"cache",
         [](const QString& target, const QString&) {
             QDir().mkpath(target);
             media_fixtures::writeBytes(target + u"/inside", "x");
         },
         "cannot rename into ",
         {}},
        {"a missing folder", u"gone", nothing, "cannot write ", {}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString cache = dir.path() + u"/cache";
        QDir().mkpath(cache);
        const QString target = dir.path() + u'/' + QString::fromUtf16(c.folder) + u"/key.png";
        const QString outside = dir.path() + u"/outside.png";
        c.plant(target, outside);
        // Taken before the write, so the comparison afterwards shows whether the write touched
        // whatever a link pointed at.
        const std::optional<QByteArray> outsideBefore = contentsOf(outside);

        const auto written = writeFileAtomically(target, bytes);

        // A non-empty error prefix marks an expected failure, and the message must also name the
        // target path.
        if (*c.error != 0) {
            ASSERT_TRUE(written.hasError());
            EXPECT_TRUE(written.error().startsWith(QLatin1String(c.error)) &&
                        written.error().contains(target))
                << written.error().toStdString();
        } else {
            ASSERT_FALSE(written.hasError()) << written.error().toStdString();
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_EQ(contentsOf(target), c.expected);
        }
        // Whatever a link pointed at is untouched, and no temporary file is left behind.
        EXPECT_EQ(contentsOf(outside), outsideBefore);
        // System makes dangling links appear in the listing too. The cache folder must hold only
        // key.png whenever the target exists inside it, which in the folder case is the folder
        // itself. Otherwise the cache folder must be empty, so no temporary file is left either
        // way.
        EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QFileInfo::exists(target) && target.startsWith(cache) ? QStringList{u"key.png"_qs}
                                                                        : QStringList{});
    }
}

// desktop_1 is a prefix of desktop_10. Clearing the first session must remove its folder and its
// in-memory entry only, and the second session then answers without a third decode.
TEST_F(ThumbnailServiceTest, ClearSessionRemovesOnlyThatSession) {
    const QString path = source(QStringLiteral("a.png"));
    media_fixtures::writeImage(path, {64, 64}, "png");
    auto service = makeService();
    const auto one = await(service->buildAndCachePreview(QStringLiteral("desktop_1"), path));
    const auto ten = await(service->buildAndCachePreview(QStringLiteral("desktop_10"), path));
    ASSERT_TRUE(one && ten);
    EXPECT_EQ(service->hotEntryCount(), 2);

    await(service->clearSession(QStringLiteral("desktop_1")));
    EXPECT_FALSE(QFileInfo::exists(root_ + u"/desktop_1"));
    EXPECT_TRUE(QFileInfo::exists(*ten));
    EXPECT_EQ(service->hotEntryCount(), 1);
    // The remaining session still answers from memory.
    EXPECT_EQ(await(service->buildAndCachePreview(QStringLiteral("desktop_10"), path)), ten);
    EXPECT_EQ(service->decodeCount(), 2);
}

// Clearing removes the link itself and leaves the folder it pointed to, with its contents, in
// place.
TEST_F(ThumbnailServiceTest, ClearingASessionThatIsASymlinkLeavesItsTargetAlone) {
    const QString outside = dir_.path() + u"/outside";
    QDir().mkpath(outside);
    media_fixtures::writeBytes(outside + u"/keep.txt", "keep");
    QDir().mkpath(root_);
    ASSERT_TRUE(QFile::link(outside, root_ + u"/linked"));

    auto service = makeService();
    await(service->clearSession(QStringLiteral("linked")));
    EXPECT_TRUE(QFileInfo::exists(outside + u"/keep.txt"));
    EXPECT_FALSE(QFileInfo(root_ + u"/linked").isSymLink());
}

// What a fake decode shares with the test; owned jointly, so it outlives either side.
struct SlowDecode {
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> finished{false};
    std::atomic<bool> sawCancel{false};
    QString decodedPath;
};

// The service is destroyed while its job is blocked. Afterwards the job sees the cancelled flag
// set, and the pending result settles with no value. The job also receives the source path, the
// session id and the root it was given.
TEST_F(ThumbnailServiceTest, DestroyingTheServiceDoesNotWaitForARunningDecode) {
    const QString path = source(QStringLiteral("clip.mp4"));
    media_fixtures::writeBytes(path, QByteArray(64, 'v'));
    auto decode = std::make_shared<SlowDecode>();
    auto service = makeService();
    service->setJobRunner([decode](const ThumbnailJob& job) {
        decode->started.release();
        // Bounded, so a destructor that waits fails the test instead of hanging it.
        decode->release.tryAcquire(1, 10'000);
        // This is recorded only after the release, so it reflects the flag as it stands once the
        // service has been destroyed.
        decode->sawCancel = job.cancelled && job.cancelled->load();
        decode->decodedPath = job.sourcePath + u'|' + job.sessionId + u'|' + job.root;
        ThumbnailJobResult result;
        result.decoded = true;
        result.path = Result<QString, QString>::failure(QStringLiteral("no video frame"));
        decode->finished = true;
        return result;
    });
    // The result is polled later through result->value, while task_runner::runUntil drives it.
    auto result = task_runner::start(service->buildAndCachePreview(QStringLiteral("s"), path));
    // Waits for the job to be inside the runner, so the destruction that follows happens
    // mid-decode.
    ASSERT_TRUE(decode->started.tryAcquire(1, 5'000));

    service.reset();
    // If this is still false, the destructor returned while the job was blocked.
    EXPECT_FALSE(decode->finished) << "the destructor waited for the decode";

    decode->release.release();
    ASSERT_TRUE(task_runner::runUntil([&] { return decode->finished.load(); }));
    ASSERT_TRUE(task_runner::runUntil([&] { return result->value.has_value(); }));
    EXPECT_FALSE(result->value->has_value());
    EXPECT_TRUE(decode->sawCancel);
    EXPECT_EQ(decode->decodedPath, path + u"|s|" + root_);
    // Lets the pool thread finish before the test ends.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(NativeVideoThumbnail, TheLadderStopsOnceCancelled) {
    // The frame callback sets this flag after its first call. Although that call succeeds, its
    // frame is empty, so the ladder stops after 1000 ms instead of moving on, and it returns
    // nothing.
    std::atomic<bool> cancelled{false};
    QList<int64_t> asked;
    const auto bytes = NativeVideoThumbnailHelper::firstFrameOfLadder(
        QStringLiteral("v.mp4"),
        [&](int64_t timeMs) {
            asked.append(timeMs);
            cancelled = true;
            return NativeVideoThumbnailHelper::FrameResult::success(QByteArray());
        },
        &cancelled);
    EXPECT_EQ(asked, (QList<int64_t>{1000}));
    EXPECT_FALSE(bytes.has_value());
}

// An empty frame counts as no frame, so the ladder moves from 1000 ms to 3000 ms and takes the
// first non-empty bytes.
TEST(NativeVideoThumbnail, TheLadderTakesTheFirstNonEmptyFrame) {
    QList<int64_t> asked;
    const auto bytes = NativeVideoThumbnailHelper::firstFrameOfLadder(
        QStringLiteral("v.mp4"), [&](int64_t timeMs) {
            asked.append(timeMs);
            if (timeMs == 1000) {
                return NativeVideoThumbnailHelper::FrameResult::success(QByteArray());
            }
            return NativeVideoThumbnailHelper::FrameResult::success(QByteArray("\xFF\xD8\xFF", 3));
        });
    EXPECT_EQ(asked, (QList<int64_t>{1000, 3000}));
    EXPECT_EQ(bytes, QByteArray("\xFF\xD8\xFF", 3));

    asked.clear();
    // When every attempt fails, the full ladder is tried in order, 1000, 3000, 0, 5000 and then
    // 8000 ms, and the result is nothing.
    const auto none = NativeVideoThumbnailHelper::firstFrameOfLadder(
        QStringLiteral("v.mp4"), [&](int64_t timeMs) {
            asked.append(timeMs);
            return NativeVideoThumbnailHelper::FrameResult::failure(QStringLiteral("boom"));
        });
    EXPECT_EQ(asked, (QList<int64_t>{1000, 3000, 0, 5000, 8000}));
    EXPECT_FALSE(none.has_value());
}

// With 0 as the first argument, no bytes come back.
TEST(NativeVideoThumbnail, NonPositiveSizeFailsEveryAttempt) {
    EXPECT_FALSE(
        NativeVideoThumbnailHelper::buildThumbnailBytes(0, 80, QStringLiteral("x.mp4"), 240)
            .has_value());
}

}  // namespace
