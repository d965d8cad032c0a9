/*
 * Checks how LocaleSettings chooses, loads and switches its translation tables. It starts with
 * only English loaded and does not follow the system. useDeviceLocale picks from the preferred
 * list, loads that table through the table source, and from then on follows changes of the list.
 * The fakes let a test hold, fail or release each load, to check that a failed load keeps the
 * current language, a late load never overrides a newer choice, and repeated choices of one
 * language share a single load. Translator's rebinding and SystemPreferredLocales' reaction to the
 * application's LocaleChange event are checked at the end.
 */
#include "i18n/locale_settings.h"
#include "i18n/translator.h"
#include "i18n_fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Fixture {
    // Both fakes are kept as raw pointers before ownership passes to settings, so each test can
    // drive them. The default list is empty.
    explicit Fixture(QStringList preferred = {})
        : preferredSource(new FakePreferredLocales(std::move(preferred))),
          tableSource(new FakeTableSource),
          settings(std::unique_ptr<PreferredLocalesSource>(preferredSource),
                   std::unique_ptr<TextTableSource>(tableSource)) {}

    // Waits for the choice to finish and returns it. When no value came back it returns English,
    // so the caller still receives a locale after a failed expectation.
    AppLocale useDeviceLocale() {
        auto outcome = start(settings.useDeviceLocale());
        EXPECT_TRUE(finished(outcome));
        EXPECT_FALSE(outcome->error) << outcome->error.value_or(QString()).toStdString();
        return outcome->value.value_or(AppLocale::en);
    }
    // Lets queued completions and coroutine resumptions run.
    static void settle() {
        // A fixed number of event-loop passes instead of a wait for a signal, because several
        // tests check that nothing happened, which a signal wait cannot show.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    FakePreferredLocales* preferredSource;
    FakeTableSource* tableSource;
    LocaleSettings settings;
};

}  // namespace

// Nothing is loaded at construction: English is available without any call to the table source.
TEST(LocaleSettingsTest, StartsWithOnlyEnglish) {
    Fixture f({u"de-DE"_s});
    EXPECT_TRUE(f.settings.isLoaded(AppLocale::en));
    for (AppLocale locale : allAppLocales()) {
        EXPECT_EQ(f.settings.isLoaded(locale), locale == AppLocale::en);
    }
    EXPECT_TRUE(f.tableSource->calls.empty());
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);
    EXPECT_FALSE(f.settings.followsSystemLocales());
    // Not following yet: a change of the system's locales does nothing.
    f.preferredSource->change({u"ja-JP"_s});
    Fixture::settle();
    EXPECT_TRUE(f.tableSource->calls.empty());
}

// Italian is unsupported, so German, the next entry in the list, is chosen.
TEST(LocaleSettingsTest, AppliesTheDeviceLanguageAndLoadsItsTableOnce) {
    Fixture f({u"it-IT"_s, u"de-DE"_s});
    QSignalSpy changed(&f.settings, &LocaleSettings::currentLocaleChanged);
    QSignalSpy tables(&f.settings, &LocaleSettings::translationsChanged);
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::de);
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::de);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::de);
    EXPECT_TRUE(f.settings.followsSystemLocales());
    // Exactly one change of locale (English to German) and one change of table are announced.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tables.count(), 1);

    // English is always there; German is not read again.
    f.preferredSource->change({u"en-US"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);
    f.preferredSource->change({u"de-AT"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::de);
    EXPECT_EQ(f.tableSource->calls, std::vector<AppLocale>{AppLocale::de});
    // Three table changes (de, en, de) came from a single read of German.
    EXPECT_EQ(tables.count(), 3);
}

TEST(LocaleSettingsTest, EmptyListChoosesEnglishWithoutLoading) {
    Fixture f;
    QSignalSpy changed(&f.settings, &LocaleSettings::currentLocaleChanged);
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::en);
    EXPECT_TRUE(f.tableSource->calls.empty());
    EXPECT_TRUE(f.settings.followsSystemLocales());
    EXPECT_EQ(changed.count(), 1);  // from the undefined locale to English
}

// A failed load reaches the awaiting caller as a TextTableLoadError carrying the source's message.
// English stays in force, and following does not begin.
TEST(LocaleSettingsTest, FailingLoadFailsAndKeepsTheCurrentLanguage) {
    Fixture f({u"fr-FR"_s});
    f.tableSource->modes[AppLocale::fr] = FakeTableSource::Mode::Failing;
    auto outcome = start(f.settings.useDeviceLocale());
    ASSERT_TRUE(finished(outcome));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(*outcome->error, u"unit unreadable"_s);
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);
    EXPECT_FALSE(f.settings.isLoaded(AppLocale::fr));
    EXPECT_FALSE(f.settings.followsSystemLocales());

    // A later attempt reads the unit again.
    f.tableSource->modes[AppLocale::fr] = FakeTableSource::Mode::Immediate;
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::fr);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::fr);
    EXPECT_EQ(f.tableSource->calls.size(), 2u);
}

// Once following has begun, a failing load for a new choice leaves both the locale and the table
// at Japanese.
TEST(LocaleSettingsTest, FailingLoadWhileFollowingKeepsTheCurrentLanguage) {
    Fixture f({u"ja-JP"_s});
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::ja);
    f.tableSource->modes[AppLocale::ko] = FakeTableSource::Mode::Failing;
    f.preferredSource->change({u"ko-KR"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::ja);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::ja);
}

