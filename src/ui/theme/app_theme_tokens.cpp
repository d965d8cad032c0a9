/*
 * Holds the fixed light and dark values of the four token groups and the blends between any two
 * token sets. Each palette is a function-local static built on first call and returned by
 * reference. The colour groups blend through their own meta-properties, so every declared property
 * is covered without naming it. Shadows blend their offsets, blur and spread as well.
 * AppThemeTokens::lerp combines the four group blends, and cardShadowList builds the two-layer
 * card shadow, optionally scaled.
 */
#include "ui/theme/app_theme_tokens.h"

#include <QMetaProperty>

#include <algorithm>

namespace {

// Reads 0xAARRGGBB with alpha in the top byte: 0x80xxxxxx is about half opaque.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

// `rgb` with its opacity set to `percent`.
QColor withOpacity(quint32 rgb, double percent) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(percent / 100.0));
    return c;
}

// A straight-line blend, not clamped here: a 2, b 10 and t 0.25 give 4.
double lerpNumber(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

// The ends return the given colours unchanged, so an animation's last step yields exactly the
// target palette's colours. Between the ends, red, green, blue and alpha each blend on their own:
// transparent black to opaque black at t 0.5 gives black with alpha 0.5.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
    if (t <= 0) {
        return a;
    }
    if (t >= 1) {
        return b;
    }
    return QColor::fromRgbF(
        float(lerpNumber(a.redF(), b.redF(), t)), float(lerpNumber(a.greenF(), b.greenF(), t)),
        float(lerpNumber(a.blueF(), b.blueF(), t)), float(lerpNumber(a.alphaF(), b.alphaF(), t)));
}

// Built once, on first call, under C++'s thread-safe static initialisation; dark() has the same
// shape.
const AppSemanticColors& AppSemanticColors::light() {
    static const AppSemanticColors c{
        .warning = argb(0xFFB26A00),
        .warningSoft = withOpacity(0xFFB26A00, 12),
        .danger = argb(0xFFE7000B),
        .dangerSoft = withOpacity(0xFFE7000B, 12),
        .success = argb(0xFF16A34A),
        .successSoft = withOpacity(0xFF16A34A, 12),
        .info = argb(0xFF2563EB),
        .infoSoft = withOpacity(0xFF2563EB, 12),
        .scrim = withOpacity(0xFF000000, 35),
        .hoverOverlay = withOpacity(0xFF000000, 6),
        .pageBackground = argb(0xFFFAFAFA),
        .surface = argb(0xFFFFFFFF),
        .skeletonBase = argb(0xFFF4F4F5),
        .skeletonHighlight = argb(0xFFE4E4E7),
        .inputFill = argb(0xFFF4F4F5),
        .border = argb(0xFFE4E4E7),
        .borderStrong = argb(0xFFD4D4D8),
        .borderFocus = argb(0xFFA1A1AA),
        .accent = argb(0xFF18181B),
        .onAccent = argb(0xFFFAFAFA),
        .selectedFill = argb(0xFFF4F4F5),
        .selectedForeground = argb(0xFF18181B),
        .textPrimary = argb(0xFF18181B),
        .textSecondary = argb(0xFF71717A),
        .textTertiary = argb(0xFF71717A),
    };
    return c;
}

const AppSemanticColors& AppSemanticColors::dark() {
    static const AppSemanticColors c{
        .warning = argb(0xFFFFB74A),
        .warningSoft = withOpacity(0xFFFFB74A, 20),
        .danger = argb(0xFFFF6467),
        .dangerSoft = withOpacity(0xFFFF6467, 20),
        .success = argb(0xFF4ADE80),
        .successSoft = withOpacity(0xFF4ADE80, 20),
        .info = argb(0xFF60A5FA),
        .infoSoft = withOpacity(0xFF60A5FA, 20),
        .scrim = withOpacity(0xFF000000, 60),
        .hoverOverlay = withOpacity(0xFFFFFFFF, 8),
        .pageBackground = argb(0xFF111114),
        .surface = argb(0xFF1A1A1E),
        .skeletonBase = argb(0xFF222227),
        .skeletonHighlight = argb(0xFF29292F),
        .inputFill = argb(0xFF0D0D10),
        .border = argb(0x0FFFFFFF),
        .borderStrong = argb(0x24FFFFFF),
        .borderFocus = argb(0xFF71717A),
        .accent = argb(0xFFE4E4E7),
        .onAccent = argb(0xFF18181B),
        .selectedFill = argb(0xFF202024),
        .selectedForeground = argb(0xFFFAFAFA),
        .textPrimary = argb(0xFFFAFAFA),
        .textSecondary = argb(0xFFA1A1AA),
        .textTertiary = argb(0xFF71717A),
    };
    return c;
}

