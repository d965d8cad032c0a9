#include "detail/transfer_detail_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "media/preview/preview_action_dispatcher.h"
#include "monitoring/habit_rum_reporter.h"
#include "platform/file_open_platform.h"
#include "platform/memory.h"

namespace {

// The desktop opener; tells how an open went through the page's toasts and each open to the
// telemetry.
class ToastOpener : public OpenFileFeedback {
public:
    ToastOpener(TransferDetailServices::Toast toast, RumEventSink& telemetry)
        : toast_(std::move(toast)),
          platform_(makeDesktopFileOpenPlatform()),
          dispatcher_(PreviewActionDispatcher::defaultEnvironment(
              platform_.get(), this, [&telemetry](const QString& action, PreviewEntryKind kind) {
                  HabitRumReporter(telemetry).contentOpen(action, kind);
              })) {}

    void showInfo(const QString& message) override { toast_(message, AppToastKind::info); }
    void showError(const QString& message) override { toast_(message, AppToastKind::error); }

    QCoro::Task<void> openFile(QString path, QPointer<QObject> context) {
        return dispatcher_.openFile(std::move(path), std::move(context));
    }

private:
    TransferDetailServices::Toast toast_;
    std::unique_ptr<FileOpenPlatform> platform_;
    PreviewActionDispatcher dispatcher_;
};

}  // namespace

TransferDetailServices TransferDetailServices::desktop(FetchPage fetchPage, Toast toast,
                                                       RumEventSink& telemetry) {
    TransferDetailServices services;
    services.fetchPage = std::move(fetchPage);
    const auto opener = std::make_shared<ToastOpener>(toast, telemetry);
    services.openFile = [opener](QString path, QPointer<QObject> context) -> QCoro::Task<void> {
        // The opener stays while an open runs, even when the page goes.
        const std::shared_ptr<ToastOpener> kept = opener;
        co_await kept->openFile(std::move(path), std::move(context));
    };
    services.reveal = [](QString path, bool isDirectory) -> QCoro::Task<DesktopFileRevealResult> {
        static const std::unique_ptr<FileRevealPlatform> platform = makeDesktopFileRevealPlatform();
        static DesktopFileRevealHelper helper(platform.get());
        co_return co_await helper.revealInFileManager(std::move(path), isDirectory);
    };
    services.toast = std::move(toast);
    services.copyText = [](const QString& text) {
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    };
    services.text = &TransferDetailServices::catalogueText;
    services.pageClosed = &plimo::platform::releaseFreeHeap;
    return services;
}

QString TransferDetailServices::catalogueText(const QString& key) {
    return t().lookup(key).value_or(key);
}
