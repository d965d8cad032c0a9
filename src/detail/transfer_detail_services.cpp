/*
 * Assembles the desktop services the transfer detail page runs on: file actions that open, reveal
 * and copy, and a text catalogue backed by the translator. DesktopDetailParts holds these together
 * with the item pages and the toast sink and hands them out as one TransferDetailServices. Opening
 * goes through a shared Opener that reports outcomes as toasts and each open to telemetry.
 */
#include "detail/transfer_detail_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "i18n/translator.h"
#include "media/preview/preview_action_dispatcher.h"
#include "monitoring/habit_rum_reporter.h"
#include "platform/file_open_platform.h"
#include "platform/memory.h"
#include "ui/toast/toast_sink.h"

namespace {

class CatalogueTexts final : public TextCatalogue {
public:
    QString text(const QString& key, const QVariantMap&) const override {
        // An unknown key comes back as the key itself; the argument map is not used.
        return t().lookup(key).value_or(key);
    }
};

}  // namespace

// The desktop opener; tells how an open went through the toasts and each open to the telemetry.
class DesktopDetailFileActions::Opener : public OpenFileFeedback {
public:
    // dispatcher_ is built from platform_ and from this as feedback. It relies on platform_ being
    // declared, and so initialised, before it.
    Opener(ToastSink& toasts, RumEventSink& telemetry)
        : toasts_(toasts),
          platform_(makeDesktopFileOpenPlatform()),
          dispatcher_(PreviewActionDispatcher::defaultEnvironment(
              platform_.get(), this, [&telemetry](const QString& action, PreviewEntryKind kind) {
                  // A reporter is made for each open from the telemetry sink captured by
                  // reference, so that sink must outlive the Opener.
                  HabitRumReporter(telemetry).contentOpen(action, kind);
              })) {}

    void showInfo(const QString& message) override { toasts_.toast(AppToastKind::info, message); }
    void showError(const QString& message) override { toasts_.toast(AppToastKind::error, message); }

    QCoro::Task<void> openFile(QString path, QPointer<QObject> context) {
        return dispatcher_.openFile(std::move(path), std::move(context));
    }

private:
    ToastSink& toasts_;
    std::unique_ptr<FileOpenPlatform> platform_;
    PreviewActionDispatcher dispatcher_;
};

DesktopDetailFileActions::DesktopDetailFileActions(ToastSink& toasts, RumEventSink& telemetry)
    : opener_(std::make_shared<Opener>(toasts, telemetry)) {}

DesktopDetailFileActions::~DesktopDetailFileActions() = default;

QCoro::Task<void> DesktopDetailFileActions::openFile(QString path, QPointer<QObject> context) {
    // The opener stays while an open runs, even when these actions go.
    const std::shared_ptr<Opener> kept = opener_;
    co_await kept->openFile(std::move(path), std::move(context));
}

QCoro::Task<DesktopFileRevealResult> DesktopDetailFileActions::reveal(QString path,
                                                                      bool isDirectory) {
    // One reveal platform and helper are created on first use and shared by every instance for the
    // rest of the process.
    static const std::unique_ptr<FileRevealPlatform> platform = makeDesktopFileRevealPlatform();
    static DesktopFileRevealHelper helper(platform.get());
    co_return co_await helper.revealInFileManager(std::move(path), isDirectory);
}

void DesktopDetailFileActions::copyText(const QString& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

DesktopDetailParts::DesktopDetailParts(CoreRequests& caller, ToastSink& toasts,
                                       RumEventSink& telemetry)
    : corePages_(std::make_unique<CoreTransferItemPages>(caller)),
      pages_(*corePages_),
      files_(toasts, telemetry),
      toasts_(toasts),
      texts_(makeCatalogueTexts()) {}

// The pages are owned elsewhere and must outlive this object; corePages_ stays empty.
DesktopDetailParts::DesktopDetailParts(TransferItemPages& pages, ToastSink& toasts,
                                       RumEventSink& telemetry)
    : pages_(pages), files_(toasts, telemetry), toasts_(toasts), texts_(makeCatalogueTexts()) {}

DesktopDetailParts::~DesktopDetailParts() = default;

TransferDetailServices DesktopDetailParts::services() {
    return {.pages = pages_,
            .files = files_,
            .toasts = toasts_,
            .texts = *texts_,
            .pageClosed = &plimo::platform::releaseFreeHeap};
}

std::unique_ptr<TextCatalogue> makeCatalogueTexts() {
    return std::make_unique<CatalogueTexts>();
}