AppSemanticColors AppSemanticColors::lerp(const AppSemanticColors& a, const AppSemanticColors& b,
                                          double t) {
    AppSemanticColors r;
    const QMetaObject& mo = staticMetaObject;
    // Walks from propertyOffset, so only this type's own properties are visited; each must be a
    // QColor property the gadget can write.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        // readOnGadget returns a QVariant, and value<QColor>() turns it back into a colour before
        // blending; every property of the default-constructed result is overwritten.
        p.writeOnGadget(&r, lerpColor(p.readOnGadget(&a).value<QColor>(),
                                      p.readOnGadget(&b).value<QColor>(), t));
    }
    return r;
}

// Alpha, offsets, blur and spread scale together, with alpha clamped to 0..1. Alpha 0.06, offsetY
// 2 and blur 8 at s 1.5 give 0.09, 3 and 12; at s 20 the alpha stops at 1.
AppShadow AppShadow::scaled(double s) const {
    if (s == 1.0) {
        return *this;
    }
    AppShadow r = *this;
    r.color.setAlphaF(float(std::clamp(color.alphaF() * s, 0.0, 1.0)));
    r.offsetX = offsetX * s;
    r.offsetY = offsetY * s;
    r.blur = blur * s;
    r.spread = spread * s;
    return r;
}

// Each field blends on its own: colours through lerpColor, numbers unclamped.
AppShadow AppShadow::lerp(const AppShadow& a, const AppShadow& b, double t) {
    return AppShadow{.color = lerpColor(a.color, b.color, t),
                     .offsetX = lerpNumber(a.offsetX, b.offsetX, t),
                     .offsetY = lerpNumber(a.offsetY, b.offsetY, t),
                     .blur = lerpNumber(a.blur, b.blur, t),
                     .spread = lerpNumber(a.spread, b.spread, t)};
}

// The light shadow colours are black at low opacity; cardShadowList supplies their offsets and
// blur.
const AppSurfaceElevationTokens& AppSurfaceElevationTokens::light() {
    static const AppSurfaceElevationTokens s{
        .chromeBackground = argb(0xFFFAFAFA),
        .card = argb(0xFFFFFFFF),
        .cardPressed = argb(0xFFF4F4F5),
        .dropZoneActive = argb(0xFFF4F4F5),
        .rowHighlight = withOpacity(0xFF18181B, 10),
        .progressTrack = argb(0xFFF4F4F5),
        .outline = argb(0xFFE4E4E7),
        .outlineStrong = argb(0xFFD4D4D8),
        .resizeHandle = argb(0xFFF4F4F5),
        .resizeHandleActive = argb(0xFFA1A1AA),
        .cardShadowNear = withOpacity(0xFF000000, 6),
        .cardShadowFar = withOpacity(0xFF000000, 4),
        .cardShadowPressedNear = withOpacity(0xFF000000, 8),
        .cardShadowPressedFar = withOpacity(0xFF000000, 5),
        .sidebarEdgeShadow = withOpacity(0xFF000000, 2),
    };
    return s;
}

// The card and edge shadows are fully transparent here, so in a blend from light they fade out:
// cardShadowNear at t 0.5 has alpha 0.03.
const AppSurfaceElevationTokens& AppSurfaceElevationTokens::dark() {
    static const AppSurfaceElevationTokens s{
        .chromeBackground = argb(0xFF111114),
        .card = argb(0xFF1A1A1E),
        .cardPressed = argb(0xFF29292F),
        .dropZoneActive = argb(0xFF222227),
        .rowHighlight = withOpacity(0xFFFAFAFA, 7),
        .progressTrack = argb(0xFF0D0D10),
        .outline = argb(0x0FFFFFFF),
        .outlineStrong = argb(0x24FFFFFF),
        .resizeHandle = argb(0xFF1A1A1E),
        .resizeHandleActive = argb(0xFFA1A1AA),
        .cardShadowNear = argb(0x00000000),
        .cardShadowFar = argb(0x00000000),
        .cardShadowPressedNear = argb(0x00000000),
        .cardShadowPressedFar = argb(0x00000000),
        .sidebarEdgeShadow = argb(0x00000000),
    };
    return s;
}

// Two layers, near then far; pressed uses its own colours with smaller offsets and blur. With
// scale 1 the base list is returned as is; otherwise each layer goes through scaled().
QList<AppShadow> AppSurfaceElevationTokens::cardShadowList(bool pressed, double scale) const {
    const QList<AppShadow> shadows =
        pressed
            ? QList<AppShadow>{AppShadow{.color = cardShadowPressedNear, .offsetY = 1, .blur = 6},
                               AppShadow{.color = cardShadowPressedFar, .offsetY = 6, .blur = 16}}
            : QList<AppShadow>{AppShadow{.color = cardShadowNear, .offsetY = 2, .blur = 8},
                               AppShadow{.color = cardShadowFar, .offsetY = 10, .blur = 24}};
    if (scale == 1.0) {
        return shadows;
    }
    QList<AppShadow> result;
    for (const AppShadow& s : shadows) {
        result.append(s.scaled(scale));
    }
    return result;
}

