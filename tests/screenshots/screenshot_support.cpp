/*
 * Gives the screenshot programs their shared setup, waiting and checks. prepare reads the output
 * folder and label, turns on accessibility, applies the device locale and opens the services over
 * a temporary state folder; it must run before anything uses output.services. Each picture then
 * goes through Output::save or grab, which writes the file and checks it for a single colour, cut
 * texts, controls without an accessible name and English left in a translated run, adding each
 * failing file to the failed list. finish prints that list and gives the exit code. createRootView
 * and Stage build the application's root view in a window, and waitFor and waitUntil keep the
 * event loop running in between.
 */
#include "screenshot_support.h"

#include "bridge/core_events.h"
#include "i18n/locale_settings.h"
#include "i18n/text_table.h"
#include "i18n/text_table_source.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/log_free_parts.h"
#include "support/offline_send_context.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/app_desktop_toast.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <map>

namespace screenshots {

// Runs a nested event loop instead of sleeping, so timers, bindings, coroutines and rendering go
// on during the wait.
void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls every 10 ms. `done` is tried before the clock, so a condition that is already true
// succeeds even with a limit of 0; false means the limit passed.
bool waitUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() >= limitMs) {
            return false;
        }
        waitFor(10);
    }
    return true;
}

// The coroutine is kept alive in `task` while the wait runs. An exception from useDeviceLocale
// gives false, and so does no answer within 10 seconds.
bool applyLocale(LocaleSettings& settings) {
    bool done = false;
    bool ok = true;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await settings.useDeviceLocale();
        } catch (...) {
            ok = false;
        }
        done = true;
    };
    auto task = run();
    return waitUntil([&] { return done; }, 10000) && ok;
}

// For dir "out", program "records", label "de" and name "light-received" this gives
// "out/records-de-light-received.png".
QString Output::path(const QString& name) const {
    return dir + u'/' + program + u'-' + label + u'-' + name + u".png";
}

// Converts to ARGB32 so each scan line can be read as QRgb values, then compares every pixel with
// the top-left one.
bool isBlank(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
        }
    }
    return true;
}

namespace {

// An item counts as shown only when it and every ancestor are visible with an opacity above 0.
bool shown(const QQuickItem* item) {
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0) {
            return false;
        }
    }
    return true;
}

// Collects the text of each shown text item that reports itself truncated, searching the whole
// tree.
void collectCutTexts(QQuickItem* item, QStringList& cut) {
    if (item->inherits("QQuickText") && item->property("truncated").toBool() && shown(item)) {
        cut.append(item->property("text").toString());
    }
    for (QQuickItem* child : item->childItems()) {
        collectCutTexts(child, cut);
    }
}

bool editable(const QQuickItem* item) {
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) &&
           !item->property("readOnly").toBool();
}

// Something a user can press or type into: a tab stop, any button, editable text, or a mouse area
// showing the pointing-hand cursor.
bool pressable(const QQuickItem* item) {
    return item->activeFocusOnTab() || item->inherits("QQuickAbstractButton") || editable(item) ||
           (item->inherits("QQuickMouseArea") && item->cursor().shape() == Qt::PointingHandCursor);
}

// Empty when the item has no accessible interface.
QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    return node != nullptr ? node->text(QAccessible::Name).trimmed() : QString();
}

// What a message calls `item`: its object name, else its type and its text.
QString described(const QQuickItem* item) {
    // For example, an unnamed QQuickText showing "Send" at scene point 40,40 gives: QQuickText
    // "Send" at 40,40.
    if (!item->objectName().isEmpty()) {
        return item->objectName();
    }
    QString text = QString::fromLatin1(item->metaObject()->className());
    const QString shownText = item->property("text").toString();
    if (!shownText.isEmpty()) {
        text += u" \"" + shownText + u'"';
    }
    const QPointF at = item->mapToScene(QPointF());
    return text + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
}

// Hidden from assistive tools on purpose: a focus stop that passes the focus on.
bool ignored(QQuickItem* item) {
    // Reads the Accessible attached property through the item's own QML context.
    return QQmlProperty::read(item, QStringLiteral("Accessible.ignored"), qmlContext(item))
        .toBool();
}

// Whether assistive tools read `text` (a shown text item): it, or a control or group around it,
// has an accessible name, or it is hidden from them on purpose (decoration, or said by another
// element).
bool readable(QQuickItem* text) {
    for (QQuickItem* at = text; at != nullptr; at = at->parentItem()) {
        if (ignored(at) || !accessibleName(at).isEmpty()) {
            return true;
        }
    }
    return false;
}

