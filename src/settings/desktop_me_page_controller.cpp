/*
 * Drives the settings page: it loads the download setting and this device's information from the
 * core, renames the device, chooses and opens the download folder, opens official links and
 * forwards theme choices. Dependencies come from a page context or the constructor, and without
 * them loads and saves return at once. Each async task holds a QPointer to the controller and
 * checks it after its awaits, so a reply that lands after the page is gone changes nothing. The
 * view's derived values (error text, subtitles, whether the name can be edited) are computed from
 * the loading, saving and error fields and re-read on stateChanged.
 */
#include "settings/desktop_me_page_controller.h"
#include "ui/toast/toast_sink.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <utility>

#include "bridge/core_requests.h"
#include "common/time/time_limit.h"
#include "configs/official_channels.h"
#include "configs/theme/theme_preference_model.h"
#include "platform/default_download_path_helper.h"
#include "platform/device_name_helper.h"
#include "platform/platform_helper.h"
#include "platform/system_opener.h"
#include "ui/choosers/quick_dialog_path_chooser.h"

Q_LOGGING_CATEGORY(lcDesktopMe, "plimo.desktop.me")

namespace {

// The core's own message is used only when it is present and non-empty; otherwise the given
// localized fallback is shown.
QString messageOr(const CoreError& error, const QString& fallback) {
    return error.message && !error.message->isEmpty() ? *error.message : fallback;
}

// This device's information, counted as failed with a time-out after `limit`.
QCoro::Task<CoreResult<core2app::Response_GetLocalDeviceInfo>> readDeviceBounded(
    CoreRequests* caller, Clock& clock, std::chrono::milliseconds limit, QString timeoutText) {
    // A read that does not answer within `limit` ends as a timeout error carrying `timeoutText`,
    // so a stalled core still ends the page's loading state.
    return withTimeLimit<CoreResult<core2app::Response_GetLocalDeviceInfo>>(
        caller->getLocalDeviceInfo(), clock, limit,
        CoreError(CoreErrorCode::timeout, std::move(timeoutText)));
}

// Any control character, such as a newline, makes the path unusable before the file system is
// asked about it.
bool hasControlCharacter(const QString& path) {
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

}  // namespace

DesktopMePageController::DesktopMePageController(QObject* parent) : QObject(parent) {
    // The texts among the state follow the language.
    connect(&texts_, &Translator::translationsChanged, this,
            &DesktopMePageController::stateChanged);
}

DesktopMePageController::DesktopMePageController(DesktopMeDependencies dependencies,
                                                 ThemePreferenceModel* theme, QObject* parent)
    : DesktopMePageController(parent) {
    // Delegation has already connected the language signal; the dependencies are stored before the
    // theme so the appearance model is bound with everything in place.
    deps_.emplace(dependencies);
    setThemePreference(theme);
}

DesktopMePageController::~DesktopMePageController() = default;

void DesktopMePageController::setContext(MePageContext* context) {
    if (context_ == context) {
        return;
    }
    context_ = context;
    if (context != nullptr) {
        // Later loads and saves use the current context's dependencies, and a null context clears
        // them so those calls return early.
        deps_.emplace(context->dependencies());
    } else {
        deps_.reset();
    }
    emit contextChanged();
}

void DesktopMePageController::componentComplete() {
    if (!deps_) {
        // Nothing to load from: the page stays empty rather than reach for other services.
        qmlWarning(this) << "the settings page was made without its context";
        return;
    }
    // componentComplete runs after QML has applied the initial properties, so a context set from
    // QML is already in deps_ here.
    load();
}

std::shared_ptr<PathChooser> DesktopMePageController::chooser() {
    if (deps_ && deps_->chooser != nullptr) {
        // Owned by whoever made the page, for the whole run.
        return std::shared_ptr<PathChooser>(deps_->chooser, [](PathChooser*) {});
    }
    // Made once and reused; ownStart_ holds the start folder that is passed to it and lives as
    // long as the controller.
    if (!ownChooser_) {
        ownStart_ = std::make_shared<ChooserStartFolder>(QDir::homePath());
        ownChooser_ = std::make_shared<QuickDialogPathChooser>(
            qmlEngine(this), view_ ? static_cast<QWindow*>(view_->window()) : nullptr, *ownStart_);
    }
    return ownChooser_;
}

std::shared_ptr<SystemOpener> DesktopMePageController::opener() {
    if (deps_ && deps_->opener != nullptr) {
        // Same pattern as the chooser: an injected opener is lent with an empty deleter, otherwise
        // one desktop opener is made lazily and reused.
        return std::shared_ptr<SystemOpener>(deps_->opener, [](SystemOpener*) {});
    }
    if (!ownOpener_) {
        ownOpener_ = makeDesktopSystemOpener();
    }
    return ownOpener_;
}

void DesktopMePageController::setThemePreference(ThemePreferenceModel* theme) {
    if (theme_ == theme) {
        return;
    }
    theme_ = theme;
    // The appearance list is pointed at the same model, so its checked row stays in step with this
    // preference.
    appearance_.setSource(theme);
    emit themePreferenceChanged();
}

QObject* DesktopMePageController::themePreferenceObject() const {
    return theme_;
}

void DesktopMePageController::setThemePreferenceObject(QObject* theme) {
    // A QML object that is not a ThemePreferenceModel casts to null, which unbinds the theme.
    setThemePreference(qobject_cast<ThemePreferenceModel*>(theme));
}

QString DesktopMePageController::text(const char* key) const {
    return texts_.t(QString::fromLatin1(key));
}

void DesktopMePageController::toast(const QString& message, AppToastKind kind) {
    // Without dependencies the message is dropped without any notice.
    if (deps_) {
        deps_->toasts.toast(kind, message);
    }
}

bool DesktopMePageController::showDeviceError() const {
    // Outside loading, a device that was never read successfully also counts as an error, even if
    // no error text was stored.
    return !loadingDevice_ && (deviceError_.has_value() || !devicePlatformIcon_.has_value());
}

QString DesktopMePageController::deviceErrorText() const {
    if (!showDeviceError()) {
        return {};
    }
    // An error with no stored text, such as a device never read, shows the generic read-failure
    // message.
    return deviceError_.value_or(text("desktopMe.readDeviceInfoFailed"));
}

QString DesktopMePageController::platformIcon() const {
    return devicePlatformIcon_.value_or(QString());
}

bool DesktopMePageController::canEditName() const {
    // Editing needs a successful device read with no read or rename in progress.
    return !loadingDevice_ && !savingName_ && devicePlatformIcon_.has_value() && !deviceError_;
}

QString DesktopMePageController::downloadSubtitle() const {
    // Loading wins over an error, and an error wins over the path; a blank path shows the not-set
    // text instead of an empty line.
    if (loadingSettings_) {
        return text("desktopMe.reading");
    }
    if (settingsError_) {
        return text("desktopMe.readFailedRetryHint");
    }
    const QString path = downloadPath().trimmed();
    return path.isEmpty() ? text("desktopMe.downloadPathNotSet") : path;
}

QString DesktopMePageController::downloadSubtitleTooltip() const {
    // A tooltip appears only when the subtitle is the path itself; a blank path yields an empty
    // tooltip.
    if (loadingSettings_ || settingsError_) {
        return {};
    }
    return downloadPath().trimmed();
}

bool DesktopMePageController::canOpenFolder() const {
    return !downloadPath().trimmed().isEmpty() && !loadingSettings_ && !savingPath_ &&
           !settingsError_;
}

// Cuts to the first `max` grapheme clusters, so a letter with its combining mark or a multi-unit
// emoji is never split. If the boundaries run out first, the text already fits and is returned
// whole. For example, max 2 on "e", a combining accent, "x", "y" keeps the accented "e" and "x".
QString DesktopMePageController::leftGraphemes(const QString& text, int max) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < max; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}

