/*
 * Sends files through one use case built over the core's request caller and sends pasted text by a
 * separate clipboard-text call. Both paths report to the same telemetry sink.
 */
#include "send/transfer_sender.h"

#include "media/thumbnails/transfer_preview_background_binder.h"
#include "send/transfer/wait_send_item_builder.h"

CoreTransferSender::CoreTransferSender(CoreRequests& caller, RumEventSink& telemetry)
    : caller_(caller),
      telemetry_(telemetry),
      useCase_(std::make_shared<FfiTransferSendGateway>(caller), TransferPreviewBackgroundBinder(),
               WaitSendItemBuilder(), telemetry) {}

QCoro::Task<TransferSendResult> CoreTransferSender::sendFiles(TransferSendParams params) {
    // A copy shares the use case's parts: the send goes on if the sender goes first.
    const TransferSendUseCase useCase = useCase_;
    co_return co_await useCase.execute(std::move(params));
}

QCoro::Task<Result<void, QString>> CoreTransferSender::sendText(std::optional<QString> deviceId,
                                                                QString text) {
    // Text skips the use case entirely and goes straight to the clipboard-text call with the
    // stored caller and telemetry.
    return sendClipboardTextPart(caller_, std::move(deviceId), std::move(text), telemetry_);
}
