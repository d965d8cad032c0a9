/*
 * Checks that ThemePreferenceModel reads its starting value from a StateBox entry under its
 * storage key, stores each published change there, and ignores values that are not exact names. It
 * also checks that the model stops after close. Two static assertions show that it can only be
 * built from a StateBox reference.
 */
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "common/storage/state_box.h"
#include "configs/theme/theme_preference_model.h"

namespace {

// Writes through one box and returns a freshly opened one, so the model sees only what reached the
// file; the write's result is not checked.
std::shared_ptr<StateBox> boxWithEntry(const QTemporaryDir& dir, const QJsonValue& preference) {
    auto box = StateBox::open(dir.path());
    box->write(ThemePreferenceModel::storageKey(),
               QJsonObject{{QStringLiteral("preference"), preference}});
    return StateBox::open(dir.path());
}

// Only the exact lowercase names restore; a different case, a number or null all fall back to
// system.
TEST(ThemePreferenceTest, RestoresOnlyAnExactValueName) {
    const std::vector<std::pair<QJsonValue, ThemePreference>> cases = {
        {QStringLiteral("dark"), ThemePreference::dark},
        {QStringLiteral("light"), ThemePreference::light},
        {QStringLiteral("system"), ThemePreference::system},
        {QStringLiteral("Dark"), ThemePreference::system},
        {2, ThemePreference::system},
        {QJsonValue::Null, ThemePreference::system},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // stored is the JSON put under "preference"; expected is what the model must start with.
        const auto& [stored, expected] = cases[i];
        QTemporaryDir dir;
        const auto box = boxWithEntry(dir, stored);
        ThemePreferenceModel model(*box);
        EXPECT_EQ(model.preference(), expected);
    }
}

TEST(ThemePreferenceTest, StartsAtSystemWithoutAnEntry) {
    QTemporaryDir dir;
    const auto box = StateBox::open(dir.path());
    ThemePreferenceModel model(*box);
    EXPECT_EQ(model.preference(), ThemePreference::system);
    // The text form is the enum's type name and value joined by a dot.
    EXPECT_EQ(themePreferenceText(model.preference()), QStringLiteral("ThemePreference.system"));
}

TEST(ThemePreferenceTest, PublishedPreferenceIsStoredAndRestoredNextStart) {
    QTemporaryDir dir;
    {
        const auto box = StateBox::open(dir.path());
        ThemePreferenceModel model(*box);
        QSignalSpy changed(&model, &ThemePreferenceModel::preferenceChanged);
        // Index 2 already selects dark, so the setPreference(dark) after it changes nothing and
        // the count stays at one signal.
        model.setPreferenceIndex(2);
        model.setPreference(ThemePreference::dark);
        EXPECT_EQ(changed.count(), 1);
        // Index 7 is out of range and leaves the preference at dark.
        model.setPreferenceIndex(7);
        EXPECT_EQ(model.preference(), ThemePreference::dark);
    }
    // The inner scope has ended, so the first model and box are gone before the file is read
    // again.
    auto box = StateBox::open(dir.path());
    EXPECT_EQ(box->read(ThemePreferenceModel::storageKey()),
              (QJsonObject{{QStringLiteral("preference"), QStringLiteral("dark")}}));
    ThemePreferenceModel restored(*box);
    // The stored "dark" maps back to index 2, the same index that set it.
    EXPECT_EQ(restored.preferenceIndex(), 2);
}

TEST(ThemePreferenceTest, StopsWhenClosed) {
    QTemporaryDir dir;
    const auto box = boxWithEntry(dir, QStringLiteral("light"));
    ThemePreferenceModel model(*box);
    EXPECT_EQ(model.preference(), ThemePreference::light);
    // After close, setPreference is ignored; the value stays at what was restored.
    model.close();
    model.setPreference(ThemePreference::dark);
    EXPECT_EQ(model.preference(), ThemePreference::light);
}

// A model without its state box does not compile.
static_assert(!std::is_constructible_v<ThemePreferenceModel, std::nullptr_t>);
// Built from neither null nor a shared pointer, the model can only take a StateBox reference, as
// *box is passed above.
static_assert(!std::is_constructible_v<ThemePreferenceModel, std::shared_ptr<StateBox>>);

}  // namespace