void DesktopMePageController::setNameFieldText(const QString& text) {
    const QString limited = leftGraphemes(text, kNameFieldMaxCharacters);
    // Returns only when nothing would change: the stored text and the view's text both equal the
    // cut result.
    if (limited == nameFieldText_ && limited == text) {
        return;
    }
    nameFieldText_ = limited;
    // Also when only the view's text was too long, so the view takes the cut text back.
    emit nameFieldTextChanged();
}

// Stores names from the core or from a revert without the grapheme cut or the view echo.
void DesktopMePageController::setNameField(const QString& text) {
    if (nameFieldText_ == text) {
        return;
    }
    nameFieldText_ = text;
    emit nameFieldTextChanged();
}

// Loading ends either way. Success replaces the field with the core's name, dropping any unsaved
// edit, while a failure keeps the previous name and icon but blocks editing through deviceError_.
void DesktopMePageController::applyDeviceReply(const DeviceReply& reply) {
    loadingDevice_ = false;
    if (reply) {
        devicePlatformIcon_ = PlatformHelper::toIcon(reply->deviceinfo().deviceplatform());
        deviceName_ = QString::fromStdString(reply->deviceinfo().devicename());
        deviceError_.reset();
        setNameField(deviceName_);
    } else {
        deviceError_ = messageOr(reply.error(), text("desktopMe.readDeviceInfoFailed"));
    }
}

