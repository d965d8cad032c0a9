/*
 * Declares the theme's design tokens as Qt value types that QML reads by value: semantic colours,
 * surface and elevation colours, shadows, corner radii, spacings, text styles and a small
 * colour-scheme subset, all gathered in AppThemeTokens. The colour and shadow sets hold no fixed
 * values here; their light(), dark() and lerp() supply them. Radii, spacings and text styles
 * instead carry their values as default member initialisers behind CONSTANT properties, and have
 * no light, dark or blended form. The defaulted operator== on the blendable sets compares every
 * member, so a caller can tell whether a blended result differs from a previous one.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QVariantList>

// The design tokens of the light and dark themes. Each set is a plain value with a light and
// a dark instance and a linear blend used while the theme animates from one to the other.

QColor lerpColor(const QColor& a, const QColor& b, double t);

// Role-named colours (status colours with soft variants, backgrounds, borders, accent, selection
// and three text levels) that views bind to instead of fixed colour values.
struct AppSemanticColors {
    // Q_GADGET gives the struct a meta-object without making it a QObject, so the MEMBER
    // properties below can be read from QML on a copied value; QML_VALUE_TYPE registers it under
    // the lower-case name.
    Q_GADGET
    QML_VALUE_TYPE(appSemanticColors)
    Q_PROPERTY(QColor warning MEMBER warning)
    Q_PROPERTY(QColor warningSoft MEMBER warningSoft)
    Q_PROPERTY(QColor danger MEMBER danger)
    Q_PROPERTY(QColor dangerSoft MEMBER dangerSoft)
    Q_PROPERTY(QColor success MEMBER success)
    Q_PROPERTY(QColor successSoft MEMBER successSoft)
    Q_PROPERTY(QColor info MEMBER info)
    Q_PROPERTY(QColor infoSoft MEMBER infoSoft)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor hoverOverlay MEMBER hoverOverlay)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor skeletonBase MEMBER skeletonBase)
    Q_PROPERTY(QColor skeletonHighlight MEMBER skeletonHighlight)
    Q_PROPERTY(QColor inputFill MEMBER inputFill)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrong)
    Q_PROPERTY(QColor borderFocus MEMBER borderFocus)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor onAccent MEMBER onAccent)
    Q_PROPERTY(QColor selectedFill MEMBER selectedFill)
    Q_PROPERTY(QColor selectedForeground MEMBER selectedForeground)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary)
    Q_PROPERTY(QColor textTertiary MEMBER textTertiary)
public:
    // Default-constructed QColor values are invalid, so a plain AppSemanticColors has no usable
    // colour until it is copied from light(), dark() or a blend.
    QColor warning, warningSoft, danger, dangerSoft, success, successSoft, info, infoSoft;
    QColor scrim, hoverOverlay, pageBackground, surface, skeletonBase, skeletonHighlight;
    QColor inputFill, border, borderStrong, borderFocus, accent, onAccent, selectedFill;
    QColor selectedForeground, textPrimary, textSecondary, textTertiary;

    static const AppSemanticColors& light();
    static const AppSemanticColors& dark();
    // For a linear blend, t = 0.25 between channel values 40 and 200 gives 40 + 0.25 × 160 = 80.
    static AppSemanticColors lerp(const AppSemanticColors& a, const AppSemanticColors& b, double t);
    // Member-wise comparison: a difference in any one of the 25 colours makes two sets unequal.
    bool operator==(const AppSemanticColors&) const = default;
};

// One drop shadow: colour, offset and blur radius, as a view draws it.
struct AppShadow {
    // Like the other gadgets, its MEMBER properties are writable from QML on the local copy only.
    Q_GADGET
    QML_VALUE_TYPE(appShadow)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(double offsetX MEMBER offsetX)
    Q_PROPERTY(double offsetY MEMBER offsetY)
    Q_PROPERTY(double blur MEMBER blur)
    Q_PROPERTY(double spread MEMBER spread)
public:
    QColor color;
    // With every number at 0 and an invalid colour, a default AppShadow has no offset, blur or
    // spread.
    double offsetX = 0;
    double offsetY = 0;
    double blur = 0;
    double spread = 0;

    // Opacity, offset, blur and spread multiplied by `s`; a scale of exactly 1 changes nothing.
    AppShadow scaled(double s) const;
    // Blends two shadows at fraction t, in the same way the colour sets are blended.
    static AppShadow lerp(const AppShadow& a, const AppShadow& b, double t);
    bool operator==(const AppShadow&) const = default;
};

// Colours of the window chrome, cards in rest and pressed states, drop zones, row highlights,
// progress tracks, outlines, resize handles and the colours named for card and sidebar shadows.
struct AppSurfaceElevationTokens {
    Q_GADGET
    QML_VALUE_TYPE(appSurfaceElevationTokens)
    Q_PROPERTY(QColor chromeBackground MEMBER chromeBackground)
    Q_PROPERTY(QColor card MEMBER card)
    Q_PROPERTY(QColor cardPressed MEMBER cardPressed)
    Q_PROPERTY(QColor dropZoneActive MEMBER dropZoneActive)
    Q_PROPERTY(QColor rowHighlight MEMBER rowHighlight)
    Q_PROPERTY(QColor progressTrack MEMBER progressTrack)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineStrong MEMBER outlineStrong)
    Q_PROPERTY(QColor resizeHandle MEMBER resizeHandle)
    Q_PROPERTY(QColor resizeHandleActive MEMBER resizeHandleActive)
    Q_PROPERTY(QColor cardShadowNear MEMBER cardShadowNear)
    Q_PROPERTY(QColor cardShadowFar MEMBER cardShadowFar)
    Q_PROPERTY(QColor cardShadowPressedNear MEMBER cardShadowPressedNear)
    Q_PROPERTY(QColor cardShadowPressedFar MEMBER cardShadowPressedFar)
    Q_PROPERTY(QColor sidebarEdgeShadow MEMBER sidebarEdgeShadow)
public:
    QColor chromeBackground, card, cardPressed, dropZoneActive, rowHighlight, progressTrack;
    QColor outline, outlineStrong, resizeHandle, resizeHandleActive;
    // Shadow colours kept as plain colours, separate from the whole AppShadow values in
    // AppShadows.
    QColor cardShadowNear, cardShadowFar, cardShadowPressedNear, cardShadowPressedFar;
    QColor sidebarEdgeShadow;

    // The two shadows of a card, near then far, at rest or pressed, each scaled by `scale`.
    Q_INVOKABLE QVariantList cardShadow(bool pressed = false, double scale = 1.0) const;
    // C++ counterpart of cardShadow with the same arguments, returning typed AppShadow values
    // instead of the QVariantList handed to QML.
    QList<AppShadow> cardShadowList(bool pressed = false, double scale = 1.0) const;

    static const AppSurfaceElevationTokens& light();
    static const AppSurfaceElevationTokens& dark();
    static AppSurfaceElevationTokens lerp(const AppSurfaceElevationTokens& a,
                                          const AppSurfaceElevationTokens& b, double t);
    bool operator==(const AppSurfaceElevationTokens&) const = default;
};

// Whole shadows (colour and geometry) for dialogs and toasts; QML reads each as a nested appShadow
// value.
struct AppShadows {
    Q_GADGET
    QML_VALUE_TYPE(appShadows)
    Q_PROPERTY(AppShadow dialogShadow MEMBER dialogShadow)
    Q_PROPERTY(AppShadow toastShadow MEMBER toastShadow)
public:
    AppShadow dialogShadow;
    AppShadow toastShadow;

    static const AppShadows& light();
    static const AppShadows& dark();
    static AppShadows lerp(const AppShadows& a, const AppShadows& b, double t);
    bool operator==(const AppShadows&) const = default;
};

// CONSTANT properties tell QML the values never change, so bindings on them are not re-evaluated;
// every instance holds the same defaults.
struct AppRadii {
    Q_GADGET
    QML_VALUE_TYPE(appRadii)
    Q_PROPERTY(double radius0 MEMBER radius0 CONSTANT)
    Q_PROPERTY(double radius4 MEMBER radius4 CONSTANT)
    Q_PROPERTY(double radius8 MEMBER radius8 CONSTANT)
    Q_PROPERTY(double radius12 MEMBER radius12 CONSTANT)
    Q_PROPERTY(double radius16 MEMBER radius16 CONSTANT)
    Q_PROPERTY(double radius20 MEMBER radius20 CONSTANT)
    Q_PROPERTY(double radiusFull MEMBER radiusFull CONSTANT)
public:
    // Each name states its value, for example radius12 is 12, so a changed value would leave its
    // name wrong.
    double radius0 = 0, radius4 = 4, radius8 = 8, radius12 = 12, radius16 = 16, radius20 = 20;
    double radiusFull = 999;
};

// Fixed spacing steps read from QML the same way as the radii.
struct AppSpacings {
    Q_GADGET
    QML_VALUE_TYPE(appSpacings)
    Q_PROPERTY(double space0 MEMBER space0 CONSTANT)
    Q_PROPERTY(double space4 MEMBER space4 CONSTANT)
    Q_PROPERTY(double space8 MEMBER space8 CONSTANT)
    Q_PROPERTY(double space12 MEMBER space12 CONSTANT)
    Q_PROPERTY(double space16 MEMBER space16 CONSTANT)
    Q_PROPERTY(double space20 MEMBER space20 CONSTANT)
    Q_PROPERTY(double space24 MEMBER space24 CONSTANT)
    Q_PROPERTY(double space32 MEMBER space32 CONSTANT)
    Q_PROPERTY(double space48 MEMBER space48 CONSTANT)
public:
    // As with the radii, each spacing's name is its value: space24 is 24.
    double space0 = 0, space4 = 4, space8 = 8, space12 = 12, space16 = 16, space20 = 20;
    double space24 = 24, space32 = 32, space48 = 48;
};

// One text style: pixel size, line height in pixels, weight (100..900) and letter spacing.
struct AppTextStyle {
    Q_GADGET
    QML_VALUE_TYPE(appTextStyle)
    Q_PROPERTY(double pixelSize MEMBER pixelSize CONSTANT)
    Q_PROPERTY(double lineHeight MEMBER lineHeight CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)
public:
    double pixelSize = 14;
    double lineHeight = 22;
    int weight = 400;
    double letterSpacing = 0;
    bool operator==(const AppTextStyle&) const = default;
};

// The named text styles of the views, fixed for both themes.
struct AppTextStyles {
    Q_GADGET
    QML_VALUE_TYPE(appTextStyles)
    Q_PROPERTY(AppTextStyle sectionTitle MEMBER sectionTitle CONSTANT)
    Q_PROPERTY(AppTextStyle cardTitle MEMBER cardTitle CONSTANT)
    Q_PROPERTY(AppTextStyle body MEMBER body CONSTANT)
    Q_PROPERTY(AppTextStyle bodyEmphasized MEMBER bodyEmphasized CONSTANT)
    Q_PROPERTY(AppTextStyle bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(AppTextStyle caption MEMBER caption CONSTANT)
    Q_PROPERTY(AppTextStyle captionEmphasized MEMBER captionEmphasized CONSTANT)
    Q_PROPERTY(AppTextStyle overline MEMBER overline CONSTANT)
    Q_PROPERTY(AppTextStyle button MEMBER button CONSTANT)
public:
    // Brace initialisation follows AppTextStyle's member order: sectionTitle is 18 px text on 24
    // px lines, weight 600, letter spacing -0.2.
    AppTextStyle sectionTitle{18, 24, 600, -0.2};
    AppTextStyle cardTitle{16, 22, 600, -0.1};
    AppTextStyle body{14, 22, 400, 0};
    AppTextStyle bodyEmphasized{14, 22, 600, 0};
    AppTextStyle bodyLarge{15, 24, 400, 0};
    AppTextStyle caption{12, 18, 400, 0};
    AppTextStyle captionEmphasized{12, 18, 600, 0};
    AppTextStyle overline{11, 16, 600, 0.3};
    AppTextStyle button{14, 20, 600, 0};
};

// The few roles of the toolkit's colour scheme that views read directly.
struct AppColorScheme {
    // Its properties are plain colours like the other sets, blended with the theme through lerp.
    Q_GADGET
    QML_VALUE_TYPE(appColorScheme)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
public:
    // The surface and outline here belong to this scheme and are separate members from the
    // like-named ones in AppSemanticColors and AppSurfaceElevationTokens.
    QColor primary, onPrimary, surface, onSurface, onSurfaceVariant, error, onError, outline;
    QColor outlineVariant;

    static const AppColorScheme& light();
    static const AppColorScheme& dark();
    static AppColorScheme lerp(const AppColorScheme& a, const AppColorScheme& b, double t);
    bool operator==(const AppColorScheme&) const = default;
};

// Every token of one theme.
struct AppThemeTokens {
    // AppThemeTokens is not a gadget, so QML reaches its members as separate values, not the
    // struct itself.
    AppSemanticColors colors;
    AppSurfaceElevationTokens surfaces;
    AppShadows shadows;
    AppColorScheme scheme;

    static const AppThemeTokens& light();
    static const AppThemeTokens& dark();
    // Blends the four blendable sets; radii, spacings and text styles are not members and take no
    // part.
    static AppThemeTokens lerp(const AppThemeTokens& a, const AppThemeTokens& b, double t);
    // Two token sets are equal only when all four members compare equal.
    bool operator==(const AppThemeTokens&) const = default;
};
