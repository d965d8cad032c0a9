/*
 * Maps theme preferences to names and stores the chosen one as JSON in a state box. The
 * constructor restores the stored name, setPreference writes and signals each change, and close
 * turns later changes into no-ops. Names are matched through kPreferences, whose order also sets
 * the index exposed to QML.
 */
#include "configs/theme/theme_preference_model.h"

#include <QJsonObject>

#include <array>

#include "common/storage/state_box.h"

namespace {

// The order matches the enum values, so a position here equals preferenceIndex.
constexpr std::array kPreferences = {ThemePreference::system, ThemePreference::light,
                                     ThemePreference::dark};

}  // namespace

QString themePreferenceName(ThemePreference preference) {
    switch (preference) {
        case ThemePreference::light:
            return QStringLiteral("light");
        case ThemePreference::dark:
            return QStringLiteral("dark");
        case ThemePreference::system:
            break;
    }
    // system, and any value outside the enum, fall through to "system".
    return QStringLiteral("system");
}

QString themePreferenceText(ThemePreference preference) {
    return QStringLiteral("ThemePreference.") + themePreferenceName(preference);
}

std::optional<ThemePreference> themePreferenceFromName(const QString& name) {
    for (ThemePreference preference : kPreferences) {
        if (themePreferenceName(preference) == name) {
            return preference;
        }
    }
    return std::nullopt;
}

ThemePreferenceModel::ThemePreferenceModel(StateBox& box, QObject* parent)
    : QObject(parent), box_(box) {
    const auto stored = box_.read(storageKey());
    if (!stored) {
        return;
    }
    const QJsonValue name = stored->value(QStringLiteral("preference"));
    if (name.isString()) {
        // An unknown name falls back to system; a value that is not a string keeps the default.
        preference_ = themePreferenceFromName(name.toString()).value_or(ThemePreference::system);
    }
}

bool ThemePreferenceModel::setPreference(ThemePreference preference) {
    // A closed model or an unchanged value reports success without writing.
    if (closed_ || preference == preference_) {
        return true;
    }
    preference_ = preference;
    const bool stored = box_.write(
        storageKey(), QJsonObject{{QStringLiteral("preference"), themePreferenceName(preference)}});
    // Emitted even when storing fails, because the in-memory choice has already changed.
    emit preferenceChanged();
    if (!stored) {
        emit storeFailed();
    }
    return stored;
}

void ThemePreferenceModel::setPreferenceIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kPreferences.size())) {
        return;
    }
    setPreference(kPreferences[static_cast<size_t>(index)]);
}

void ThemePreferenceModel::close() {
    closed_ = true;
}
