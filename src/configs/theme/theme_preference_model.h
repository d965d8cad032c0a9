#pragma once

#include <QObject>
#include <QString>

#include <optional>

class StateBox;

// The user's choice of appearance, in this order.
enum class ThemePreference { system = 0, light = 1, dark = 2 };

// "ThemePreference.dark".
QString themePreferenceText(ThemePreference preference);
// The value named `name` exactly ("system", "light", "dark"); none for anything else.
std::optional<ThemePreference> themePreferenceFromName(const QString& name);
QString themePreferenceName(ThemePreference preference);

// The persisted holder of the theme preference: starts at `system`, restored from the state box
// entry "theme_preference" ({"preference": name}); every published preference is stored at once.
class ThemePreferenceModel : public QObject {
    Q_OBJECT
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(
        int preference READ preferenceIndex WRITE setPreferenceIndex NOTIFY preferenceChanged)
public:
    static QString storageKey() { return QStringLiteral("theme_preference"); }

    // Over `box`, which must outlive the model.
    explicit ThemePreferenceModel(StateBox& box, QObject* parent = nullptr);

    ThemePreference preference() const { return preference_; }
    // Applies the preference and stores it. False when the store could not keep it (the box is
    // read-only or its file cannot be written): the choice holds for this run only.
    bool setPreference(ThemePreference preference);

    int preferenceIndex() const { return static_cast<int>(preference_); }
    void setPreferenceIndex(int index);

    // Stops storing; later changes are ignored.
    void close();
    bool isClosed() const { return closed_; }

signals:
    void preferenceChanged();
    // A changed preference could not be stored.
    void storeFailed();

private:
    StateBox& box_;
    ThemePreference preference_ = ThemePreference::system;
    bool closed_ = false;
};
