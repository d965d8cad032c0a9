#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "bridge/core_requests.h"
#include "detail/detail_preview_scheduler.h"
#include "platform/desktop_file_reveal_helper.h"
#include "ui/toast/toast_kind.h"

// What the detail page reaches outside itself: the core's item pages, thumbnails, the
// opener, the file manager, toasts and the clipboard.
class RumEventSink;

struct TransferDetailServices {
    using FetchPage = std::function<CoreTask<core2app::Response_PageTransferItems>(
        core2app::Request_PageTransferItems)>;
    using Toast = std::function<void(const QString& message, AppToastKind kind)>;

    FetchPage fetchPage;
    // Empty: a preview facade of the page's own.
    DetailPreviewScheduler::Builder thumbnails;
    // Opens a file with its default application and reports failures itself.
    std::function<QCoro::Task<void>(QString path, QPointer<QObject> context)> openFile;
    std::function<QCoro::Task<DesktopFileRevealResult>(QString path, bool isDirectory)> reveal;
    Toast toast;
    std::function<void(const QString& text)> copyText;
    // Text of a catalogue key in the current language.
    std::function<QString(const QString& key)> text;
    // After a page closed: gives the memory its rows held back to the system. May be empty.
    std::function<void()> pageClosed;

    // Item pages from `fetchPage`; the desktop opener (its outcome told through `toast`, its
    // opens to `telemetry`), file manager and clipboard; toasts through `toast`; texts in the
    // current language. `telemetry` outlives the services.
    static TransferDetailServices desktop(FetchPage fetchPage, Toast toast,
                                          RumEventSink& telemetry);
    // The text of `key` in the current language, the key itself when the table has none.
    static QString catalogueText(const QString& key);
};
