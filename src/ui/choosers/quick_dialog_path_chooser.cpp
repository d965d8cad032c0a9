/*
 * Shows QtQuick.Dialogs file and folder dialogs from inline QML and awaits the person's answer as
 * a coroutine. chooseFiles and chooseFolder both go through run(). run() builds the dialog, opens
 * it at the start folder, waits for accepted or rejected and reads the result property. The
 * callers keep only local-file paths and pass them to the start folder, so the next dialog opens
 * where this one ended. run() throws PathChooserError when no dialog can be made or shown.
 */
#include "ui/choosers/quick_dialog_path_chooser.h"

#include "i18n/app_locale.h"
#include "i18n/locale_settings.h"
#include "ui/choosers/qt_own_texts.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <memory>

Q_LOGGING_CATEGORY(lcPathChooser, "plimo.chooser")

namespace {

// Turns the dialog's accepted()/rejected() into one signal that can be awaited.
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public Q_SLOTS:
    void accept() { Q_EMIT finished(true); }
    void reject() { Q_EMIT finished(false); }
Q_SIGNALS:
    void finished(bool accepted);
};

// Qt's built-in folder chooser (where the system has none) selects a subfolder of the folder
// it shows, none in a folder without subfolders, and its Open needs a selection: there the
// folder shown is selected, so it can be chosen.
class ShownFolderSelector : public QObject {
    Q_OBJECT
public:
    // Called at once, so the folder shown on opening is selected too, not only the folders reached
    // later.
    explicit ShownFolderSelector(QObject* chooser) : QObject(chooser), chooser_(chooser) {
        connect(chooser, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(folderShown()));
        folderShown();
    }

    // The built-in folder chooser open over `window`, if one is.
    static QObject* shownOver(QWindow* window) {
        if (window == nullptr) {
            return nullptr;
        }
        // Searches the whole window tree, but only a visible object inheriting
        // QQuickFolderDialogImpl counts, so a built-in file chooser is never matched.
        const QList<QObject*> children = window->findChildren<QObject*>();
        for (QObject* child : children) {
            if (child->inherits("QQuickFolderDialogImpl") && child->property("visible").toBool()) {
                return child;
            }
        }
        return nullptr;
    }
public Q_SLOTS:
    void folderShown() {
        // Only fills an empty selection, so a subfolder the person selected stays selected.
        if (chooser_->property("selectedFolder").toUrl().isEmpty()) {
            chooser_->setProperty("selectedFolder", chooser_->property("currentFolder"));
        }
    }

private:
    QObject* chooser_;
};

QStringList localPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        // Non-local URLs are dropped, so an accepted answer holding only such URLs gives an empty
        // list, which callers read as a cancel.
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

}  // namespace

QuickDialogPathChooser::QuickDialogPathChooser(QQmlEngine* engine, QWindow* window,
                                               ChooserStartFolder& start)
    : engine_(engine), window_(window), start_(start) {}

QCoro::Task<QStringList> QuickDialogPathChooser::chooseFiles(QString title) {
    const QList<QUrl> urls =
        co_await run("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFiles }",
                     std::move(title), "selectedFiles");
    QStringList paths = localPaths(urls);
    start_.rememberFiles(paths);
    co_return paths;
}

QCoro::Task<QString> QuickDialogPathChooser::chooseFolder(QString title) {
    const QStringList paths = localPaths(co_await run("import QtQuick.Dialogs\nFolderDialog {}",
                                                      std::move(title), "selectedFolder"));
    // Cancelled, or nothing local chosen: the start folder is left as it was.
    if (paths.isEmpty()) {
        co_return QString();
    }
    start_.rememberFolder(paths.first());
    co_return paths.first();
}

QCoro::Task<QList<QUrl>> QuickDialogPathChooser::run(const QByteArray& dialogSource, QString title,
                                                     const char* resultProperty) {
    if (!engine_) {
        qCWarning(lcPathChooser) << "no QML engine for the dialog";
        throw PathChooserError("no QML engine for the dialog");
    }
    // Built-in choosers show Qt's own "Open" and "Cancel".
    useQtOwnTextsIn(appLocaleToQLocale(t().locale()));
    QQmlComponent component(engine_);
    component.setData(dialogSource, QUrl());
    // Owned by this frame: destroyed when run() returns or throws, taking the DialogOutcome and
    // any ShownFolderSelector, both its children, with it.
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        qCWarning(lcPathChooser) << "dialog could not be made:" << component.errorString();
        throw PathChooserError("the dialog could not be made");
    }
    dialog->setProperty("title", title);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(start_.folder()));
    if (window_) {
        dialog->setProperty("parentWindow", QVariant::fromValue(window_.data()));
    }
    auto* outcome = new DialogOutcome(dialog.get());
    QObject::connect(dialog.get(), SIGNAL(accepted()), outcome, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), outcome, SLOT(reject()));
    // A dialog that cannot be shown (no system chooser and no window for the built-in one)
    // stays hidden and would never answer.
    if (!QMetaObject::invokeMethod(dialog.get(), "open") || !dialog->property("visible").toBool()) {
        qCWarning(lcPathChooser) << "dialog could not be shown";
        throw PathChooserError("the dialog could not be shown");
    }
    // Only where Qt's built-in folder chooser took the system's place; the selector becomes a
    // child of that chooser.
    if (QObject* builtIn = ShownFolderSelector::shownOver(window_)) {
        new ShownFolderSelector(builtIn);
    }

    const std::optional<bool> accepted = co_await qCoro(outcome, &DialogOutcome::finished);
    // A rejected dialog and an awaited signal that gave no value both count as cancelled: an empty
    // list.
    if (!accepted.value_or(false)) {
        co_return {};
    }
    const QVariant result = dialog->property(resultProperty);
    // selectedFiles gives a URL list; selectedFolder gives a single URL, wrapped here as a list of
    // one.
    if (result.canConvert<QList<QUrl>>()) {
        co_return result.value<QList<QUrl>>();
    }
    co_return QList<QUrl>{result.toUrl()};
}

#include "quick_dialog_path_chooser.moc"
