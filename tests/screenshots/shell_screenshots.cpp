// Renders the root view with the desktop shell in light and dark, the sidebar at its minimum
// and wide, and writes one PNG per combination:
//   shell_screenshots <output folder> <label>
// The language is the one the environment's locale selects.
#include "i18n/locale_settings.h"
#include "i18n/translator.h"
#include "presentation/common/widgets/dialog/danger_confirm_request.h"
#include "presentation/common/widgets/toast/toast_controller.h"
#include "presentation/desktop/pages/router.h"
#include "presentation/desktop/window/desktop_window_style_coordinator.h"
#include "presentation/qml_modules.h"
#include "screenshot_support.h"

#include <QtQml/qqml.h>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using screenshot_support::applyLocale;
using screenshot_support::waitFor;

// Stands in for the persisted preference: 0 system, 1 light, 2 dark.
class PreferenceStub : public QObject {
    Q_OBJECT
    Q_PROPERTY(int preference MEMBER preference NOTIFY preferenceChanged)
public:
    int preference = 1;
signals:
    void preferenceChanged();
};

// The transfer activity as the sidebar reads it.
class ActivityStub : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sendActive MEMBER sendActive CONSTANT)
    Q_PROPERTY(bool receiveActive MEMBER receiveActive CONSTANT)
public:
    bool sendActive = true;
    bool receiveActive = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: shell_screenshots <output folder> <label>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString label = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(outDir) || !applyLocale()) {
        std::fprintf(stderr, "cannot prepare the output folder or the language\n");
        return 1;
    }

    QQmlEngine engine;
    registerPlimoQmlModules(engine);
    Router router;
    DesktopWindowStyleCoordinator windowStyle;
    PreferenceStub preference;
    ActivityStub activity;

    QQuickWindow window;
    window.resize(900, 700);
    window.show();

    QQmlComponent component(&engine, orvelAppUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("router"), QVariant::fromValue<QObject*>(&router)},
         {QStringLiteral("windowStyle"), QVariant::fromValue<QObject*>(&windowStyle)},
         {QStringLiteral("themePreference"), QVariant::fromValue<QObject*>(&preference)}}));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    item->setParentItem(window.contentItem());
    item->setProperty("activity", QVariant::fromValue<QObject*>(&activity));

    const Translator texts;
    int written = 0;
    for (const auto& [theme, themeName] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        preference.preference = theme;
        emit preference.preferenceChanged();
        for (const auto& [width, widthName] : {std::pair{160.0, "min"}, std::pair{320.0, "wide"}}) {
            windowStyle.setSidebarWidth(width);
            router.go(width > 200 ? QStringLiteral("/receive") : QStringLiteral("/home"));
            if (width > 200) {
                ToastController::instance().show(
                    texts.t(QStringLiteral("transferStatus.sendComplete")), AppToastKind::success,
                    std::chrono::seconds(2));
            }
            waitFor(600);  // the theme blend and the toast's entrance
            const QImage shot = window.grabWindow();
            const QString path = outDir + u"/shell-" + label + u"-" + QLatin1String(themeName) +
                                 u"-sidebar-" + QLatin1String(widthName) + u".png";
            if (shot.isNull() || !shot.save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("wrote %s\n", qPrintable(path));
            ++written;
        }
    }
    // The danger confirmation over the shell, in the dark theme.
    QPointer<DangerConfirmRequest> asked;
    QObject::connect(&DialogHost::instance(), &DialogHost::dangerConfirmRequested,
                     [&](DangerConfirmRequest* request) { asked = request; });
    auto confirmation = showAppDangerConfirmDialog(
        texts.t(QStringLiteral("desktopTransfer.removeDeviceTitle")),
        texts.t(QStringLiteral("desktopTransfer.removeDeviceMessage"),
                {{QStringLiteral("name"), QStringLiteral("MacBook Pro")}}),
        texts.t(QStringLiteral("common.cancel")), texts.t(QStringLiteral("common.delete")));
    waitFor(400);
    const QString dialogPath = outDir + u"/shell-" + label + u"-dark-danger-dialog.png";
    if (!window.grabWindow().save(dialogPath)) {
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(dialogPath));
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
    auto* theme = engine.singletonInstance<QObject*>(qmlTypeId("Plimo.Theme", 1, 0, "Theme"));
    for (const auto& [themeValue, themeName] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        theme->setProperty("preference", themeValue);
        waitFor(800);
        const QString path = outDir + u"/kit-" + label + u"-" + QLatin1String(themeName) + u".png";
        if (!window.grabWindow().save(path)) {
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(path));
    }
    return written == 4 ? 0 : 1;
}

#include "shell_screenshots.moc"
