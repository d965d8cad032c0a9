// Renders the settings page inside the real root view over the fake core, in light and dark:
// loaded, editing the name, the FAQ dialog open, and the error state. One PNG each:
//   me_screenshots <output folder> <label>
// The language is the one the environment's locale selects.
#include "configs/theme/theme_preference_model.h"
#include "platform/system_opener.h"
#include "privacy/personal_data_permit_model.h"
#include "screenshot_support.h"
#include "settings/desktop_me_page_controller.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "support/fake_core_driver.h"
#include "ui/choosers/path_chooser.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"
#include "unit/bridge/bridge_fixture.h"

#include <QtQml/qqml.h>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Answers every file or folder request with nothing chosen, so no system dialog opens during the
// run.
class NoChooser : public PathChooser {
public:
    QCoro::Task<QStringList> chooseFiles(QString) override { co_return {}; }
    QCoro::Task<QString> chooseFolder(QString) override { co_return QString(); }
};

// Reports success for every folder or link without opening anything.
class NoOpener : public SystemOpener {
public:
    QCoro::Task<bool> openFolder(QString) override { co_return true; }
    QCoro::Task<bool> openLink(QUrl) override { co_return true; }
};

using screenshots::waitFor;

// A reply whose app setting holds `path` as the download folder.
core2app::FFIResponse settingReply(const std::string& path) {
    core2app::FFIResponse response = replyTo("");
    response.mutable_getappsetting()->mutable_appsetting()->set_downloadpath(path);
    return response;
}

