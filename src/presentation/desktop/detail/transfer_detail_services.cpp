/*
 * Gathers what the transfer detail page needs from outside it: the core's item pages, the desktop
 * file opener and file-manager reveal, app toasts, the clipboard and the translation catalogue. A
 * process-wide override can stand in for all of them. current() returns a copy of the override
 * when one is set, else a fresh system() bundle, and setCurrent(std::nullopt) goes back to
 * system(). The opener and reveal lambdas keep their platform, feedback and helper in
 * function-local statics, so these are built on first use and shared by every bundle. system()
 * leaves thumbnails empty.
 */
#include "presentation/desktop/detail/transfer_detail_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "media/preview/preview_action_dispatcher.h"
#include "platform/file_open_platform.h"
#include "presentation/common/widgets/toast/app_desktop_toast.h"

namespace {

class ToastFeedback : public OpenFileFeedback {
public:
    void showInfo(const QString& message) override { AppDesktopToast::info(message); }
    void showError(const QString& message) override { AppDesktopToast::error(message); }
};

// A function-local static, so the optional is constructed on its first call rather than at
// static-initialisation time.
std::optional<TransferDetailServices>& override() {
    static std::optional<TransferDetailServices> services;
    return services;
}

}  // namespace

TransferDetailServices TransferDetailServices::system() {
    TransferDetailServices services;
    services.fetchPage = [](core2app::Request_PageTransferItems request) {
        return FFICallerFactory::instance().caller.pageTransferItems(std::move(request));
    };
    services.openFile = [](QString path, QPointer<QObject> context) -> QCoro::Task<void> {
        // feedback and platform are declared before the dispatcher that holds pointers to them, so
        // as statics they are destroyed after it.
        static ToastFeedback feedback;
        static const std::unique_ptr<FileOpenPlatform> platform = makeDesktopFileOpenPlatform();
        static PreviewActionDispatcher dispatcher(
            PreviewActionDispatcher::defaultEnvironment(platform.get(), &feedback));
        co_await dispatcher.openFile(std::move(path), std::move(context));
    };
    services.reveal = [](QString path, bool isDirectory) -> QCoro::Task<DesktopFileRevealResult> {
        static const std::unique_ptr<FileRevealPlatform> platform = makeDesktopFileRevealPlatform();
        static DesktopFileRevealHelper helper(platform.get());
        co_return co_await helper.revealInFileManager(std::move(path), isDirectory);
    };
    services.toast = [](const QString& message, AppToastKind kind) {
        AppDesktopToast::show(message, kind);
    };
    services.copyText = [](const QString& text) {
        // Copying does nothing when no clipboard is returned.
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    };
    // A key missing from the catalogue comes back as itself, so the view shows the key rather than
    // empty text.
    services.text = [](const QString& key) { return t().lookup(key).value_or(key); };
    return services;
}

void TransferDetailServices::setCurrent(std::optional<TransferDetailServices> services) {
    override() = std::move(services);
}

TransferDetailServices TransferDetailServices::current() {
    // Returns a copy, so a page keeps the services it was built with even if setCurrent is called
    // later.
    return override() ? *override() : system();
}
