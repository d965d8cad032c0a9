#include "record_list_focus.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordListFocusTest, TakenUpOnceWhenListedThenHighlighted) {
    RecordListFocus focus;
    EXPECT_FALSE(focus.schedule(true)) << "no target";

    focus.setTarget(21);
    EXPECT_FALSE(focus.schedule(false)) << "not listed yet: waits for a later page";
    EXPECT_TRUE(focus.schedule(true));
    EXPECT_FALSE(focus.schedule(true)) << "already scheduled";
    EXPECT_EQ(focus.take(), 21);
    EXPECT_TRUE(focus.handled());
    EXPECT_FALSE(focus.schedule(true)) << "handled: later pages do not scroll again";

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
    EXPECT_EQ(focus.take(false), -1) << "the list went before the frame";
    EXPECT_FALSE(focus.handled());

    focus.setTarget(-1);
    EXPECT_TRUE(focus.handled());
    EXPECT_FALSE(focus.schedule(true));
}

}  // namespace
