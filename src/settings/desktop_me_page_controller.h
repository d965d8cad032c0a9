#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "bridge/core_error.h"
#include "common/time/clock.h"
#include "i18n/translator.h"
#include "settings/appearance_options_model.h"
#include "settings/faq_items_model.h"
#include "ui/choosers/chooser_start_folder.h"
#include "ui/toast/toast_kind.h"

namespace core2app {
class Response_GetLocalDeviceInfo;
}  // namespace core2app

class CoreRequests;
class PathChooser;
class SystemOpener;
class ThemePreferenceModel;
class ToastSink;

// What the settings page talks to; all of it outlives the page. Without a chooser the page uses
// the Qt Quick folder dialog over its window, without an opener the desktop's.
struct DesktopMeDependencies {
    CoreRequests& caller;
    Clock& clock;
    ToastSink& toasts;
    PathChooser* chooser = nullptr;
    SystemOpener* opener = nullptr;
};

// What the settings page works with, handed to the page by the application through the root
// view.
class MePageContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    explicit MePageContext(DesktopMeDependencies dependencies, QObject* parent = nullptr)
        : QObject(parent), dependencies_(dependencies) {}

    const DesktopMeDependencies& dependencies() const { return dependencies_; }

private:
    DesktopMeDependencies dependencies_;
};

