// Renders what the window says about bad local state at start, in light and dark:
//   - the shell with the toast that the core replaced its damaged database and identity;
//   - the toast that the application's own state file could not be read and was reset;
//   - the view shown instead of the application when its data folder cannot be written, and
//     when the transfer core library is missing.
//   startup_screenshots <output folder> <label>
// The language is the one the environment's locale selects.
#include "bootstrap/plimo_app.h"
#include "bridge/local_state_notice.h"
#include "i18n/locale_settings.h"
#include "screenshot_support.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "ui/toast/local_state_toasts.h"
#include "ui/toast/toast_controller.h"

#include <QtQml/qqml.h>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

using screenshots::waitFor;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    if (const int failed = screenshots::prepare(argc, argv, "startup", output)) {
        return failed;
    }

    QQmlEngine engine;
    registerPlimoQmlModules(engine, output.services->locale());
    AppServices& services = *output.services;
    Router& router = services.router();
    ThemePreferenceModel& preference = services.themePreference();

    QQuickWindow window;
    window.resize(900, 640);
    window.show();

    std::unique_ptr<QQuickItem> root = screenshots::createRootView(engine, window, services);
    if (!root) {
        return 1;
    }
    const QString replaced =
        LocalStateToasts::messageFor({LocalStateNotice::Kind::database,
                                      QStringLiteral("plimo-core.db.corrupt-20261215T212800Z")}) +
        u' ' +
        LocalStateToasts::messageFor({LocalStateNotice::Kind::identity,
                                      QStringLiteral("peer_key.pem.corrupt-20261215T212800Z, "
                                                     "peer_cert.pem.corrupt-20261215T212800Z")});
    const QString reset = LocalStateToasts::messageFor(
        {LocalStateNotice::Kind::appState,
         QStringLiteral("state_box.json.unusable-20261215-212800-123")});
    for (const auto& [theme, themeName] : screenshots::kThemes) {
        preference.setPreferenceIndex(theme);
        router.go(QStringLiteral("/home"));
        output.services->toasts().show(replaced, AppToastKind::warning,
                                       LocalStateToasts::kDuration);
        waitFor(600);  // the theme blend and the toast's entrance
        output.grab(window, QLatin1String(themeName) + u"-damaged-state-toast");
        output.services->toasts().show(reset, AppToastKind::warning, LocalStateToasts::kDuration);
        waitFor(600);
        output.grab(window, QLatin1String(themeName) + u"-state-reset-toast");
    }
    root.reset();

    QQmlComponent component(&engine, startupProblemViewUrl());
    const QString folder = QStringLiteral("/home/alex/.local/share/Plimo/Plimo");
    std::unique_ptr<QObject> problem(component.createWithInitialProperties(
        {{QStringLiteral("title"), t().app().dataFolderUnwritableTitle()},
         {QStringLiteral("message"), t().app().dataFolderUnwritable(folder)}}));
    auto* problemItem = qobject_cast<QQuickItem*>(problem.get());
    if (!problemItem) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    problemItem->setParentItem(window.contentItem());
    problemItem->setSize(window.contentItem()->size());
    auto* theme = engine.singletonInstance<QObject*>(qmlTypeId("Plimo.Theme", 1, 0, "Theme"));
    for (const auto& [themeValue, themeName] : screenshots::kThemes) {
        theme->setProperty("preference", themeValue);
        waitFor(800);
        output.grab(window, QLatin1String(themeName) + u"-unwritable-data-folder");
    }
    problem->setProperty("message", startupProblemText(StartupProblem::coreLibrary));
    for (const auto& [themeValue, themeName] : screenshots::kThemes) {
        theme->setProperty("preference", themeValue);
        waitFor(800);
        output.grab(window, QLatin1String(themeName) + u"-core-library-missing");
    }
    return output.finish();
}
