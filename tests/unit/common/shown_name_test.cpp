/*
 * Checks shownName, which turns a name received from another device into one line that is safe to
 * display. Each line-break, separator or tab character becomes one space, and the bidirectional
 * embeddings, overrides, isolates and marks listed are dropped. Right-to-left letters, emoji and
 * the empty string pass through unchanged.
 */
#include "common/text/shown_name.h"

#include <gtest/gtest.h>

// What a name from another device looks like once it may reach the screen.
TEST(ShownNameTest, OneLineInItsOwnOrder) {
    struct Case {
        const char* name;
        QString given;
        QString shown;
    };
    // "\r\n" gives two spaces because each of its characters is replaced on its own. In the
    // override case the text after the control keeps its stored order.
    const Case cases[] = {
        {"plain", QStringLiteral("Pixel 8"), QStringLiteral("Pixel 8")},
        {"line breaks, one space each", QStringLiteral("a\nb\r\nc") + QChar(0x2028) + u'd',
         QStringLiteral("a b  c d")},
        {"paragraph, next line and tab",
         QStringLiteral("a") + QChar(0x2029) + QChar(0x0085) + QStringLiteral("b\tc"),
         QStringLiteral("a  b c")},
        {"override forging an extension",
         QStringLiteral("Pixel\nphoto") + QChar(0x202E) + QStringLiteral("gpj.exe"),
         QStringLiteral("Pixel photogpj.exe")},
        {"embeddings, isolates and marks",
         QChar(0x202A) + QStringLiteral("a") + QChar(0x202B) + QChar(0x202C) + QChar(0x202D) +
             QChar(0x2066) + QStringLiteral("b") + QChar(0x2067) + QChar(0x2068) + QChar(0x2069) +
             QChar(0x200E) + QChar(0x200F) + QChar(0x061C) + QStringLiteral("c"),
         QStringLiteral("abc")},
        {"right-to-left letters stay", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD")},
        {"emoji stays", QString::fromUtf8("\xF0\x9F\x98\x80 phone"),
         QString::fromUtf8("\xF0\x9F\x98\x80 phone")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownName(c.given), c.shown);
    }
}
