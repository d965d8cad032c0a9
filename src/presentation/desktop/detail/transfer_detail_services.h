#pragma once

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "native/caller/ffi_caller.h"
#include "platform/desktop_file_reveal_helper.h"
#include "presentation/common/widgets/toast/toast_kind.h"
#include "presentation/desktop/detail/detail_preview_scheduler.h"

// What the detail page reaches outside itself: the core's item pages, thumbnails, the
// opener, the file manager, toasts and the clipboard.
struct TransferDetailServices {
    std::function<FFITask<core2app::Response_PageTransferItems>(
        core2app::Request_PageTransferItems)>
        fetchPage;
    // Empty: a preview facade of the page's own.
    DetailPreviewScheduler::Builder thumbnails;
    // Opens a file with its default application and reports failures itself.
    std::function<QCoro::Task<void>(QString path, QPointer<QObject> context)> openFile;
    std::function<QCoro::Task<DesktopFileRevealResult>(QString path, bool isDirectory)> reveal;
    std::function<void(const QString& message, AppToastKind kind)> toast;
    std::function<void(const QString& text)> copyText;
    // Text of a catalogue key in the current language.
    std::function<QString(const QString& key)> text;

    // The core's gateway, the desktop opener and file manager, the app's toasts.
    static TransferDetailServices system();

    // What pages made from now on use (tests and the screenshot program); none = system().
    static void setCurrent(std::optional<TransferDetailServices> services);
    static TransferDetailServices current();
};
