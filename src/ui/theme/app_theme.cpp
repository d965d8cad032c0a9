/*
 * Resolves light or dark from the chosen preference and the system's scheme, and keeps the token
 * set that views read. Preference changes and system changes both go through resolve(), which
 * updates dark_. It then either sets the target tokens at once or runs a 0-to-1 animation. Each
 * step of that animation writes a blend from from_ toward the target through setTokens, which
 * signals only real changes.
 */
#include "ui/theme/app_theme.h"

#include <QQmlEngine>

bool resolveDarkTheme(ThemePreference choice, bool systemPrefersDark) {
    switch (choice) {
        case ThemePreference::light:
            return false;
        case ThemePreference::dark:
            return true;
        case ThemePreference::system:
            break;
    }
    return systemPrefersDark;
}

// Objects that are not given are replaced by the system's own. The QPointer members read as absent
// (not dark, no reduced motion) once their object is destroyed.
AppTheme::AppTheme(SystemColorScheme* system, SystemMotionPreference* motion, QObject* parent)
    : QObject(parent),
      system_(system ? system : new PortalColorScheme(this)),
      motion_(motion ? motion : makeSystemMotionPreference(this)) {
    connect(motion_, &SystemMotionPreference::reduceMotionChanged, this,
            &AppTheme::reduceMotionChanged);
    connect(system_, &SystemColorScheme::prefersDarkChanged, this, [this] {
        emit systemPrefersDarkChanged();
        resolve();
    });
    dark_ = resolveDarkTheme(choice_, systemPrefersDark());
    current_ = dark_ ? AppThemeTokens::dark() : AppThemeTokens::light();

    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(QEasingCurve::Linear);
    // The target is read from dark_ at every step; resolve stops and restarts the animation on
    // each switch.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const AppThemeTokens& target = dark_ ? AppThemeTokens::dark() : AppThemeTokens::light();
        setTokens(AppThemeTokens::lerp(from_, target, value.toDouble()));
    });
}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*) {
    return new AppTheme();
}

bool AppTheme::systemPrefersDark() const {
    return system_ && system_->prefersDark();
}

void AppTheme::setPreference(int preference) {
    // Any other number, for example 5, means system.
    const ThemePreference choice =
        preference == int(ThemePreference::light)  ? ThemePreference::light
        : preference == int(ThemePreference::dark) ? ThemePreference::dark
                                                   : ThemePreference::system;
    // This is taken before the equality test, so a first call equal to the current choice still
    // counts and the next change animates.
    const bool first = !preferenceReceived_;
    preferenceReceived_ = true;
    if (choice == choice_) {
        return;
    }
    choice_ = choice;
    emit preferenceChanged();
    resolve(!first);
}

void AppTheme::resolve(bool animate) {
    const bool dark = resolveDarkTheme(choice_, systemPrefersDark());
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    emit darkChanged();
    const AppThemeTokens& target = dark_ ? AppThemeTokens::dark() : AppThemeTokens::light();
    animation_.stop();
    // Also taken for the first preference, which resolve receives with animate false.
    if (!animate || animationMs_ <= 0) {
        setTokens(target);
        return;
    }
    // A switch during a blend starts from what is on screen now.
    from_ = current_;
    animation_.setDuration(animationMs_);
    animation_.start();
}

void AppTheme::setTokens(const AppThemeTokens& tokens) {
    if (tokens == current_) {
        return;
    }
    current_ = tokens;
    emit tokensChanged();
}
