/*
 * Checks theme choice and the theme object. resolveDarkTheme decides dark from the user's choice
 * and the system appearance. AppTheme follows a FixedColorScheme and a FixedMotionPreference and
 * exposes the matching tokens. The token helpers scale card shadows and blend light into dark. A
 * preference change after the first blends over time, so a test that compares tokens right after a
 * change first sets the animation duration to zero.
 */
#include "ui/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(ThemeResolution, ChoiceAndSystemAppearance) {
    struct Case {
        ThemePreference choice;
        bool systemDark;
        bool dark;
    };
    // Only the system choice consults systemDark; the third and fourth rows show light and dark
    // ignoring it.
    const Case cases[] = {
        {ThemePreference::system, false, false},
        {ThemePreference::system, true, true},
        {ThemePreference::light, true, false},
        {ThemePreference::dark, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveDarkTheme(c.choice, c.systemDark), c.dark);
    }
}

TEST(AppTheme, FollowsPreferenceAndSystemWithTheMatchingTokens) {
    FixedColorScheme system(false);
    AppTheme theme(&system);
    // With a zero duration each preference change lands at once, so tokens() equals the target
    // right after setPreference.
    theme.setAnimationDuration(0);
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.tokens(), AppThemeTokens::light());

    theme.setPreference(int(ThemePreference::dark));
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.tokens(), AppThemeTokens::dark());

    // Following the system again: light until the desktop asks for dark.
    theme.setPreference(int(ThemePreference::system));
    EXPECT_FALSE(theme.isDark());
    // The spy is made only now, so its single count comes from the system turning dark.
    QSignalSpy tokens(&theme, &AppTheme::tokensChanged);
    system.setPrefersDark(true);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(tokens.count(), 1);

    // A forced light theme ignores the system.
    theme.setPreference(int(ThemePreference::light));
    // Both flips are ignored while light is forced, so the tokens stay light.
    system.setPrefersDark(false);
    system.setPrefersDark(true);
    EXPECT_EQ(theme.tokens(), AppThemeTokens::light());
    // An unknown number counts as following the system.
    theme.setPreference(7);
    EXPECT_EQ(theme.preference(), int(ThemePreference::system));
    EXPECT_TRUE(theme.isDark());
}

TEST(ThemeTokens, ScaledCardShadowScalesOffsetBlurAndOpacity) {
    const auto& s = AppSurfaceElevationTokens::light();
    const QList<AppShadow> rest = s.cardShadowList(false);
    // The second argument scales each shadow: at 0.5 offset and blur halve and alpha halves within
    // 0.005, and at 1.0 the list equals the unscaled one.
    const QList<AppShadow> half = s.cardShadowList(false, 0.5);
    ASSERT_EQ(half.size(), rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(half[i].offsetY, rest[i].offsetY / 2);
        EXPECT_EQ(half[i].blur, rest[i].blur / 2);
        EXPECT_NEAR(half[i].color.alphaF(), rest[i].color.alphaF() / 2, 0.005);
    }
    EXPECT_EQ(s.cardShadowList(false, 1.0), rest);
}

TEST(ThemeTokens, BlendRunsFromOneThemeToTheOther) {
    const AppThemeTokens& light = AppThemeTokens::light();
    const AppThemeTokens& dark = AppThemeTokens::dark();
    // lerp returns the endpoints exactly at 0 and 1; at 0.5 a background channel and a shadow
    // alpha lie half way within 0.01.
    EXPECT_EQ(AppThemeTokens::lerp(light, dark, 0), light);
    EXPECT_EQ(AppThemeTokens::lerp(light, dark, 1), dark);
    const AppThemeTokens mid = AppThemeTokens::lerp(light, dark, 0.5);
    const auto halfWay = [](qreal a, qreal b) { return (a + b) / 2; };
    EXPECT_NEAR(mid.colors.pageBackground.redF(),
                halfWay(light.colors.pageBackground.redF(), dark.colors.pageBackground.redF()),
                0.01);
    EXPECT_NEAR(mid.shadows.dialogShadow.color.alphaF(),
                halfWay(light.shadows.dialogShadow.color.alphaF(),
                        dark.shadows.dialogShadow.color.alphaF()),
                0.01);
}

TEST(AppTheme, FirstPreferenceAppliesAtOnceLaterChangesBlend) {
    FixedColorScheme system(false);
    AppTheme theme(&system);
    // No animation duration is set here, yet the first preference still applies at once.
    theme.setPreference(int(ThemePreference::dark));
    EXPECT_EQ(theme.tokens(), AppThemeTokens::dark());

    // Back to light: the blend starts and has not reached light yet.
    theme.setPreference(int(ThemePreference::light));
    EXPECT_FALSE(theme.isDark());
    // The blend has begun: isDark already reports light while the tokens still sit between the two
    // themes.
    EXPECT_NE(theme.tokens(), AppThemeTokens::light());
}

TEST(MotionPreference, EitherDesktopSettingReducesMotion) {
    struct Case {
        std::optional<uint> reducedMotion;
        std::optional<bool> enableAnimations;
        bool reduced;
    };
    // Either setting alone can reduce motion, as reducedMotion 1 or enableAnimations false;
    // reducedMotion 0 and 2 do not reduce, and a true enableAnimations does not undo a
    // reducedMotion of 1.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {0u, std::nullopt, false},
        {1u, std::nullopt, true},
        {std::nullopt, true, false},
        {std::nullopt, false, true},
        {0u, false, true},
        {1u, true, true},
        {2u, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(motionReducedBy(c.reducedMotion, c.enableAnimations), c.reduced);
    }
}

TEST(AppTheme, FollowsTheSystemsReduceMotionSetting) {
    FixedColorScheme system(false);
    FixedMotionPreference motion(false);
    AppTheme theme(&system, &motion);
    EXPECT_FALSE(theme.reduceMotion());
    // The spy is made after construction, so its one count is the motion change alone.
    QSignalSpy changed(&theme, &AppTheme::reduceMotionChanged);
    motion.setReduceMotion(true);
    EXPECT_TRUE(theme.reduceMotion());
    EXPECT_EQ(changed.count(), 1);
}