QCoro::Task<> DesktopMePageController::loadPageData() {
    if (!deps_) {
        co_return;
    }
    QPointer<DesktopMePageController> self(this);
    loadingSettings_ = true;
    loadingDevice_ = true;
    settingsError_.reset();
    deviceError_.reset();
    emit stateChanged();

    // Both reads are requested before either is awaited; only the device read is bounded by
    // kDeviceReadLimit.
    auto settingRead = deps_->caller.getAppSetting();
    auto deviceRead = readDeviceBounded(&deps_->caller, deps_->clock, kDeviceReadLimit,
                                        text("desktopMe.getDeviceInfoTimeout"));
    const auto settingReply = co_await std::move(settingRead);
    const DeviceReply device = co_await std::move(deviceRead);
    if (!self) {
        co_return;
    }

    loadingSettings_ = false;
    if (settingReply) {
        downloadPath_ = QString::fromStdString(settingReply->appsetting().downloadpath());
    } else {
        settingsError_ = messageOr(settingReply.error(), text("desktopMe.readAppSettingsFailed"));
    }
    applyDeviceReply(device);
    // A successful read leaves edit mode because the field was just reset to the core's name; a
    // failed read leaves the mode as it was.
    if (device) {
        editingName_ = false;
    }
    emit stateChanged();
}

QCoro::Task<> DesktopMePageController::refreshLocalDeviceInfo(bool showLoading) {
    if (!deps_) {
        co_return;
    }
    QPointer<DesktopMePageController> self(this);
    // Without showLoading the page keeps showing its current state while the read runs, as after a
    // rename.
    if (showLoading) {
        loadingDevice_ = true;
        deviceError_.reset();
        emit stateChanged();
    }
    const DeviceReply device = co_await readDeviceBounded(
        &deps_->caller, deps_->clock, kDeviceReadLimit, text("desktopMe.getDeviceInfoTimeout"));
    if (!self) {
        co_return;
    }
    applyDeviceReply(device);
    emit stateChanged();
}

void DesktopMePageController::startEditDeviceName() {
    if (!canEditName()) {
        return;
    }
    editingName_ = true;
    setNameField(deviceName_);
    emit stateChanged();
    emit nameFieldFocusRequested();
}

void DesktopMePageController::cancelEditDeviceName() {
    if (!editingName_) {
        return;
    }
    editingName_ = false;
    setNameField(deviceName_);
    emit stateChanged();
}

QCoro::Task<> DesktopMePageController::saveDeviceNameOnBlur() {
    if (!editingName_ || !deps_) {
        co_return;
    }
    QPointer<DesktopMePageController> self(this);
    const QString previous = deviceName_;
    // An empty normalized name or an unchanged one restores the stored name without asking the
    // core.
    const QString candidate = DeviceNameHelper::normalize(nameFieldText_);
    editingName_ = false;
    if (candidate.isEmpty() || candidate == previous) {
        setNameField(previous);
        emit stateChanged();
        co_return;
    }

    savingName_ = true;
    // The new name is shown at once; a refused update restores `previous` below.
    deviceName_ = candidate;
    emit stateChanged();
    core2app::Request_UpdateDeviceInfo request;
    request.set_devicename(candidate.toStdString());
    const auto updated = co_await deps_->caller.updateDeviceInfo(std::move(request));
    if (!self) {
        co_return;
    }
    savingName_ = false;
    if (updated) {
        deviceError_.reset();
        emit stateChanged();
        toast(text("me.deviceNameUpdated"), AppToastKind::success);
        // A quiet re-read, so the page shows the name as the core now reports it.
        co_await refreshLocalDeviceInfo(false);
        co_return;
    }
    deviceName_ = previous;
    setNameField(previous);
    emit stateChanged();
    toast(messageOr(updated.error(), text("desktopMe.deviceNameUpdateFailed")),
          AppToastKind::error);
}

