// Thumbnail service figures, each beside its baseline in the same run:
//   ratio thumb_cold_vs_decode: a cold thumbnail of a 12-megapixel JPEG / a bare scaled decode
//   ratio thumb_hot_vs_stat:    a hot-map hit / one stat() of the source file
//   ui_stall_max_ms:            longest UI-thread gap while 200 photos warm up with 3 workers
//   thumbs_per_s_1_worker / thumbs_per_s_3_workers: cold thumbnails per second
#include "ui_stall_probe.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "media/preview/preview_facade.h"
#include "media/thumbnails/preview_thumbnail_service.h"

namespace {

// Best-of rounds for each figure; coldVersusDecode runs twice this many.
constexpr int kRounds = 5;
// Number of copies used by the warm-up and throughput tests; the printed names "200 photos" assume
// this value.
constexpr int kPhotos = 200;

template <typename T>
inline void keep(const T& value) {
    // An empty asm that takes the value as a register or memory input and clobbers memory, so the
    // compiler cannot drop the work that produced it.
    asm volatile("" : : "r,m"(value) : "memory");
}

// A photo-like 4000 x 3000 JPEG: smooth gradients with noise.
QString writeLargeJpeg(const QString& dir) {
    // 4000 x 3000 is the 12-megapixel source named in the ratio thumb_cold_vs_decode.
    QImage image(4000, 3000, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random->bounded(24));
            // Noise in 0..23 shifts red and green together; the & 0xFF mask wraps each channel
            // into 0..255, so at x = 4000 red is (250 + noise) & 0xFF.
            line[x] = qRgb((x / 16 + noise) & 0xFF, (y / 12 + noise) & 0xFF, ((x + y) / 28) & 0xFF);
        }
    }
    const QString path = dir + u"/large.jpg";
    image.save(path, "JPEG", 90);
    return path;
}

// Pieces of the cold path, to see where its time goes.
void coldBreakdown(const QString& path) {
    // Each starts huge so the first round's time always replaces it through std::min.
    double readMs = 1e9, hintedMs = 1e9, pngMs = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        // Covers only opening and reading the file into memory; decoding is timed separately from
        // the buffer.
        readMs = std::min(readMs, timer.nsecsElapsed() / 1e6);
        timer.restart();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Applies the image's orientation metadata during the read, so the measured decode matches
        // a rotated-aware thumbnail.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // The height keeps the aspect ratio at a width of 240. For example, 3000 * 240 / 4000
        // gives 180, so the target is 240 x 180. Widening to qint64 keeps height * 240 from
        // overflowing int on very tall images.
        reader.setScaledSize({240, int(qint64(size.height()) * 240 / size.width())});
        const QImage image = reader.read();
        hintedMs = std::min(hintedMs, timer.nsecsElapsed() / 1e6);
        timer.restart();
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "png");
        writer.setQuality(80);
        // Encodes into an in-memory buffer, so this time has no disk write in it.
        writer.write(image);
        pngMs = std::min(pngMs, timer.nsecsElapsed() / 1e6);
    }
    std::printf("cold_read_ms: %.2f\ncold_decode_from_memory_ms: %.2f\ncold_png_ms: %.2f\n", readMs,
                hintedMs, pngMs);
}

// Baseline decode straight from the path with the same 240-wide target, but with no orientation
// handling, no encoding and no cache.
double bareDecodeMs(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(path);
    const QSize size = reader.size();
    reader.setScaledSize({240, int(qint64(size.height()) * 240 / size.width())});
    const QImage image = reader.read();
    // Keeps the pixels alive so the decode counts as used.
    keep(image.constBits());
    return timer.nsecsElapsed() / 1e6;
}

PreviewConfig configWithWorkers(int workers) {
    PreviewConfig config = PreviewConfigProvider::instance().config();
    config.concurrency = workers;
    // Only the worker count differs from the application's own configuration; the returned value
    // is the normalised copy.
    return config.normalize();
}

// Cold thumbnails (a new session each time, so nothing is cached) and bare decodes,
// interleaved so both meet the same machine load; the best of each.
void coldVersusDecode(const QString& root, const QString& path, double* coldMs, double* decodeMs) {
    PreviewThumbnailService service(configWithWorkers(3), {root, {}});
    // A first build, outside the timed rounds, so one-time setup does not land in round 0.
    QCoro::waitFor(service.buildAndCachePreview(QStringLiteral("warm"), path));
    *coldMs = *decodeMs = std::numeric_limits<double>::max();
    // 2 * kRounds = 10 interleaved pairs.
    for (int round = 0; round < 2 * kRounds; ++round) {
        *decodeMs = std::min(*decodeMs, bareDecodeMs(path));
        QElapsedTimer timer;
        timer.start();
        const auto thumb =
            QCoro::waitFor(service.buildAndCachePreview(u"cold" + QString::number(round), path));
        *coldMs = std::min(*coldMs, timer.nsecsElapsed() / 1e6);
        keep(thumb);
    }
}

// All calls run inside one coroutine, so each round enters waitFor's event loop once, not once per
// call.
QCoro::Task<void> hotLoop(PreviewThumbnailService& service, const QString& path, int calls) {
    for (int i = 0; i < calls; ++i) {
        // Reuses the key built in hotVersusStat before timing, so every call here is a hot-map
        // hit.
        const auto thumb = co_await service.buildAndCachePreview(QStringLiteral("hot"), path);
        keep(thumb);
    }
}