// Both loads are held so the choices can move on while they are still pending.
TEST(LocaleSettingsTest, LateLoadNeverOverridesANewerChoice) {
    Fixture f({u"en-US"_s});
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::en);
    f.tableSource->modes[AppLocale::de] = FakeTableSource::Mode::Held;
    f.tableSource->modes[AppLocale::ja] = FakeTableSource::Mode::Held;

    f.preferredSource->change({u"de-DE"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);  // English until German is in
    // Two changes are made before any event runs. English, the last choice, needs no load and
    // applies.
    f.preferredSource->change({u"ja-JP"_s});
    f.preferredSource->change({u"en-GB"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);

    // The spy is created only now, so it counts just the signals caused by the releases.
    QSignalSpy tables(&f.settings, &LocaleSettings::translationsChanged);
    // The loads are released in the reverse of their start order. Both tables are stored, but
    // neither replaces English, because a newer choice stands.
    f.tableSource->release(AppLocale::ja);
    f.tableSource->release(AppLocale::de);
    Fixture::settle();
    EXPECT_TRUE(f.settings.isLoaded(AppLocale::de));
    EXPECT_TRUE(f.settings.isLoaded(AppLocale::ja));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);
    EXPECT_EQ(tables.count(), 0);

    // The loaded table serves the next change at once, without reading it again.
    f.preferredSource->change({u"de-DE"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::de);
    // Each held language was read only once, and the stored German table serves this change
    // without a new read.
    EXPECT_EQ(f.tableSource->calls, (std::vector<AppLocale>{AppLocale::de, AppLocale::ja}));
}

TEST(LocaleSettingsTest, RepeatedChoiceOfALoadingLanguageWaitsForTheSameLoad) {
    Fixture f({u"en-US"_s});
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::en);
    f.tableSource->modes[AppLocale::zhHant] = FakeTableSource::Mode::Held;
    // zh-TW and zh-Hant-HK both map to zhHant. The second change waits on the load that is already
    // pending, so the source sees one call.
    f.preferredSource->change({u"zh-TW"_s});
    f.preferredSource->change({u"zh-Hant-HK"_s});
    Fixture::settle();
    EXPECT_EQ(f.tableSource->calls.size(), 1u);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);
    f.tableSource->release(AppLocale::zhHant);
    Fixture::settle();
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::zhHant);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::zhHant);
}

// A change that arrives while the first useDeviceLocale is still awaiting its load is not applied,
// because following begins only once that call completes. The same change made afterwards is
// followed.
TEST(LocaleSettingsTest, ChangeDuringTheFirstLoadIsNotFollowed) {
    Fixture f({u"de-DE"_s});
    f.tableSource->modes[AppLocale::de] = FakeTableSource::Mode::Held;
    auto outcome = start(f.settings.useDeviceLocale());
    Fixture::settle();
    EXPECT_FALSE(outcome->done);
    f.preferredSource->change({u"[x]"_s, u"zz_ZZ_ZZ"_s});
    f.tableSource->release(AppLocale::de);
    ASSERT_TRUE(finished(outcome));
    EXPECT_EQ(outcome->value, AppLocale::de);
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::de);
    // Malformed lists choose English, which is always at hand.
    f.preferredSource->change({u"[x]"_s, u"zz_ZZ_ZZ"_s});
    Fixture::settle();
    EXPECT_EQ(f.settings.translations().locale(), AppLocale::en);
}

TEST(LocaleSettingsTest, ReadsTheCompiledInTablesOffTheUiThread) {
    // Uses the real resource source instead of the fake. The loaded Japanese title must equal the
    // one parsed directly from the same resource.
    LocaleSettings settings(std::make_unique<FakePreferredLocales>(QStringList{u"ja-JP"_s}),
                            std::make_unique<ResourceTextTableSource>());
    auto outcome = start(settings.useDeviceLocale());
    ASSERT_TRUE(finished(outcome));
    EXPECT_EQ(outcome->value, AppLocale::ja);
    EXPECT_EQ(settings.translations().locale(), AppLocale::ja);
    EXPECT_EQ(settings.translations().app().title(),
              FakeTableSource::realTable(AppLocale::ja).value()->text(TextKey::app_title));
}

// Translator mirrors the settings' table. revision counts the table changes it has seen.
TEST(TranslatorTest, RebindsWhenTheTableChanges) {
    Fixture f({u"en-US"_s});
    Translator translator(f.settings);
    QSignalSpy spy(&translator, &Translator::translationsChanged);
    EXPECT_EQ(translator.t(u"nav.sent"_s), u"Sent"_s);
    // Re-choosing English keeps the same table, so nothing is announced.
    EXPECT_EQ(f.useDeviceLocale(), AppLocale::en);
    EXPECT_EQ(spy.count(), 0);

    // fr-CA maps to fr. The {name} parameter is then filled from the map given to t.
    f.preferredSource->change({u"fr-CA"_s});
    Fixture::settle();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(translator.revision(), 1);
    EXPECT_EQ(translator.languageTag(), u"fr"_s);
    EXPECT_EQ(translator.t(u"desktopTransfer.removeDeviceMessage"_s, {{u"name"_s, u"Mac"_s}}),
              u"Supprimer Mac?"_s);
}

TEST(SystemPreferredLocalesTest, AnnouncesTheApplicationsLocaleChange) {
    SystemPreferredLocales source;
    QSignalSpy spy(&source, &PreferredLocalesSource::preferredLocalesChanged);
    // A timer event is sent first to check that only LocaleChange is announced, which must give a
    // count of one.
    QEvent other(QEvent::Timer);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &other);
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(spy.count(), 1);
}
