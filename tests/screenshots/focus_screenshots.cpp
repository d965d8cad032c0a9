// Renders the keyboard focus ring on a sidebar entry, on card buttons and a card's file row, on an
// incoming prompt's Accept and close and on the send page's icon and Send buttons, in light and
// dark, one PNG each:
//   focus_screenshots <output folder> <label>
#include "screenshot_support.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"

#include <QtQml/qqml.h>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    if (const int failed = screenshots::prepare(argc, argv, "focus", output)) {
        return failed;
    }
    QQmlEngine engine;
    registerPlimoQmlModules(engine, output.services->locale());
    Router& router = output.services->router();
    // The router is moved to the receive page before the gallery exists, and the gallery then gets
    // this same router as its initial property.
    router.go(QStringLiteral("/receive"));

    QQuickWindow window;
    window.resize(900, 700);
    window.show();

    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(PLIMO_FOCUS_GALLERY)));
    // The gallery is owned here and is deleted when main returns, before the window and the engine
    // declared above it.
    std::unique_ptr<QObject> gallery(component.createWithInitialProperties(
        {{QStringLiteral("router"), QVariant::fromValue<QObject*>(&router)}}));
    auto* item = qobject_cast<QQuickItem*>(gallery.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    item->setParentItem(window.contentItem());
    // Changing this singleton's "preference" switches every target between the themes listed in
    // screenshots::kThemes.
    auto* theme = engine.singletonInstance<QObject*>(qmlTypeId("Plimo.Theme", 1, 0, "Theme"));
    const char* const targets[] = {"navEntry:/send", "primaryAction", "acceptButton", "fileRow-0",
                                   "promptAccept",   "promptClose",   "iconButton",   "sendButton",
                                   "faqQuestion1",   "clipboardEntry"};
    for (const auto& [themeValue, themeName] : screenshots::kThemes) {
        theme->setProperty("preference", themeValue);
        for (const char* target : targets) {
            QVariant found;
            // focusOn answers through a QVariant. A target it cannot find (false or no answer)
            // goes into output.failed and is skipped, so finish later returns 1 while the other
            // pictures are still taken.
            QMetaObject::invokeMethod(item, "focusOn", Q_RETURN_ARG(QVariant, found),
                                      Q_ARG(QVariant, QString::fromLatin1(target)));
            if (!found.toBool()) {
                std::fprintf(stderr, "no %s to focus\n", target);
                output.failed->append(QString::fromLatin1(target));
                continue;
            }
            // Gives the focus ring time to appear before the grab.
            screenshots::waitFor(300);
            QString name = QString::fromLatin1(target);
            // The target becomes part of a file name: "navEntry:/send" first turns into
            // "navEntry-/send" and then into "navEntry-send".
            name.replace(u':', u'-').remove(u'/');
            output.grab(window, QLatin1String(themeName) + u'-' + name);
        }
    }
    return output.finish();
}