QCoro::Task<> DesktopMePageController::pickDirectoryTask() {
    QPointer<DesktopMePageController> self(this);
    // Holding the chooser across the await keeps a controller-made chooser alive through the
    // dialog even if the page goes.
    const std::shared_ptr<PathChooser> picker = chooser();
    QString path;
    // It opens in the current location, whatever other choosers chose last.
    picker->openNextIn(downloadPath().trimmed());
    try {
        path = co_await picker->chooseFolder(text("desktopMe.chooseDownloadDirectoryDialogTitle"));
    } catch (const std::exception& failure) {
        // A chooser failure is logged and toasted and never rethrown to the fire-and-forget
        // caller.
        qCWarning(lcDesktopMe).noquote()
            << QStringLiteral("[DesktopMe] directory picker failed: ") +
                   QString::fromLocal8Bit(failure.what());
        if (self) {
            toast(text("desktopMe.directoryAuthFailed"), AppToastKind::error);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    const QString trimmed = path.trimmed();
    // An empty path, as from a cancelled dialog, ends without any message.
    if (trimmed.isEmpty()) {
        co_return;
    }
    co_await saveDownloadPath(trimmed);
}

// Static and free of member state, so it can run on a worker thread. Relative, empty and
// control-character paths fail before the disk is touched.
bool DesktopMePageController::isWritableDownloadFolder(const QString& path) {
    if (path.isEmpty() || hasControlCharacter(path) || !QFileInfo(path).isAbsolute()) {
        return false;
    }
    return DefaultDownloadPathHelper::isWritableDirectory(path);
}

QCoro::Task<> DesktopMePageController::saveDownloadPath(QString path) {
    if (!deps_) {
        co_return;
    }
    QPointer<DesktopMePageController> self(this);
    // The caller pointer is taken before the await, so the update goes to the dependencies that
    // were in place when the save started.
    CoreRequests* caller = &deps_->caller;
    // The disk check runs on the Qt thread pool, keeping the UI thread free while the folder is
    // probed.
    const bool writable = co_await QtConcurrent::run(&isWritableDownloadFolder, path);
    if (!self) {
        co_return;
    }
    if (!writable) {
        toast(text("desktopMe.directoryNotWritable"), AppToastKind::error);
        co_return;
    }
    // While saving, opening the folder is disabled.
    savingPath_ = true;
    emit stateChanged();
    core2app::Request_UpdateAppSetting request;
    request.set_downloadpath(path.toStdString());
    const auto updated = co_await caller->updateAppSetting(std::move(request));
    if (!self) {
        co_return;
    }
    savingPath_ = false;
    if (updated) {
        // The stored path changes only once the core accepts it; a failure keeps the old path and
        // just toasts.
        downloadPath_ = path;
        settingsError_.reset();
    } else {
        toast(messageOr(updated.error(), text("desktopMe.saveFailed")), AppToastKind::error);
    }
    emit stateChanged();
}

QCoro::Task<> DesktopMePageController::openFolderTask() {
    QPointer<DesktopMePageController> self(this);
    const QString path = downloadPath();
    if (path.trimmed().isEmpty()) {
        toast(text("desktopMe.pathEmptyCannotOpen"), AppToastKind::error);
        co_return;
    }
    // A folder that vanished, or a path that names something else, is not handed on.
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isDir()) {
        toast(text("desktopMe.openFolderFailed"), AppToastKind::error);
        co_return;
    }
    // The opener is held across the await, so a controller-made opener survives until the open
    // finishes.
    const std::shared_ptr<SystemOpener> system = opener();
    const bool opened = co_await system->openFolder(path);
    // The failure toast is shown only if the page still exists.
    if (!opened && self) {
        toast(text("desktopMe.openFolderFailed"), AppToastKind::error);
    }
}

QCoro::Task<> DesktopMePageController::openOfficialChannel(QUrl link) {
    QPointer<DesktopMePageController> self(this);
    const std::shared_ptr<SystemOpener> system = opener();
    // An empty link counts as a failure without reaching the opener, because the && skips the
    // await.
    const bool opened = !link.isEmpty() && co_await system->openLink(link);
    if (!opened && self) {
        toast(text("me.openFailedRetry"), AppToastKind::error);
    }
}

void DesktopMePageController::openPrivacyPolicy() {
    // Every official link goes through the same opener and the same failure toast.
    openOfficialChannel(OfficialChannels::privacyPolicy());
}

void DesktopMePageController::openXiaohongshu() {
    openOfficialChannel(OfficialChannels::xiaohongshu());
}

void DesktopMePageController::openDouyin() {
    openOfficialChannel(OfficialChannels::douyin());
}

void DesktopMePageController::chooseAppearance(int preference) {
    // Only integers from 0 up to dark's value are accepted, so QML cannot cast an out-of-range
    // number into the enum; an unbound theme ignores the choice.
    if (!theme_ || preference < 0 || preference > static_cast<int>(ThemePreference::dark)) {
        return;
    }
    // A preference the model refuses to save is reported with the generic save-failed text.
    if (!theme_->setPreference(static_cast<ThemePreference>(preference))) {
        toast(text("desktopMe.saveFailed"), AppToastKind::error);
    }
}