void hotVersusStat(const QString& root, const QString& path, double* hotNs, double* statNs) {
    PreviewThumbnailService service(configWithWorkers(3), {root, {}});
    QCoro::waitFor(service.buildAndCachePreview(QStringLiteral("hot"), path));
    const int calls = 20000;
    // Encoded once, outside the loop, into the native path bytes that ::stat expects.
    const QByteArray native = QFile::encodeName(path);
    *hotNs = *statNs = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(hotLoop(service, path, calls));
        *hotNs = std::min(*hotNs, double(timer.nsecsElapsed()) / calls);

        timer.restart();
        for (int i = 0; i < calls; ++i) {
            struct stat info {};
            // The return value is kept so the system call cannot be elided.
            keep(::stat(native.constData(), &info));
            keep(info.st_size);
        }
        *statNs = std::min(*statNs, double(timer.nsecsElapsed()) / calls);
    }
}

QStringList copies(const QString& source, const QString& dir, int count) {
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + u"/photo_" + QString::number(i) + u".jpg";
        // Each copy gets its own path, so the service treats all of them as distinct sources.
        QFile::copy(source, path);
        paths.append(path);
    }
    return paths;
}

// Longest gap of a 1 ms timer on an idle UI thread over `ms`: the machine's own noise.
double idleStallMs(int ms) {
    UiStallProbe stalls;
    QEventLoop loop;
    // Quits the loop after `ms`; the probe runs for that whole span.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    stalls.start();
    loop.exec();
    return stalls.stallMs();
}

// The selection warm-up of the send page (three builds at a time), watched by a 1 ms timer.
double warmupStallMs(const QString& root, const QStringList& photos, double* seconds) {
    PreviewFacade facade(PreviewThumbnailService::Options{root, {}});
    QList<WarmupItem> items;
    for (const QString& photo : photos) {
        items.append({photo, true});
    }
    UiStallProbe stalls;
    int done = 0;
    QElapsedTimer total;
    total.start();
    stalls.start();
    QCoro::waitFor(facade.warmupSelectionPreviews(
        items, [](const QStringList&) {},
        [&done](const QString&, bool loading, bool, const QString&) { done += loading ? 0 : 1; },
        QStringLiteral("warmup")));
    stalls.stop();
    *seconds = total.nsecsElapsed() / 1e9;
    keep(done);
    return stalls.stallMs();
}

QCoro::Task<void> buildAll(PreviewThumbnailService& service, const QStringList& photos) {
    // All builds are requested before any is awaited, so the service's worker count decides how
    // many overlap.
    std::vector<QCoro::Task<std::optional<QString>>> tasks;
    for (const QString& photo : photos) {
        tasks.push_back(service.buildAndCachePreview(QStringLiteral("rate"), photo));
    }
    for (auto& task : tasks) {
        keep(co_await task);
    }
}

double thumbnailsPerSecond(const QString& root, const QStringList& photos, int workers) {
    PreviewThumbnailService service(configWithWorkers(workers), {root, {}});
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(buildAll(service, photos));
    // For example, 200 photos in 4 s gives 50 thumbnails per second.
    return photos.size() / (timer.nsecsElapsed() / 1e9);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString large = writeLargeJpeg(dir.path());

    double coldMs = 0;
    double decodeMs = 0;
    // Each test uses its own cache folder, so none finds thumbnails left by another.
    coldVersusDecode(dir.path() + u"/cache_cold", large, &coldMs, &decodeMs);
    std::printf("thumb_cold_ms: %.2f\nqimagereader_scaled_decode_ms: %.2f\n", coldMs, decodeMs);
    std::printf("ratio thumb_cold_vs_decode: %.2f\n", coldMs / decodeMs);
    coldBreakdown(large);

    double hotNs = 0;
    double statNs = 0;
    hotVersusStat(dir.path() + u"/cache_hot", large, &hotNs, &statNs);
    std::printf("thumb_hot_ns: %.0f\nstat_ns: %.0f\n", hotNs, statNs);
    std::printf("ratio thumb_hot_vs_stat: %.2f\n", hotNs / statNs);

    const QStringList photos = copies(large, dir.path() + u"/photos", kPhotos);
    double warmupSeconds = 0;
    const double stallMs = warmupStallMs(dir.path() + u"/cache_warmup", photos, &warmupSeconds);
    std::printf("warmup_200_photos_s: %.2f\nui_stall_max_ms: %.2f\n", warmupSeconds, stallMs);
    // The idle noise is measured for as long as the warm-up took, so the two maxima are
    // comparable.
    std::printf("ui_stall_idle_max_ms: %.2f\n", idleStallMs(int(warmupSeconds * 1000)));

    std::printf("thumbs_per_s_1_worker: %.1f\n",
                thumbnailsPerSecond(dir.path() + u"/cache_rate1", photos, 1));
    std::printf("thumbs_per_s_3_workers: %.1f\n",
                thumbnailsPerSecond(dir.path() + u"/cache_rate3", photos, 3));
    return 0;
}