// The logic of the settings page ("Me"): this device's profile and name, the appearance, the
// received-files location, the FAQ and the official links. The view only binds to it. Made
// afresh for every visit; work that finishes after it is gone changes nothing.
class DesktopMePageController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The view the page lives in (for the folder dialog's window); set by the view.
    Q_PROPERTY(QQuickItem* view MEMBER view_ NOTIFY viewChanged)
    // The MePageContext of the root view; set once, before the page completes.
    Q_PROPERTY(MePageContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The ThemePreferenceModel of the root view.
    Q_PROPERTY(QObject* themePreference READ themePreferenceObject WRITE setThemePreferenceObject
                   NOTIFY themePreferenceChanged)
    Q_PROPERTY(AppearanceOptionsModel* appearanceOptions READ appearanceOptions CONSTANT)
    // The FAQ of the desktop in the current language.
    Q_PROPERTY(FaqItemsModel* faqItems READ faqItems CONSTANT)

    Q_PROPERTY(bool loadingSettings READ loadingSettings NOTIFY stateChanged)
    Q_PROPERTY(bool savingPath READ savingPath NOTIFY stateChanged)
    Q_PROPERTY(QString downloadPath READ downloadPath NOTIFY stateChanged)
    Q_PROPERTY(bool hasSettingsError READ hasSettingsError NOTIFY stateChanged)
    Q_PROPERTY(bool loadingDevice READ loadingDevice NOTIFY stateChanged)
    Q_PROPERTY(bool savingName READ savingName NOTIFY stateChanged)
    Q_PROPERTY(bool showDeviceError READ showDeviceError NOTIFY stateChanged)
    Q_PROPERTY(QString deviceErrorText READ deviceErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY stateChanged)
    Q_PROPERTY(QString platformIcon READ platformIcon NOTIFY stateChanged)
    Q_PROPERTY(bool editingName READ editingName NOTIFY stateChanged)
    Q_PROPERTY(
        QString nameFieldText READ nameFieldText WRITE setNameFieldText NOTIFY nameFieldTextChanged)
    Q_PROPERTY(bool canEditName READ canEditName NOTIFY stateChanged)

    Q_PROPERTY(QString downloadSubtitle READ downloadSubtitle NOTIFY stateChanged)
    Q_PROPERTY(bool downloadSubtitleIsError READ hasSettingsError NOTIFY stateChanged)
    Q_PROPERTY(QString downloadSubtitleTooltip READ downloadSubtitleTooltip NOTIFY stateChanged)
    Q_PROPERTY(bool canOpenFolder READ canOpenFolder NOTIFY stateChanged)
    Q_PROPERTY(bool changeEnabled READ changeEnabled NOTIFY stateChanged)

public:
    static constexpr std::chrono::milliseconds kDeviceReadLimit{5000};
    // What a person sees as characters; the name field accepts no more.
    static constexpr int kNameFieldMaxCharacters = 40;
    static constexpr const char16_t* kWriteTestFileName = u".plimo_write_test";

    // From QML: loading starts when the view is complete, with the services set by then.
    explicit DesktopMePageController(QObject* parent = nullptr);
    // From C++ (tests): over `dependencies`; load() starts loading.
    DesktopMePageController(DesktopMeDependencies dependencies, ThemePreferenceModel* theme,
                            QObject* parent = nullptr);
    ~DesktopMePageController() override;

    void classBegin() override {}
    void componentComplete() override;

    ThemePreferenceModel* themePreference() const { return theme_; }
    void setThemePreference(ThemePreferenceModel* theme);
    QObject* themePreferenceObject() const;
    void setThemePreferenceObject(QObject* theme);
    AppearanceOptionsModel* appearanceOptions() { return &appearance_; }
    FaqItemsModel* faqItems() { return &faq_; }
    MePageContext* context() const { return context_; }
    void setContext(MePageContext* context);

    bool loadingSettings() const { return loadingSettings_; }
    bool savingPath() const { return savingPath_; }
    QString downloadPath() const { return downloadPath_.value_or(QString()); }
    bool hasSettingsError() const { return settingsError_.has_value(); }
    std::optional<QString> settingsError() const { return settingsError_; }
    bool loadingDevice() const { return loadingDevice_; }
    bool savingName() const { return savingName_; }
    std::optional<QString> deviceError() const { return deviceError_; }
    bool showDeviceError() const;
    QString deviceErrorText() const;
    QString deviceName() const { return deviceName_; }
    QString platformIcon() const;
    bool editingName() const { return editingName_; }
    QString nameFieldText() const { return nameFieldText_; }
    // Keeps at most the first 40 user-perceived characters of what was typed or pasted.
    void setNameFieldText(const QString& text);
    bool canEditName() const;

    QString downloadSubtitle() const;
    QString downloadSubtitleTooltip() const;
    bool canOpenFolder() const;
    bool changeEnabled() const { return !loadingSettings_ && !savingPath_; }

    // The view's actions.
    Q_INVOKABLE void load() { loadPageData(); }
    Q_INVOKABLE void retryDevice() { refreshLocalDeviceInfo(true); }
    Q_INVOKABLE void startEditDeviceName();
    // Escape in the name field: the edit ends and the saved name comes back, nothing is sent.
    Q_INVOKABLE void cancelEditDeviceName();
    // The name field lost the focus (a click elsewhere, or Enter).
    Q_INVOKABLE void nameFieldFocusLost() { saveDeviceNameOnBlur(); }
    Q_INVOKABLE void pickDirectory() { pickDirectoryTask(); }
    Q_INVOKABLE void openFolder() { openFolderTask(); }
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openXiaohongshu();
    Q_INVOKABLE void openDouyin();
    Q_INVOKABLE void chooseAppearance(int preference);

    // The same steps as tasks, for callers that wait.
    QCoro::Task<> loadPageData();
    QCoro::Task<> refreshLocalDeviceInfo(bool showLoading);
    QCoro::Task<> saveDeviceNameOnBlur();
    QCoro::Task<> pickDirectoryTask();
    QCoro::Task<> saveDownloadPath(QString path);
    QCoro::Task<> openFolderTask();
    QCoro::Task<> openOfficialChannel(QUrl link);

    // Whether `path` can take received files: it names a folder without control characters,
    // the folder (with its missing parents) can be created, and a test file of its own can be
    // written and removed there. Blocks on the file system: run it off the UI thread.
    static bool isWritableDownloadFolder(const QString& path);
    // The first `max` user-perceived characters (grapheme clusters) of `text`.
    static QString leftGraphemes(const QString& text, int max);

signals:
    void viewChanged();
    void contextChanged();
    void themePreferenceChanged();
    void stateChanged();
    void nameFieldTextChanged();
    // The view puts the focus into the name field.
    void nameFieldFocusRequested();

private:
    using DeviceReply = CoreResult<core2app::Response_GetLocalDeviceInfo>;

    void applyDeviceReply(const DeviceReply& reply);
    void setNameField(const QString& text);
    void toast(const QString& message, AppToastKind kind);
    QString text(const char* key) const;

    std::shared_ptr<PathChooser> chooser();
    std::shared_ptr<SystemOpener> opener();

    // None until the page has its context: it stays empty.
    std::optional<DesktopMeDependencies> deps_;
    QPointer<MePageContext> context_;
    // The page's own chooser opens where this says: in the received files location.
    std::shared_ptr<ChooserStartFolder> ownStart_;
    std::shared_ptr<PathChooser> ownChooser_;
    std::shared_ptr<SystemOpener> ownOpener_;
    QPointer<QQuickItem> view_;
    QPointer<ThemePreferenceModel> theme_;
    AppearanceOptionsModel appearance_;
    FaqItemsModel faq_;
    Translator texts_;

    bool loadingSettings_ = true;
    bool savingPath_ = false;
    std::optional<QString> downloadPath_;
    std::optional<QString> settingsError_;
    bool loadingDevice_ = true;
    bool savingName_ = false;
    // Set once this device's information has been read.
    std::optional<QString> devicePlatformIcon_;
    QString deviceName_;
    std::optional<QString> deviceError_;
    bool editingName_ = false;
    QString nameFieldText_;
};
