/*
 * Tests fillTemplate, which puts the value of each matching named argument in place of its {name}
 * placeholders, and templateParameters, which lists the names a template uses.
 */
#include "i18n/text_template.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(TextTemplateTest, FillsNamedParameters) {
    // A locale that groups digits must not change how numbers are written.
    const QLocale previous;
    // German writes 1234 as "1.234", so the expected "1234" shows that numbers are not formatted
    // by the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = u"{name} has {count} of {count}; {name}"_s;
    struct Case {
        std::vector<TextArg> args;
        QString expected;
    };
    const QString braces = u"{count}"_s;
    const std::vector<Case> cases = {
        {{TextArg(u"name", u"Ann"), TextArg(u"count", qint64(1234))},
         u"Ann has 1234 of 1234; Ann"_s},
        // An inserted value is never read again, so its own braces stay.
        {{TextArg(u"name", braces), TextArg(u"count", qint64(2))},
         u"{count} has 2 of 2; {count}"_s},
        {{TextArg(u"count", qint64(-7)), TextArg(u"name", u"")}, u" has -7 of -7; "_s},
        {{TextArg(u"count", std::numeric_limits<qint64>::min()), TextArg(u"name", u"x")},
         u"x has -9223372036854775808 of -9223372036854775808; x"_s},
        // A missing parameter keeps its placeholder; unknown arguments are ignored.
        {{TextArg(u"count", qint64(0)), TextArg(u"other", u"z")}, u"{name} has 0 of 0; {name}"_s},
        {{}, text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fillTemplate(text, c.args), c.expected);
    }
    // Restores the saved default so that later tests start from it.
    QLocale::setDefault(previous);
}

TEST(TextTemplateTest, LeavesTextsWithoutPlaceholdersAlone) {
    for (const QString& text : {u""_s, u"plain"_s, u"{ spaced }"_s, u"{unclosed"_s, u"}{"_s,
                                u"{}"_s, u"{1x}"_s, u"{…}"_s, u"end {"_s}) {
        // None of these texts contains {x}, so each must come back unchanged, including the empty
        // text and the spaced, unclosed and reversed braces.
        EXPECT_EQ(fillTemplate(text, {TextArg(u"x", u"y")}), text);
    }
    EXPECT_EQ(fillTemplate(u"{a}{b}"_s, {TextArg(u"a", u"1"), TextArg(u"b", u"2")}), u"12"_s);
}

TEST(TextTemplateTest, ListsParametersOnceInOrderOfUse) {
    // "count" appears twice but is listed once, at its first use.
    EXPECT_EQ(templateParameters(u"{count} items · {size}, {count}"_s),
              QStringList({u"count"_s, u"size"_s}));
    // Spaced braces and empty braces name no parameter.
    EXPECT_TRUE(templateParameters(u"{ x } {}"_s).isEmpty());
}
