#pragma once

#include "bootstrap/app_services.h"
#include "configs/theme/theme_preference_model.h"
#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "send/clipboard/clipboard_receive_layer_controller.h"
#include "send/send_page_context.h"
#include "shell/pages/router.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "ui/toast/toast_controller.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

class QImage;

// Helpers of the screenshot programs.
namespace screenshots {

// Whether every pixel of `image` has one colour (nothing was drawn).
bool isBlank(const QImage& image);

// The shown texts under `root` that do not fit and are elided, wrapped away or clipped.
QStringList cutTexts(QQuickItem* root);

// The shown, enabled controls under `root` a person can press, type in or reach with Tab that
// assistive tools cannot name (outside the accessibility tree or with an empty accessible name),
// and the shown texts they cannot read: neither the text nor anything around it has a name.
QStringList unnamedControls(QQuickItem* root);

// The shown texts under `root` that are in English although `locale` has its own wording for
// them: a text of the English table whose key the language's table words otherwise. Texts the
// language leaves to English are not counted.
QStringList untranslatedTexts(QQuickItem* root, AppLocale locale);

// Runs the event loop for `ms` (animations, layout, loading).
void waitFor(int ms);

// Runs the event loop until `done` holds, at most `limitMs`; whether it held.
bool waitUntil(const std::function<bool()>& done, int limitMs = 30000);

// Selects the language the environment's locale names in `settings`; false when that failed.
bool applyLocale(LocaleSettings& settings);

// Where a program writes its pictures: <dir>/<program>-<label>-<name>.png.
struct Output {
    QString program;
    QString dir;
    QString label;
    // Where the services keep the program's state (the theme preference among it).
    std::shared_ptr<QTemporaryDir> stateFolder;
    // The program's services (its language, router, window style and theme preference among
    // them), made as the application makes its own, before anything asks for them.
    std::shared_ptr<AppServices> services;

    // The pictures that failed a check so far, shared by the copies of this output: a program
    // takes every picture and reports all that failed at the end.
    std::shared_ptr<QStringList> failed = std::make_shared<QStringList>();
    // Whether shown texts must be in the program's language (a gallery of made-up English
    // texts is not).
    bool checksLanguage = true;

    QString path(const QString& name) const;
    // Writes `image` and says so; false (a message, and the picture counted as failed) when that
    // failed or the picture is one colour only. With `window`, also false when a shown text is
    // cut short, is in English where the language has its own wording, or a shown control or
    // text has no accessible name.
    bool save(const QImage& image, const QString& name, QQuickWindow* window = nullptr) const;
    // Writes what `window` shows, with the checks above.
    bool grab(QQuickWindow& window, const QString& name) const;
    // Lists the pictures that failed and returns the program's exit code: 1 when one failed or
    // the program could not take all it should (`complete` false), else 0.
    int finish(bool complete = true) const;

private:
    // Writes `image` to `file` and checks it as `save` says.
    bool check(const QImage& image, const QString& file, QQuickWindow* window) const;
};

// Reads `<output folder> <label>` from the command line of `<program>_screenshots`, makes the
// folder and the services (`output.services`, with their state store in a temporary folder and the
// light theme) and selects the environment's language. Returns the exit code to stop with (2 for a
// wrong call, 1 for a failure), or 0.
int prepare(int argc, char** argv, const char* program, Output& output);

// The light and dark theme preferences, with their names.
inline constexpr std::pair<int, const char*> kThemes[] = {{1, "light"}, {2, "dark"}};

// Creates the app's root view inside `window`, over the router, the window style and the theme
// preference of `app`; null (and a message) when it failed. `services` are the root view's
// services by property name (mePage, clipboardLayer, sendPage, detailPage, recordPages, prompts,
// activity); a page or layer without its services shows nothing.
std::unique_ptr<QQuickItem> createRootView(QQmlEngine& engine, QQuickWindow& window,
                                           AppServices& app, const QVariantMap& services = {});

// The root view in a shown window of `size`, over the router, the window style and the theme
// preference of `app`, with a clipboard layer over its event stream (its bridge made, never
// started) and a send page context that sends nothing, both handed its toasts and its telemetry;
// `services` go to the root view as well.
struct Stage {
    Stage(QSize size, AppServices& app);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    // Creates the root view; false (and a message) when it failed.
    bool open();

    AppServices& app;
    ToastController& toasts;
    RumEventSink& telemetry;
    Router& router;
    DesktopWindowStyleCoordinator& windowStyle;
    // 0 system, 1 light, 2 dark (setPreferenceIndex).
    ThemePreferenceModel& preference;
    QQmlEngine engine;
    std::unique_ptr<ClipboardReceiveLayerController> clipboardLayer;
    std::unique_ptr<SendPageContext> sendPage;
    QVariantMap services;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

}  // namespace screenshots