// A hidden or disabled item ends the search for its whole subtree. Shown non-blank text must be
// readable, and each pressable item needs a name unless it is ignored.
void collectUnnamed(QQuickItem* item, QStringList& unnamed) {
    if (!shown(item) || !item->isEnabled()) {
        return;
    }
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() &&
        !readable(item)) {
        unnamed.append(u"text " + described(item));
    }
    if (pressable(item) && !ignored(item) && accessibleName(item).isEmpty()) {
        // A pressable area inside a named control (a card's whole surface) is that control.
        QQuickItem* parent = item->parentItem();
        // A mouse area is excused only when its direct parent has a name; every other unnamed
        // pressable item is reported.
        if (!item->inherits("QQuickMouseArea") || parent == nullptr ||
            accessibleName(parent).isEmpty()) {
            unnamed.append(described(item));
        }
    }
    for (QQuickItem* child : item->childItems()) {
        collectUnnamed(child, unnamed);
    }
}

}  // namespace

namespace {

// Hidden subtrees are skipped; each shown non-blank text is kept trimmed.
void collectShownTexts(QQuickItem* item, QStringList& texts) {
    if (!shown(item)) {
        return;
    }
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString().trimmed();
        if (!text.isEmpty()) {
            texts.append(text);
        }
    }
    for (QQuickItem* child : item->childItems()) {
        collectShownTexts(child, texts);
    }
}

// The English texts `locale` words otherwise, without the ones with parameters.
QSet<QString> textsWordedOtherwise(AppLocale locale) {
    // Gives an empty set, so nothing is flagged, when the locale's table cannot be read or parsed.
    QSet<QString> english;
    QFile file(ResourceTextTableSource::resourcePath(locale));
    if (!file.open(QIODevice::ReadOnly)) {
        return english;
    }
    const TextTableResult own = parseTextTable(locale, file.readAll());
    if (!own.ok()) {
        return english;
    }
    const TextTablePtr base = englishTextTable();
    // English wording the language keeps for some key may show under any key with it.
    QSet<QString> kept;
    for (int key = 0; key < kTextKeyCount; ++key) {
        const QString& text = base->texts[std::size_t(key)];
        const QString& theirs = (*own)->texts[std::size_t(key)];
        // Texts containing '{' are left out, whatever the locale does with them.
        if (text.contains(u'{')) {
            continue;
        }
        // A key with no translation (null) or with the same wording keeps its English.
        if (!theirs.isNull() && theirs != text) {
            english.insert(text.trimmed());
        } else {
            kept.insert(text.trimmed());
        }
    }
    // Wording kept under any key is removed: if one key translates "OK" but another keeps "OK", a
    // shown "OK" is not reported.
    return english - kept;
}

}  // namespace

QStringList untranslatedTexts(QQuickItem* root, AppLocale locale) {
    QStringList found;
    // A null root or an English run has nothing to compare and returns an empty list.
    if (root == nullptr || locale == AppLocale::en) {
        return found;
    }
    // The set is built once per locale and kept for the rest of the process.
    static std::map<AppLocale, QSet<QString>> byLocale;
    if (!byLocale.contains(locale)) {
        byLocale.emplace(locale, textsWordedOtherwise(locale));
    }
    const QSet<QString>& english = byLocale.at(locale);
    QStringList shownTexts;
    collectShownTexts(root, shownTexts);
    // Only whole trimmed texts match; English inside a longer text is not found.
    for (const QString& text : shownTexts) {
        if (english.contains(text)) {
            found.append(text);
        }
    }
    return found;
}

QStringList unnamedControls(QQuickItem* root) {
    QStringList unnamed;
    if (root != nullptr) {
        collectUnnamed(root, unnamed);
    }
    return unnamed;
}

QStringList cutTexts(QQuickItem* root) {
    QStringList cut;
    if (root != nullptr) {
        collectCutTexts(root, cut);
    }
    return cut;
}

// The file's path goes into the failed list that finish reports.
bool Output::save(const QImage& image, const QString& name, QQuickWindow* window) const {
    const QString file = path(name);
    const bool passed = check(image, file, window);
    if (!passed) {
        failed->append(file);
    }
    return passed;
}

bool Output::grab(QQuickWindow& window, const QString& name) const {
    return save(window.grabWindow(), name, &window);
}

// Returns 0 only when no picture failed and the caller says the run was complete.
int Output::finish(bool complete) const {
    for (const QString& file : *failed) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(file));
    }
    if (!complete) {
        std::fprintf(stderr, "%s: not every picture was taken\n", qPrintable(program));
    }
    return failed->isEmpty() && complete ? 0 : 1;
}

