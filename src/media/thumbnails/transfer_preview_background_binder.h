#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "bridge/proto_fwd.h"
#include "common/error/result.h"
#include "media/thumbnails/send_preview_cache_helper.h"

// Builds the preview files the core asked for after a send and binds each to its
// file of the transfer; every file is deleted after its bind.
class TransferPreviewBackgroundBinder {
public:
    static constexpr int kMaxPreviews = 4;

    using PreviewBuilder = std::function<QCoro::Task<PreviewFileResult>(QString sourcePath)>;
    // Attaches one preview: the core took the file, or the error message.
    using BindCallback = std::function<QCoro::Task<Result<void, QString>>(
        core2app::TransferPreviewTarget target, QString previewPath)>;

    // Builds with SendPreviewCacheHelper::buildPreviewPathForPath.
    TransferPreviewBackgroundBinder();
    explicit TransferPreviewBackgroundBinder(PreviewBuilder builder);

    // The first four targets: previews built in parallel, then bound one after another in
    // the given order. Failures are logged; nothing leaves this call.
    QCoro::Task<void> buildAndBind(BindCallback bind,
                                   QList<core2app::TransferPreviewTarget> targets) const;

private:
    PreviewBuilder builder_;
};
