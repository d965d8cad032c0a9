/*
 * Checks small view rules: the focus reveal's halo opacity and lift over the animation's progress,
 * the transfer card spacing presets and which changed fields notify, and SvgColorMapper swapping
 * one colour whatever its case.
 */
#include "ui/focus_reveal.h"
#include "ui/icon/tinted_svg.h"
#include "ui/transfer_card_spacing.h"

#include <gtest/gtest.h>

TEST(FocusReveal, HaloAndLiftOverTheAnimation) {
    // The halo rises from 0 to full at 0.5 and falls back to 0 at 1, still above 0 at 0.9; the
    // lift is near 1.8 at 0.11 and already 0 by 0.22.
    EXPECT_DOUBLE_EQ(focusRevealHaloOpacity(0), 0);
    EXPECT_DOUBLE_EQ(focusRevealHaloOpacity(0.5), 1);
    EXPECT_DOUBLE_EQ(focusRevealHaloOpacity(1), 0);
    EXPECT_GT(focusRevealHaloOpacity(0.9), 0);
    EXPECT_DOUBLE_EQ(focusRevealLift(0.5), 0);
    EXPECT_NEAR(focusRevealLift(0.11), 1.8, 1e-9);
    EXPECT_DOUBLE_EQ(focusRevealLift(0.22), 0);
}

TEST(TransferCardSpacing, DefaultsRecordPagesAndWhatNotifies) {
    const auto defaults = TransferCardSpacingData::defaults();
    EXPECT_EQ(defaults.padding, QMarginsF(16, 16, 16, 16));
    EXPECT_EQ(defaults.shadowScale, 0.5);
    const auto pages = TransferCardSpacingData::recordPages();
    EXPECT_EQ(pages.padding, QMarginsF(16, 8, 16, 8));
    EXPECT_EQ(pages.shadowScale, 0.38);
    EXPECT_EQ(pages.pressedShadowScale, 0.2);

    auto gapsOnly = pages;
    gapsOnly.headerGap = 20;
    gapsOnly.mediaGap = 1;
    // Changing only the header and media gaps does not notify, but a title font size does.
    EXPECT_FALSE(gapsOnly.notifiesAgainst(pages));
    auto title = pages;
    title.titleFontSize = 15;
    EXPECT_TRUE(title.notifiesAgainst(pages));
    EXPECT_TRUE(defaults.notifiesAgainst(pages));
}

TEST(SvgColorMapper, ReplacesOneColourWhateverItsCase) {
    const SvgColorMapper mapper{QStringLiteral("#1A1410"), QColor(0xA1, 0xA1, 0xAA)};
    // Both '#1a1410' and '#1A1410' become the target's lower-case hex, and '#E4E4E7' is left
    // alone.
    const QByteArray svg =
        R"(<path stroke="#1a1410"/><path fill="#1A1410"/><path fill="#E4E4E7"/>)";
    EXPECT_EQ(
        mapper.apply(svg),
        QByteArray(R"(<path stroke="#a1a1aa"/><path fill="#a1a1aa"/><path fill="#E4E4E7"/>)"));
    // Equality ignores the case of the colour being replaced but not the replacing colour.
    EXPECT_EQ(mapper, (SvgColorMapper{QStringLiteral("#1a1410"), QColor(0xA1, 0xA1, 0xAA)}));
    EXPECT_FALSE(mapper == (SvgColorMapper{QStringLiteral("#1A1410"), QColor(Qt::white)}));
}
