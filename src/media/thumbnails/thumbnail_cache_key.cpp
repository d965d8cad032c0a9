/*
 * Derives names from data alone: stablePathKey hashes a path with its modification time, size and
 * key version into a hex cache key, and guessImageExt picks an image extension from the leading
 * bytes.
 */
#include "media/thumbnails/thumbnail_cache_key.h"

namespace {
constexpr int kKeyVersion = 2;
}

QString stablePathKey(int64_t modifiedMs, int64_t size, const QString& path) {
    const QString text = path + u'|' + QString::number(modifiedMs) + u'|' + QString::number(size) +
                         u"|v" + QString::number(kKeyVersion);
    // Each UTF-16 code unit is XORed in and then multiplied, so equal text always gives an equal
    // 64-bit hash.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ULL;
    }
    const auto value = static_cast<int64_t>(hash);
    QString digits;
    if (value < 0) {
        // Magnitude of the most negative value does not fit in int64.
        digits = u'-' + QString::number(uint64_t(0) - hash, 16);
    } else {
        digits = QString::number(value, 16);
    }
    // Pads on the left without cutting: "1a" becomes fourteen zeros followed by "1a".
    return digits.rightJustified(16, u'0');
}

QString guessImageExt(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() >= 8 && data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E &&
        data[3] == 0x47) {
        return QStringLiteral("png");
    }
    if (bytes.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return QStringLiteral("jpg");
    }
    // Bytes that match neither signature, an empty array included, are named png.
    return QStringLiteral("png");
}
