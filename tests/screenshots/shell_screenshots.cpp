// Renders the root view with the desktop shell in light and dark, the sidebar at its minimum
// and wide, and writes one PNG per combination:
//   shell_screenshots <output folder> <label>
// The language is the one the environment's locale selects.
#include "i18n/translator.h"
#include "screenshot_support.h"
#include "shell/activity/transfer_activity_model.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/toast_controller.h"

#include <QtQml/qqml.h>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// A send runs, no receive.
class ActivityStub : public TransferActivitySource {
public:
    // The root view reads these through its `activity` property: a send is always active and a
    // receive never is.
    bool sendActive() const override { return true; }
    bool receiveActive() const override { return false; }
};

using screenshots::waitFor;

}  // namespace

// Grabs the shell at two sidebar widths in each theme, then two confirmation dialogs, then the kit
// gallery in both themes.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    if (const int failed = screenshots::prepare(argc, argv, "shell", output)) {
        return failed;
    }

    QQmlEngine engine;
    // The QML modules are registered with the services' locale before any view is made from this
    // engine.
    registerPlimoQmlModules(engine, output.services->locale());
    AppServices& services = *output.services;
    Router& router = services.router();
    DesktopWindowStyleCoordinator& windowStyle = services.windowStyle();
    ThemePreferenceModel& preference = services.themePreference();
    ActivityStub activity;

    QQuickWindow window;
    window.resize(900, 700);
    window.show();

    std::unique_ptr<QQuickItem> root = screenshots::createRootView(engine, window, services);
    if (!root) {
        return 1;
    }
    // `activity` is declared before `root`, so it is destroyed after the view that points to it.
    root->setProperty("activity", QVariant::fromValue<QObject*>(&activity));

    const Translator texts;
    int written = 0;
    for (const auto& [theme, themeName] : screenshots::kThemes) {
        preference.setPreferenceIndex(theme);
        // 2 themes × 2 widths make the 4 grabs that `finish` expects. The wide width (320) shows
        // /receive with a 2-second toast, and the minimum width (160) shows /home.
        for (const auto& [width, widthName] : {std::pair{160.0, "min"}, std::pair{320.0, "wide"}}) {
            windowStyle.setSidebarWidth(width);
            router.go(width > 200 ? QStringLiteral("/receive") : QStringLiteral("/home"));
            if (width > 200) {
                output.services->toasts().show(
                    texts.t(QStringLiteral("transferStatus.sendComplete")), AppToastKind::success,
                    std::chrono::seconds(2));
            }
            waitFor(600);  // the theme blend and the toast's entrance
            output.grab(window, QLatin1String(themeName) + u"-sidebar-" + QLatin1String(widthName));
            ++written;
        }
    }
    // The danger confirmation over the shell, in the dark theme.
    QPointer<DangerConfirmRequest> asked;
    // Keeps the last request the dialog host gave out. The QPointer becomes null if that request
    // is destroyed, so `dismiss` is called only on one that still exists. The second dialog
    // overwrites the first.
    QObject::connect(&services.dialogs(), &DialogHost::dangerConfirmRequested,
                     [&](DangerConfirmRequest* request) { asked = request; });
    // The theme left over from the loop is the last entry of `kThemes`, dark, which is why these
    // names begin with "dark-".
    auto confirmation = showAppDangerConfirmDialog(
        texts.t(QStringLiteral("desktopTransfer.removeDeviceTitle")),
        texts.t(QStringLiteral("desktopTransfer.removeDeviceMessage"),
                {{QStringLiteral("name"), QStringLiteral("MacBook Pro")}}),
        texts.t(QStringLiteral("common.cancel")), texts.t(QStringLiteral("common.delete")));
    waitFor(400);
    output.grab(window, QStringLiteral("dark-danger-dialog"));
    if (asked) {
        asked->dismiss();
    }
    // The stop confirmation of a card, whose buttons hold the longest labels of the dialogs.
    auto stopConfirmation = showAppDangerConfirmDialog(
        texts.t(QStringLiteral("records.receive.stopConfirmTitle")),
        texts.t(QStringLiteral("records.receive.stopConfirmContentPaused")),
        texts.t(QStringLiteral("records.receive.continueTransfer")),
        texts.t(QStringLiteral("records.stopTransfer")));
    waitFor(400);
    output.grab(window, QStringLiteral("dark-stop-dialog"));
    if (asked) {
        asked->dismiss();
    }
    // The shared kit in both themes.
    root.reset();
    QQmlComponent galleryComponent(&engine, QUrl::fromLocalFile(QStringLiteral(PLIMO_KIT_GALLERY)));
    std::unique_ptr<QObject> gallery(galleryComponent.create());
    auto* galleryItem = qobject_cast<QQuickItem*>(gallery.get());
    if (!galleryItem) {
        std::fprintf(stderr, "%s\n", qPrintable(galleryComponent.errorString()));
        return 1;
    }
    galleryItem->setParentItem(window.contentItem());
    // The theme is switched through the Theme singleton's `preference` property, because without
    // the root view there is no preference model behind the gallery.
    auto* theme = engine.singletonInstance<QObject*>(qmlTypeId("Plimo.Theme", 1, 0, "Theme"));
    // The copy shares the list of failed pictures with `output`, so a failed gallery picture still
    // makes `finish` return 1. Its grabs are not counted in `written`. Language checks are off
    // because the gallery holds made-up English texts.
    screenshots::Output kit = output;
    kit.program = QStringLiteral("kit");
    kit.checksLanguage = false;
    for (const auto& [themeValue, themeName] : screenshots::kThemes) {
        theme->setProperty("preference", themeValue);
        waitFor(800);
        kit.grab(window, QLatin1String(themeName));
    }
    return output.finish(written == 4);
}
