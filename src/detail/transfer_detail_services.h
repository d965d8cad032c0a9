#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "bridge/core_requests.h"
#include "detail/detail_preview_scheduler.h"
#include "platform/desktop_file_reveal_helper.h"

class CoreRequests;
class RumEventSink;
class TextCatalogue;
class ToastSink;

// The core's pages of a transfer's items.
class TransferItemPages {
public:
    virtual ~TransferItemPages() = default;
    virtual CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) = 0;
};

// What the detail page does with an item's file: open it with its default application (reporting
// failures itself), show it in the file manager, copy its path.
class DetailFileActions {
public:
    virtual ~DetailFileActions() = default;
    virtual QCoro::Task<void> openFile(QString path, QPointer<QObject> context) = 0;
    virtual QCoro::Task<DesktopFileRevealResult> reveal(QString path, bool isDirectory) = 0;
    virtual void copyText(const QString& text) = 0;
};

// What the detail page reaches outside itself; everything it names outlives the page.
struct TransferDetailServices {
    TransferItemPages& pages;
    DetailFileActions& files;
    ToastSink& toasts;
    const TextCatalogue& texts;
    // Empty: a preview facade of the page's own.
    DetailPreviewScheduler::Builder thumbnails = {};
    // After a page closed: gives the memory its rows held back to the system. None: nothing.
    void (*pageClosed)() = nullptr;
};

// The item pages of the core's `caller`, which outlives them.
class CoreTransferItemPages final : public TransferItemPages {
public:
    explicit CoreTransferItemPages(CoreRequests& caller) : caller_(caller) {}
    CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) override {
        return caller_.pageTransferItems(std::move(request));
    }

private:
    CoreRequests& caller_;
};

// The desktop opener (how an open went told through `toasts`, each open to `telemetry`), file
// manager and clipboard.
class DesktopDetailFileActions final : public DetailFileActions {
public:
    DesktopDetailFileActions(ToastSink& toasts, RumEventSink& telemetry);
    ~DesktopDetailFileActions() override;

    QCoro::Task<void> openFile(QString path, QPointer<QObject> context) override;
    QCoro::Task<DesktopFileRevealResult> reveal(QString path, bool isDirectory) override;
    void copyText(const QString& text) override;

private:
    class Opener;
    std::shared_ptr<Opener> opener_;
};

// The detail page's parts on the desktop: the desktop's file actions, toasts on `toasts`, texts
// of the current language, memory given back after a page closed. All it is handed outlives it.
class DesktopDetailParts {
public:
    // Item pages from the core's `caller`.
    DesktopDetailParts(CoreRequests& caller, ToastSink& toasts, RumEventSink& telemetry);
    // Item pages from `pages`.
    DesktopDetailParts(TransferItemPages& pages, ToastSink& toasts, RumEventSink& telemetry);
    ~DesktopDetailParts();

    TransferDetailServices services();

private:
    std::unique_ptr<CoreTransferItemPages> corePages_;
    TransferItemPages& pages_;
    DesktopDetailFileActions files_;
    ToastSink& toasts_;
    std::unique_ptr<TextCatalogue> texts_;
};

// Texts of the current language by catalogue key; a key the table lacks answers itself.
std::unique_ptr<TextCatalogue> makeCatalogueTexts();
