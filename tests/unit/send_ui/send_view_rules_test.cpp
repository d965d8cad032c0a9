/*
 * Table-driven checks of the pure helpers behind the send page views: splitting a file name,
 * picking the first non-blank line, laying out the media grid, sizing nearby device rows, keeping
 * local paths from dropped URLs, flattening peer text and building local file URLs. Each case
 * prints its input on failure, so a failing row can be found in its table.
 */
#include "send/send_view_rules.h"

#include <gtest/gtest.h>

using namespace send_view_rules;

// An extension exists only when the last dot has characters on both sides and the entry is not a
// directory. So .profile, notes. and the directory photos.2024 all keep the whole name as their
// stem.
TEST(SendViewRules, SplitsTheExtensionOnlyAtAnInnerLastDot) {
    struct Case {
        QString name;
        bool isDirectory;
        QString stem;
        QString extension;
    };
    const Case cases[] = {
        {QStringLiteral("report.pdf"), false, QStringLiteral("report"), QStringLiteral(".pdf")},
        {QStringLiteral("report.final.pdf"), false, QStringLiteral("report.final"),
         QStringLiteral(".pdf")},
        {QStringLiteral(".profile"), false, QStringLiteral(".profile"), {}},
        {QStringLiteral("notes."), false, QStringLiteral("notes."), {}},
        {QStringLiteral("Makefile"), false, QStringLiteral("Makefile"), {}},
        {QStringLiteral("a.b"), false, QStringLiteral("a"), QStringLiteral(".b")},
        {QStringLiteral("photos.2024"), true, QStringLiteral("photos.2024"), {}},
        {QString(), false, QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitFileName(c.name, c.isDirectory), (SplitName{c.stem, c.extension}))
            << c.name.toStdString();
    }
}

// A line ends at \n, at \r\n, or at a lone \r. A blank line holds only whitespace, and the chosen
// line is trimmed, so "  second  " gives "second". Input that is all blank, or empty, gives an
// empty string.
TEST(SendViewRules, FirstNonBlankLineSplitsAtEveryLineBreak) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("hello"), QStringLiteral("hello")},
        {QStringLiteral("\n  \r\n\t\n  second  \nthird"), QStringLiteral("second")},
        {QStringLiteral("\r\r x \ry"), QStringLiteral("x")},
        {QStringLiteral(" \n \r\n "), QString()},
        {QString(), QString()},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(firstNonBlankLine(text), line) << text.toStdString();
    }
}

// The expected numbers fit: tiles shown, the count left for the last collapsed tile, and rows at
// the 4 columns passed in. Twelve items collapsed to 8 give {8, 4, 2}. With a known total of 10,
// the 4 shown leave 6. Expanded, nothing is left over.
TEST(SendViewRules, MediaGridShowsTheRestOnItsLastCollapsedTile) {
    struct Case {
        int count;
        bool expanded;
        int maxCollapsed;
        std::optional<int> total;
        MediaGridLayout layout;
    };
    const Case cases[] = {
        {0, false, 8, std::nullopt, {0, 0, 0}},
        {8, false, 8, std::nullopt, {8, 0, 2}},
        {9, false, 8, std::nullopt, {8, 1, 2}},
        {9, true, 8, std::nullopt, {9, 0, 3}},
        {12, false, 8, std::nullopt, {8, 4, 2}},
        {4, false, 4, 10, {4, 6, 1}},
        {4, true, 4, 10, {4, 0, 1}},
        {3, false, 8, std::nullopt, {3, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mediaGridLayout(c.count, c.expanded, c.maxCollapsed, 4, c.total), c.layout)
            << c.count << (c.expanded ? " expanded" : " collapsed");
    }
}

// At 860 a row is 424 wide, while at 412 and 350 it stays at the 200 minimum.
TEST(SendViewRules, DeviceRowsStandTwoToALineWhenBothGet200) {
    EXPECT_DOUBLE_EQ(nearbyRowWidth(860), 424);
    EXPECT_DOUBLE_EQ(nearbyRowWidth(350), 200);
    EXPECT_DOUBLE_EQ(nearbyRowWidth(412), 200);
}

// Only local file URLs survive, percent-decoded so %20 becomes a space, in their input order. Web,
// empty and mailto URLs are dropped.
TEST(SendViewRules, DroppedItemsGiveTheirLocalPathsOnly) {
    const QList<QUrl> urls = {QUrl(QStringLiteral("file:///home/u/a%20b.txt")),
                              QUrl(QStringLiteral("https://example.org/x")), QUrl(),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/dir"))};
    EXPECT_EQ(dropPaths(urls),
              (QStringList{QStringLiteral("/home/u/a b.txt"), QStringLiteral("/tmp/dir")}));
    EXPECT_TRUE(dropPaths({QUrl(QStringLiteral("mailto:x@y"))}).isEmpty());
}

TEST(SendViewRules, PeerTextOnOneLine) {
    // Each line break character, including U+2028, becomes one space, so the two characters of
    // \r\n leave two spaces between b and c.
    EXPECT_EQ(singleLine(QStringLiteral("a\nb\r\nc") + QChar(0x2028) + u'd'),
              QStringLiteral("a b  c d"));
}

namespace {

// "#", "?" and "%" in a thumbnail's path belong to the file's name, not to the URL's syntax.
TEST(TransferEntryViews, LocalFileUrlsKeepEveryCharacterOfThePath) {
    for (const QString& path :
         {u"/t/a#1.png"_qs, u"/t/what?.png"_qs, u"/t/100%25 done.png"_qs, u"/t/plain.png"_qs}) {
        const QUrl url = transfer_entry_views::localFileUrl(path);
        EXPECT_TRUE(url.isLocalFile()) << path.toStdString();
        EXPECT_EQ(url.toLocalFile(), path);
    }
    // An empty path gives an empty URL.
    EXPECT_TRUE(transfer_entry_views::localFileUrl(QString()).isEmpty());
}

}  // namespace