// The same layers wrapped as QVariants of AppShadow for QML.
QVariantList AppSurfaceElevationTokens::cardShadow(bool pressed, double scale) const {
    QVariantList list;
    for (const AppShadow& s : cardShadowList(pressed, scale)) {
        list.append(QVariant::fromValue(s));
    }
    return list;
}

// Same pattern as AppSemanticColors::lerp: only this type's own QColor properties are blended.
AppSurfaceElevationTokens AppSurfaceElevationTokens::lerp(const AppSurfaceElevationTokens& a,
                                                          const AppSurfaceElevationTokens& b,
                                                          double t) {
    AppSurfaceElevationTokens r;
    const QMetaObject& mo = staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        p.writeOnGadget(&r, lerpColor(p.readOnGadget(&a).value<QColor>(),
                                      p.readOnGadget(&b).value<QColor>(), t));
    }
    return r;
}

// Light and dark differ only in alpha; offsets and blur match, so a blend between them changes
// just the colour.
const AppShadows& AppShadows::light() {
    static const AppShadows s{
        .dialogShadow = {.color = withOpacity(0xFF000000, 16), .offsetY = 8, .blur = 24},
        .toastShadow = {.color = withOpacity(0xFF000000, 12), .offsetY = 4, .blur = 12},
    };
    return s;
}

const AppShadows& AppShadows::dark() {
    static const AppShadows s{
        .dialogShadow = {.color = withOpacity(0xFF000000, 40), .offsetY = 8, .blur = 24},
        .toastShadow = {.color = withOpacity(0xFF000000, 30), .offsetY = 4, .blur = 12},
    };
    return s;
}

AppShadows AppShadows::lerp(const AppShadows& a, const AppShadows& b, double t) {
    return AppShadows{.dialogShadow = AppShadow::lerp(a.dialogShadow, b.dialogShadow, t),
                      .toastShadow = AppShadow::lerp(a.toastShadow, b.toastShadow, t)};
}

const AppColorScheme& AppColorScheme::light() {
    static const AppColorScheme s{
        .primary = argb(0xFF18181B),
        .onPrimary = argb(0xFFFAFAFA),
        .surface = argb(0xFFFAFAFA),
        .onSurface = argb(0xFF18181B),
        .onSurfaceVariant = argb(0xFF71717A),
        .error = argb(0xFFE7000B),
        .onError = argb(0xFFFFFFFF),
        .outline = argb(0xFFD4D4D8),
        .outlineVariant = argb(0xFFE4E4E7),
    };
    return s;
}

const AppColorScheme& AppColorScheme::dark() {
    static const AppColorScheme s{
        .primary = argb(0xFFE4E4E7),
        .onPrimary = argb(0xFF18181B),
        .surface = argb(0xFF111114),
        .onSurface = argb(0xFFFAFAFA),
        .onSurfaceVariant = argb(0xFFA1A1AA),
        .error = argb(0xFFFF6467),
        .onError = argb(0xFF18181B),
        .outline = argb(0x24FFFFFF),
        .outlineVariant = argb(0x0FFFFFFF),
    };
    return s;
}

// The same meta-property blend as the other colour groups.
AppColorScheme AppColorScheme::lerp(const AppColorScheme& a, const AppColorScheme& b, double t) {
    AppColorScheme r;
    const QMetaObject& mo = staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        p.writeOnGadget(&r, lerpColor(p.readOnGadget(&a).value<QColor>(),
                                      p.readOnGadget(&b).value<QColor>(), t));
    }
    return r;
}

// Copies each group's static once; later calls return the same object.
const AppThemeTokens& AppThemeTokens::light() {
    static const AppThemeTokens t{AppSemanticColors::light(), AppSurfaceElevationTokens::light(),
                                  AppShadows::light(), AppColorScheme::light()};
    return t;
}

const AppThemeTokens& AppThemeTokens::dark() {
    static const AppThemeTokens t{AppSemanticColors::dark(), AppSurfaceElevationTokens::dark(),
                                  AppShadows::dark(), AppColorScheme::dark()};
    return t;
}

// The groups blend independently with the same t, so all tokens move in step during AppTheme's
// animation.
AppThemeTokens AppThemeTokens::lerp(const AppThemeTokens& a, const AppThemeTokens& b, double t) {
    return AppThemeTokens{AppSemanticColors::lerp(a.colors, b.colors, t),
                          AppSurfaceElevationTokens::lerp(a.surfaces, b.surfaces, t),
                          AppShadows::lerp(a.shadows, b.shadows, t),
                          AppColorScheme::lerp(a.scheme, b.scheme, t)};
}
