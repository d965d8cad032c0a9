/*
 * Checks a catalogue translator installed on the application. It must answer qtTrId and QML qsTrId
 * lookups from the locale settings' current table, choose the singular or general form by count,
 * fall back to English and then to the id itself, and pass over toolkit contexts it does not know.
 * The Fixture builds settings from a fake preferred-locale list and the real tables, installs the
 * translator, and waits until the first device-locale choice is in force. switchTo drives later
 * changes of language.
 */
#include "i18n/catalogue_translator.h"
#include "i18n_fakes.h"
#include "shell/qml_language.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Settings over the real tables, with their catalogue translator on the application.
struct Fixture {
    // The raw pointer is taken before the unique_ptr passes ownership to settings, so the test can
    // still call change on the fake. Members initialize in declaration order, which makes settings
    // exist before translator is built from it.
    explicit Fixture(QStringList preferred)
        : preferredSource(new FakePreferredLocales(std::move(preferred))),
          settings(std::unique_ptr<PreferredLocalesSource>(preferredSource),
                   std::make_unique<FakeTableSource>()),
          translator(settings) {
        // Installing the translator on the application lets qtTrId and QCoreApplication::translate
        // reach it.
        QCoreApplication::installTranslator(&translator);
        // useDeviceLocale is a coroutine. finished spins the event loop for up to five seconds
        // until it completes, so the chosen table is in force before any test body runs.
        auto outcome = start(settings.useDeviceLocale());
        EXPECT_TRUE(finished(outcome));
    }

    // The system's languages become `preferred`; returns once the new table is in force.
    bool switchTo(QStringList preferred) {
        // The spy is created before the change so that a signal emitted during change itself is
        // counted.
        QSignalSpy changed(&settings, &LocaleSettings::translationsChanged);
        preferredSource->change(std::move(preferred));
        // A count above zero covers a table that was already loaded and applied at once. Otherwise
        // wait blocks until a later load emits or the spy's timeout passes, and false is returned
        // on timeout.
        return changed.count() > 0 || changed.wait();
    }

    // Not owning: settings owns this object and deletes it.
    FakePreferredLocales* preferredSource;
    LocaleSettings settings;
    CatalogueTranslator translator;
};

}  // namespace

// Each case builds a fresh Fixture inside the loop. Its translator is destroyed, and so removed
// from the application, at the end of the iteration, which keeps one case's language out of the
// next.
TEST(CatalogueTranslatorTest, AnswersIdsWithTheFormForTheCount) {
    struct Case {
        QString preferred;
        const char* id;
        // -1 means no count is given, matching qtTrId's default.
        int n;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {u"en-US"_s, "nav.sent", -1, "Sent"},
        {u"en-US"_s, "desktopShell.itemCountAndSize", 1, "1 item · {size}"},
        {u"en-US"_s, "desktopShell.itemCountAndSize", 0, "0 items · {size}"},
        {u"en-US"_s, "desktopShell.itemCountAndSize", 1234, "1234 items · {size}"},
        // Without a count the placeholder stays and the general form answers.
        {u"en-US"_s, "desktopShell.pendingCount", -1, "{count} pending"},
        {u"de-DE"_s, "desktopShell.itemCountAndSize", 0, "0 Elemente · {size}"},
        {u"fr-FR"_s, "desktopShell.itemCountAndSize", 0, "0 élément · {size}"},
        {u"fr-FR"_s, "desktopShell.itemCountAndSize", 2, "2 éléments · {size}"},
        {u"pt-BR"_s, "desktopShell.pendingCount", 1, "1 pendente"},
        {u"pt-BR"_s, "desktopShell.pendingCount", 5, "5 pendentes"},
        {u"ja-JP"_s, "desktopShell.itemCountAndSize", 1, "1 件 · {size}"},
        // A text this language lacks answers in English, in English's forms.
        {u"fr-FR"_s, "transferPreview.moreFiles", 1, "1 more file"},
        // An id no table has answers itself, as Qt does without a translator.
        {u"fr-FR"_s, "no.such.text", -1, "no.such.text"},
    };
    for (const Case& c : cases) {
        Fixture f({c.preferred});
        // For example, fr-FR with 0 gives "0 élément", because French takes the singular at zero,
        // while English gives "0 items".
        EXPECT_EQ(qtTrId(c.id, c.n).toStdString(), c.expected)
            << c.preferred.toStdString() << " " << c.id;
    }
}

TEST(CatalogueTranslatorTest, LeavesTheToolkitsOwnTextsToOthers) {
    Fixture f({u"fr-FR"_s});
    // A null answer for a context the catalogue doesn't own lets QCoreApplication fall through to
    // the source text "Cancel".
    EXPECT_TRUE(f.translator.translate("QPlatformTheme", "Cancel").isNull());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
}

TEST(CatalogueTranslatorTest, BindingsFollowAChangeOfLanguage) {
    Fixture f({u"en-US"_s});
    QQmlEngine engine;
    // Ties the engine to the settings so that the bindings below are evaluated again, and
    // Qt.uiLanguage is updated, when the table changes.
    followCatalogueLanguage(engine, f.settings);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property int count: 1
            readonly property string plain: qsTrId("nav.sent")
            readonly property string counted: qsTrId("desktopShell.pendingCount", count)
            readonly property string chosen: count > 0 ? qsTrId("common.retry") : ""
            readonly property string language: Qt.uiLanguage
        })",
                      QUrl());
    const std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // Returns each property as a std::string so that failures print readably.
    const auto read = [&view](const char* name) {
        return view->property(name).toString().toStdString();
    };
    EXPECT_EQ(read("plain"), "Sent");
    EXPECT_EQ(read("counted"), "1 pending");
    EXPECT_EQ(read("chosen"), "Retry");
    EXPECT_EQ(read("language"), "en");

    // Stops the test if no translationsChanged arrives before the spy's timeout.
    ASSERT_TRUE(f.switchTo({u"pt-BR"_s}));
    EXPECT_EQ(read("plain"), "Enviados");
    EXPECT_EQ(read("counted"), "1 pendente");
    EXPECT_EQ(read("chosen"), "Tentar novamente");
    EXPECT_EQ(read("language"), "pt-BR");
    // Changing count re-evaluates the counted binding, and 3 selects the general Portuguese form.
    view->setProperty("count", 3);
    EXPECT_EQ(read("counted"), "3 pendentes");
}
