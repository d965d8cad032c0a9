/*
 * Tests three small pieces of the thumbnail cache. The first is stablePathKey, a string key
 * derived from a source's time, size and path. The second is guessImageExt, which picks an
 * extension from a file's leading bytes. The third is HotPathMap, a capacity-bounded key-to-path
 * map that evicts the entry remembered longest ago.
 */
#include <gtest/gtest.h>

#include "media/thumbnails/hot_path_map.h"
#include "media/thumbnails/thumbnail_cache_key.h"

namespace {

// The expected strings show the output format. A negative hash keeps its minus sign, and a
// positive one is padded to 16 hex digits. The third path holds a non-ASCII character, so the hash
// runs over UTF-16 units rather than bytes.
TEST(ThumbnailCacheKey, Fnv1aOverUtf16WrittenAsSignedPaddedHex) {
    // Reference values computed independently of this code.
    EXPECT_EQ(stablePathKey(1700000000123, 4096, QStringLiteral("/tmp/a.jpg")),
              u"02577e6d9a1c15cf");
    EXPECT_EQ(stablePathKey(1700000000123, 4096, QStringLiteral("/home/u/Pictures/IMG_0001.JPG")),
              u"-3f0c658e8cf19c4b");
    EXPECT_EQ(stablePathKey(1700000000123, 4096, QString::fromUtf8("/x/\xc3\xa9.png")),
              u"-5a1649ae83c3c362");
}

// Each of the three inputs feeds the key, and the same inputs give the same key again.
TEST(ThumbnailCacheKey, ChangesWithTimeAndSize) {
    const QString path = QStringLiteral("/p/photo.jpg");
    const QString key = stablePathKey(1000, 10, path);
    EXPECT_NE(stablePathKey(1001, 10, path), key);
    EXPECT_NE(stablePathKey(1000, 11, path), key);
    EXPECT_EQ(stablePathKey(1000, 10, path), key);
}

// Only the full three-byte JPEG start gives jpg. A two-byte prefix, an empty array and anything
// unrecognised all fall back to png, while a four-byte PNG prefix is already enough.
TEST(ThumbnailCacheKey, ExtensionFromLeadingBytes) {
    EXPECT_EQ(guessImageExt(QByteArray("\x89PNG\r\n\x1a\n", 8)), u"png");
    EXPECT_EQ(guessImageExt(QByteArray("\x89PNG", 4)), u"png");
    EXPECT_EQ(guessImageExt(QByteArray("\xFF\xD8\xFF", 3)), u"jpg");
    EXPECT_EQ(guessImageExt(QByteArray("\xFF\xD8", 2)), u"png");
    EXPECT_EQ(guessImageExt(QByteArray()), u"png");
}

// With capacity 256, 300 keys drop the 44 oldest, "0" through "43", so "44" is the oldest
// survivor.
TEST(HotPathMap, KeepsTheMostRecentlyRememberedUpToItsCapacity) {
    HotPathMap map(256);
    for (int i = 0; i < 300; ++i) {
        map.remember(QString::number(i), u"p" + QString::number(i));
    }
    EXPECT_EQ(map.size(), 256);
    EXPECT_FALSE(map.find(QStringLiteral("43")).has_value());
    EXPECT_EQ(map.find(QStringLiteral("44")), u"p44");

    // Remembering again moves a key to the newest end; a lookup does not.
    map.remember(QStringLiteral("44"), QStringLiteral("again"));
    // This lookup leaves "45" as the oldest entry. Adding "new" pushes the size to 257, so "45" is
    // evicted, while "44" survived because it was remembered again.
    map.find(QStringLiteral("45"));
    map.remember(QStringLiteral("new"), QStringLiteral("n"));
    EXPECT_EQ(map.find(QStringLiteral("44")), u"again");
    EXPECT_FALSE(map.find(QStringLiteral("45")).has_value());
}

// The prefix ends in the "|" separator, so removing "desktop_1|" cannot also match "desktop_10|a".
TEST(HotPathMap, PrefixRemovalStopsAtTheSeparator) {
    HotPathMap map(32);
    map.remember(QStringLiteral("desktop_1|a"), QStringLiteral("1a"));
    map.remember(QStringLiteral("desktop_10|a"), QStringLiteral("10a"));
    map.removeWithPrefix(QStringLiteral("desktop_1|"));
    EXPECT_FALSE(map.find(QStringLiteral("desktop_1|a")).has_value());
    EXPECT_EQ(map.find(QStringLiteral("desktop_10|a")), u"10a");
}

}  // namespace
