#pragma once

#include "configs/theme/theme_preference_model.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/theme/system_color_scheme.h"
#include "ui/theme/system_motion_preference.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QQmlEngine;
class QJSEngine;

// Dark when forced dark, or when following a system that prefers dark.
bool resolveDarkTheme(ThemePreference choice, bool systemPrefersDark);

// The current theme as views read it: Theme.colors.textPrimary, Theme.spacings.space16, ...
// `preference` follows the persisted preference (0 system, 1 light, 2 dark); a change of the
// resolved brightness blends every colour token over 200 ms. `reduceMotion` follows the system's
// setting: decorative animations stand still while it holds.
class AppTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(int preference READ preference WRITE setPreference NOTIFY preferenceChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(bool systemPrefersDark READ systemPrefersDark NOTIFY systemPrefersDarkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(AppSemanticColors colors READ colors NOTIFY tokensChanged)
    Q_PROPERTY(AppSurfaceElevationTokens surfaces READ surfaces NOTIFY tokensChanged)
    Q_PROPERTY(AppShadows shadows READ shadows NOTIFY tokensChanged)
    Q_PROPERTY(AppColorScheme scheme READ scheme NOTIFY tokensChanged)
    Q_PROPERTY(AppRadii radii READ radii CONSTANT)
    Q_PROPERTY(AppSpacings spacings READ spacings CONSTANT)
    Q_PROPERTY(AppTextStyles textStyles READ textStyles CONSTANT)
public:
    // The system's own settings where none are given.
    explicit AppTheme(SystemColorScheme* system = nullptr, SystemMotionPreference* motion = nullptr,
                      QObject* parent = nullptr);
    static AppTheme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    int preference() const { return int(choice_); }
    void setPreference(int preference);
    bool isDark() const { return dark_; }
    bool systemPrefersDark() const;
    bool reduceMotion() const { return motion_ && motion_->reduceMotion(); }

    const AppSemanticColors& colors() const { return current_.colors; }
    const AppSurfaceElevationTokens& surfaces() const { return current_.surfaces; }
    const AppShadows& shadows() const { return current_.shadows; }
    const AppColorScheme& scheme() const { return current_.scheme; }
    AppRadii radii() const { return {}; }
    AppSpacings spacings() const { return {}; }
    AppTextStyles textStyles() const { return {}; }
    const AppThemeTokens& tokens() const { return current_; }

    // 200 ms in the program; 0 switches at once. The first preference the view hands over
    // applies at once, so a stored dark theme is dark from the first frame on.
    void setAnimationDuration(int ms) { animationMs_ = ms; }

signals:
    void preferenceChanged();
    void darkChanged();
    void systemPrefersDarkChanged();
    void reduceMotionChanged();
    void tokensChanged();

private:
    void resolve(bool animate = true);
    void setTokens(const AppThemeTokens& tokens);

    QPointer<SystemColorScheme> system_;
    QPointer<SystemMotionPreference> motion_;
    ThemePreference choice_ = ThemePreference::system;
    bool dark_ = false;
    int animationMs_ = 200;
    bool preferenceReceived_ = false;
    AppThemeTokens current_;
    AppThemeTokens from_;
    QVariantAnimation animation_;
};
