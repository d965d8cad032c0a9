/*
 * Unit tests of RecordListFocus, the state that decides when a record list moves to a target
 * transfer and which row is highlighted. A target, given as an id or as text, is scheduled once
 * the list holds it, taken once, and then marked handled so later pages leave it alone. Setting a
 * new target starts that cycle over and drops the highlight. Text ids must parse exactly within
 * qint64; anything else counts as no id (-1) and shows as empty text.
 */
#include "record_list_focus.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

TEST(RecordListFocusTest, TakenUpOnceWhenListedThenHighlighted) {
    RecordListFocus focus;
    EXPECT_FALSE(focus.schedule(true)) << "no target";

    focus.setTarget(21);
    // The argument says whether the target is in the list yet; false leaves it waiting, so a later
    // call with true can still schedule it.
    EXPECT_FALSE(focus.schedule(false)) << "not listed yet: waits for a later page";
    EXPECT_TRUE(focus.schedule(true));
    EXPECT_FALSE(focus.schedule(true)) << "already scheduled";
    EXPECT_EQ(focus.take(), 21);
    EXPECT_TRUE(focus.handled());
    EXPECT_FALSE(focus.schedule(true)) << "handled: later pages do not scroll again";

    // The highlight is kept apart from the scroll state, so it can be set after the target was
    // taken and cleared on its own.
    focus.highlight(21);
    EXPECT_EQ(focus.highlightedId(), 21);
    focus.clearHighlight();
    EXPECT_EQ(focus.highlightedId(), -1);
}

TEST(RecordListFocusTest, ANewTargetStartsOverAndClearsTheHighlight) {
    RecordListFocus focus;
    focus.setTarget(1);
    ASSERT_TRUE(focus.schedule(true));
    focus.take();
    focus.highlight(1);
    focus.setTarget(2);
    EXPECT_EQ(focus.highlightedId(), -1);
    EXPECT_FALSE(focus.handled());
    EXPECT_TRUE(focus.schedule(true));
    // take(false) gives -1 and leaves the target unhandled, so a later schedule can take it up
    // again.
    EXPECT_EQ(focus.take(false), -1) << "the list went before the frame";
    EXPECT_FALSE(focus.handled());

    // -1 clears the target, which counts as handled, so nothing is scheduled.
    focus.setTarget(-1);
    EXPECT_TRUE(focus.handled());
    EXPECT_FALSE(focus.schedule(true));
}

// Views give and get the ids as text: ids above 2^53 stay exact, malformed text is no id.
TEST(RecordListFocusTest, ViewsUseTheIdsAsExactText) {
    struct Case {
        QString text;
        qint64 id;
        QString shown;
    };
    // 2^53+1 and the qint64 maximum come back exactly. A negative value, scientific notation, one
    // past the qint64 maximum and empty text all give -1 and empty text back.
    const std::vector<Case> cases = {
        {u"9007199254740993"_s, 9007199254740993LL, u"9007199254740993"_s},
        {u"9223372036854775807"_s, 9223372036854775807LL, u"9223372036854775807"_s},
        {u"-9007199254740993"_s, -1, u""_s},
        {u"9.007199254740993e15"_s, -1, u""_s},
        {u"9223372036854775808"_s, -1, u""_s},
        {u""_s, -1, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        RecordListFocus focus;
        focus.setTargetText(c.text);
        EXPECT_EQ(focus.target(), c.id);
        EXPECT_EQ(focus.targetText(), c.shown);
        EXPECT_EQ(focus.schedule(true), c.id >= 0);
        EXPECT_EQ(focus.takeId(), c.shown);
        focus.highlightId(c.text);
        EXPECT_EQ(focus.highlightedId(), c.id);
        EXPECT_EQ(focus.highlightedIdText(), c.shown);
    }
}

}  // namespace