// A reply describing this device with a fixed id, the given name and the Linux platform.
core2app::FFIResponse deviceReply(const std::string& name) {
    core2app::FFIResponse response = replyTo("");
    auto* info = response.mutable_getlocaldeviceinfo()->mutable_deviceinfo();
    info->set_deviceid("this-device");
    info->set_devicename(name);
    info->set_deviceplatform(core2app_entity::PLATFORM_LINUX);
    return response;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    if (const int failed = screenshots::prepare(argc, argv, "me", output)) {
        return failed;
    }

    FakeCore fake;
    fake.reset();
    // A core folder of this run's own: the runs in other languages go on at the same time.
    const QString coreFolder = output.stateFolder->path() + QStringLiteral("/core");
    BridgeStack stack(CoreStartEnvironment::fixed(coreFolder, QStringLiteral("Test Machine"),
                                                  coreFolder + QStringLiteral("/downloads"),
                                                  core2app_entity::PLATFORM_LINUX));
    // Without a running fake core nothing the page asks can be answered, so the run stops with 1.
    if (!stack.start()) {
        std::fprintf(stderr, "the fake core did not start\n");
        return 1;
    }
    NoChooser chooser;
    NoOpener opener;
    // The page context reaches the fake core through the stack's client and uses the shared toasts
    // and the chooser and opener above.
    MePageContext context({.caller = stack.client,
                           .clock = Clock::system(),
                           .toasts = output.services->toasts(),
                           .chooser = &chooser,
                           .opener = &opener});

    ThemePreferenceModel& preference = output.services->themePreference();
    Router& router = output.services->router();
    QQmlEngine engine;
    registerPlimoQmlModules(engine, output.services->locale());

    QQuickWindow window;
    window.resize(900, 700);
    window.show();

    // The root view gets `context` as its mePage. On a QML error createRootView has already
    // printed the message.
    std::unique_ptr<QQuickItem> root = screenshots::createRootView(
        engine, window, *output.services,
        {{QStringLiteral("mePage"), QVariant::fromValue<QObject*>(&context)}});
    if (!root) {
        return 1;
    }
    QQuickItem* item = root.get();

    // Counts the pictures taken. Five per theme (loaded, appearance-menu, editing-name, faq,
    // error) plus the two of the consent gate make 12, so a missing selector or FAQ dialog makes
    // finish report an incomplete run.
    int written = 0;
    auto shoot = [&](const QString& name) {
        waitFor(700);
        output.grab(window, name);
        ++written;
    };
    // Leaves for /home and queues the core replies before going to /me, so they are in place when
    // the page asks. On success the setting reply comes first and the device reply second; on
    // failure two errors are queued. Returns the page's controller, or null when none is found
    // after 300 ms.
    auto visit = [&](bool failing) {
        router.go(QStringLiteral("/home"));
        if (failing) {
            fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, "disk unavailable"));
            fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, ""));
        } else {
            fake.scriptReply(settingReply("/home/alex/Downloads/Plimo"));
            fake.scriptReply(deviceReply("Alex's ThinkPad"));
        }
        router.go(QStringLiteral("/me"));
        waitFor(300);
        return item->findChild<DesktopMePageController*>();
    };

    for (const auto& [theme, themeName] :
         {std::pair{ThemePreference::light, "light"}, std::pair{ThemePreference::dark, "dark"}}) {
        preference.setPreference(theme);
        const QString prefix = QLatin1String(themeName) + u'-';
        DesktopMePageController* page = visit(false);
        if (!page) {
            std::fprintf(stderr, "the settings page did not appear\n");
            return 1;
        }
        shoot(prefix + u"loaded");

        // The appearance menu, open over the page.
        if (auto* selector =
                item->findChild<QObject*>(QStringLiteral("desktop-appearance-selector"))) {
            // The first click opens the menu and the second closes it again, so it does not cover
            // the later pictures.
            QMetaObject::invokeMethod(selector, "clicked");
            shoot(prefix + u"appearance-menu");
            QMetaObject::invokeMethod(selector, "clicked");
        }

        // Editing starts first; the text set afterwards is what the editing picture shows.
        page->startEditDeviceName();
        page->setNameFieldText(QStringLiteral("Alex's ThinkPad X1 (office)"));
        shoot(prefix + u"editing-name");
        // Leave the field unchanged: nothing is sent.
        page->setNameFieldText(page->deviceName());
        page->nameFieldFocusLost();

        QObject* faq = item->findChild<QObject*>(QStringLiteral("faqDialog"));
        if (faq) {
            // The dialog's show takes the page's FAQ items wrapped in a QVariant.
            QMetaObject::invokeMethod(
                faq, "show", Q_ARG(QVariant, QVariant::fromValue<QObject*>(page->faqItems())));
            shoot(prefix + u"faq");
            QMetaObject::invokeMethod(faq, "close");
        }

        // The error picture comes from a fresh visit with both core calls failing.
        visit(true);
        shoot(prefix + u"error");
    }

    // The consent gate over a page, which a consent-gated start places around the views.
    router.go(QStringLiteral("/home"));
    // The root view is dropped so only the consent gate is drawn in the window.
    root.reset();
    // One coroutine that does nothing stands in for each of the four collection steps.
    const auto noop = []() -> QCoro::Task<> { co_return; };
    NoOpener policyOpener;
    // Reads back no stored answer and discards whatever is written, so the gate has no earlier
    // answer to go by.
    class NoStore : public PersonalDataPermitStore {
    public:
        QCoro::Task<std::optional<PersonalDataRecord>> read() override { co_return std::nullopt; }
        QCoro::Task<> write(PersonalDataRecord) override { co_return; }
    };
    PersonalDataPermitModel permit(PersonalDataPermit(), std::make_unique<NoStore>(),
                                   std::make_unique<PersonalDataCollection>(noop, noop, noop, noop),
                                   &policyOpener);
    QQmlComponent gateComponent(&engine);
    gateComponent.setData(
        "import QtQuick\nimport Plimo.Theme\nimport Plimo.Privacy\n"
        "Rectangle { color: Theme.colors.pageBackground; required property var permit;\n"
        "  PersonalDataPermitGate { anchors.fill: parent; model: parent.permit;\n"
        "    Text { x: 40; y: 40; text: \"Plimo\"; color: Theme.colors.textPrimary;\n"
        "      Accessible.name: text } } }",
        QUrl());
    std::unique_ptr<QObject> gate(gateComponent.createWithInitialProperties(
        {{QStringLiteral("permit"), QVariant::fromValue<QObject*>(&permit)}}));
    auto* gateItem = qobject_cast<QQuickItem*>(gate.get());
    if (!gateItem) {
        std::fprintf(stderr, "%s\n", qPrintable(gateComponent.errorString()));
        return 1;
    }
    gateItem->setParentItem(window.contentItem());
    // An item made outside the root view has no size of its own, so it is given the window's 900
    // by 700.
    gateItem->setSize(window.size());
    for (const auto& [theme, themeName] :
         {std::pair{ThemePreference::light, "light"}, std::pair{ThemePreference::dark, "dark"}}) {
        preference.setPreference(theme);
        // The Theme singleton is also set directly, with the enum passed as an int.
        engine.singletonInstance<QObject*>(qmlTypeId("Plimo.Theme", 1, 0, "Theme"))
            ->setProperty("preference", static_cast<int>(theme));
        waitFor(300);
        if (!gateItem->findChild<QQuickItem*>(QStringLiteral("privacy-consent-panel"))) {
            std::fprintf(stderr, "the consent panel is not shown\n");
            return 1;
        }
        shoot(u"consent-" + QLatin1String(themeName));
    }
    // Declining must remove the panel. If it is still found after 300 ms the run fails.
    permit.declineFromView();
    waitFor(300);
    if (gateItem->findChild<QQuickItem*>(QStringLiteral("privacy-consent-panel"))) {
        std::fprintf(stderr, "the consent panel stayed after an answer\n");
        return 1;
    }
    return output.finish(written == 12);
}