// The picture is written before any check, so a failing one is still on disk. A one-colour picture
// fails at once; with a window, all three tree checks run and print every finding before the
// result is decided.
bool Output::check(const QImage& image, const QString& file, QQuickWindow* window) const {
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(file));
    if (isBlank(image)) {
        std::fprintf(stderr, "%s: nothing drawn (one colour only)\n", qPrintable(file));
        return false;
    }
    if (window != nullptr) {
        const QStringList cut = cutTexts(window->contentItem());
        for (const QString& text : cut) {
            std::fprintf(stderr, "%s: text cut short: \"%s\"\n", qPrintable(file),
                         qPrintable(text));
        }
        const QStringList unnamed = unnamedControls(window->contentItem());
        for (const QString& control : unnamed) {
            std::fprintf(stderr, "%s: no accessible name: %s\n", qPrintable(file),
                         qPrintable(control));
        }
        // The language check runs only when checksLanguage is set, against the locale currently in
        // use.
        const QStringList english =
            checksLanguage
                ? untranslatedTexts(window->contentItem(), services->locale().currentLocale())
                : QStringList();
        for (const QString& text : english) {
            std::fprintf(stderr, "%s: text in English: \"%s\"\n", qPrintable(file),
                         qPrintable(text));
        }
        return cut.isEmpty() && unnamed.isEmpty() && english.isEmpty();
    }
    return true;
}

// Returns 2 for missing arguments, 1 when the folder, state or locale cannot be set up, and 0 once
// `output` is ready.
int prepare(int argc, char** argv, const char* program, Output& output) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s_screenshots <output folder> <label>\n", program);
        return 2;
    }
    output.program = QString::fromLatin1(program);
    output.dir = QString::fromLocal8Bit(argv[1]);
    output.label = QString::fromLocal8Bit(argv[2]);
    // As under a screen reader: controls fill in their accessible names only then.
    QAccessible::setActive(true);
    // The state lives in a fresh temporary folder for each run.
    output.stateFolder = std::make_shared<QTemporaryDir>();
    output.services = std::make_shared<AppServices>(logFreeParts());
    if (!QDir().mkpath(output.dir) || !output.stateFolder->isValid() ||
        !applyLocale(output.services->locale())) {
        std::fprintf(stderr, "cannot prepare the output folder, the state or the language\n");
        return 1;
    }
    // The state store opens only after the folder is known to be valid, and every run begins in
    // the light theme.
    output.services->openStateStore(output.stateFolder->path());
    output.services->themePreference().setPreference(ThemePreference::light);
    return 0;
}

std::unique_ptr<QQuickItem> createRootView(QQmlEngine& engine, QQuickWindow& window,
                                           AppServices& app, const QVariantMap& services) {
    // Properties start from the application's root view set. The seven page objects start as null,
    // and entries in `services` replace any of them.
    QQmlComponent component(&engine, orvelAppUrl());
    QVariantMap properties = app.rootViewProperties();
    for (const char* name : {"mePage", "clipboardLayer", "sendPage", "detailPage", "recordPages",
                             "prompts", "activity"}) {
        properties.insert(QString::fromLatin1(name), QVariant::fromValue<QObject*>(nullptr));
    }
    properties.insert(services);
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    // On success the same object passes from the QObject owner to a QQuickItem owner, so it is
    // deleted only once.
    root.release();
    item->setParentItem(window.contentItem());
    return std::unique_ptr<QQuickItem>(item);
}

namespace {

// Used in the initializer list, where no statement can stand: it makes the bridge before its
// events are asked for.
CoreEvents& madeEvents(AppServices& app) {
    app.makeBridge();
    return app.events();
}

}  // namespace

// The references point at the app's own services. The clipboard layer and the offline send page
// are made here and handed to the view by open().
Stage::Stage(QSize size, AppServices& app)
    : app(app),
      toasts(app.toasts()),
      telemetry(app.telemetry()),
      router(app.router()),
      windowStyle(app.windowStyle()),
      preference(app.themePreference()),
      clipboardLayer(std::make_unique<ClipboardReceiveLayerController>(
          madeEvents(app), telemetry, ClipboardReceiveLayerController::systemClipboard(), toasts)),
      sendPage(std::make_unique<OfflineSendPageContext>(toasts, telemetry)) {
    registerPlimoQmlModules(engine, app.locale());
    window.resize(size);
    window.show();
}

Stage::~Stage() {
    // The render context keeps each picture's texture until the picture leaves Qt's image cache
    // and a frame follows. The cache lets unused pictures go a few every half minute and the
    // rest only at exit, after the render context has gone with the application, so those
    // textures would never be freed: drop the view, empty the cache and draw once while the
    // window still renders.
    root.reset();
    // Deletes the objects scheduled with deleteLater, so the view's items are gone before the
    // resources are released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.releaseResources();
    // One grab draws the frame that the comment above needs for the textures to be freed.
    window.grabWindow();
}

// clipboardLayer and sendPage are added after `services` is copied, so they replace any same-named
// entries. Returns false when the root view could not be made.
bool Stage::open() {
    QVariantMap all = services;
    all.insert(QStringLiteral("clipboardLayer"),
               QVariant::fromValue<QObject*>(clipboardLayer.get()));
    all.insert(QStringLiteral("sendPage"), QVariant::fromValue<QObject*>(sendPage.get()));
    root = createRootView(engine, window, app, all);
    return root != nullptr;
}

}  // namespace screenshots
