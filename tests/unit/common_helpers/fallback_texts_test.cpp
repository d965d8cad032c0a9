/*
 * Checks the built-in English texts. lookupText gives a key's template, or the key itself when
 * unknown. fillParams replaces each named {placeholder} in one pass, so inserted text is not
 * expanded again and unmatched braces stay.
 */
#include <gtest/gtest.h>

#include "i18n/fallback_texts.h"

using namespace Qt::StringLiterals;

namespace {

TEST(FallbackTexts, KnownKeysAnswerTheirEnglishText) {
    EXPECT_EQ(fillParams(lookupText(u"ffi.initCoreFailed"), {{u"error", u"boom"_s}}),
              u"Failed to initialize core: boom"_s);
    EXPECT_EQ(fillParams(lookupText(u"ffi.responseException"), {{u"error", u"late"_s}}),
              u"Exception while waiting for a response: late"_s);
    EXPECT_EQ(lookupText(u"ffi.unknown"), u"ffi.unknown"_s);
}

TEST(FallbackTexts, FillParamsReplacesOnlyNamedPlaceholdersOnce) {
    EXPECT_EQ(fillParams(u"{a} and {b} and {a}"_s, {{u"a", u"{b}"_s}, {u"b", u"2"_s}}),
              u"{b} and 2 and {b}"_s);
    EXPECT_EQ(fillParams(u"{missing} {x"_s, {{u"x", u"1"_s}}), u"{missing} {x"_s);
}

}  // namespace
