/*
 * Turns a send request into core calls and reports each step to telemetry. TransferSendUseCase
 * checks the selection, builds wait-send items (folders directly, files through the builder),
 * sends them, then hands any preview targets to the background binder; its parts sit in one shared
 * const struct, so copies keep them alive. sendClipboardTextPart sends text alone, and
 * transferSendFailureMessage turns a failure into user text. TransferSendService wraps both for
 * QML, counting running sends for busyChanged and converting results to and from QVariantMaps.
 */
#include "send/transfer/transfer_send_use_case.h"

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "bridge/core_requests.h"
#include "common/error/type_name.h"
#include "core2app/entity/device.pb.h"
#include "core2app/ffi.pb.h"
#include "i18n/locale_settings.h"
#include "media/thumbnails/transfer_preview_background_binder.h"
#include "monitoring/habit_rum_reporter.h"
#include "monitoring/rum_monitor.h"
#include "send/transfer/phone_rules.h"
#include "send/transfer/wait_send_item_builder.h"

namespace {

std::string toStd(const QString& text) {
    return text.toStdString();
}

// Logs a failure under the same flow id as its intent so the two lines can be joined; reason is a
// core error code name or an exception type name.
void reportFailed(RumEventSink& telemetry, const QString& flowId, const QString& reason) {
    RumFields fields = RumFields::object();
    fields["flow_id"] = toStd(flowId);
    fields["side"] = "send";
    fields["result"] = "failed";
    fields["reason"] = toStd(reason);
    telemetry.reportLog(QStringLiteral("transfer_request_result"), std::move(fields));
}

// Binds one preview file to one file of the transfer; an error without a message gets the fixed
// fallback text below.
QCoro::Task<Result<void, QString>> bindPreview(CoreRequests* caller, qint64 transferId,
                                               core2app::TransferPreviewTarget target,
                                               QString previewPath) {
    core2app::Request_BindTransferPreview request;
    request.set_transferid(static_cast<uint64_t>(transferId));
    request.set_fileid(target.fileid());
    request.set_previewpath(previewPath.toStdString());
    const auto bound = co_await caller->bindTransferPreview(std::move(request));
    if (bound) {
        co_return Result<void, QString>::success();
    }
    co_return bound.error().message.value_or(QStringLiteral("bind preview failed"));
}

// Built outside the coroutine: GCC 12 mishandles lambdas built inside them.
TransferPreviewBackgroundBinder::BindCallback bindCallback(CoreRequests* caller,
                                                           qint64 transferId) {
    // Captures the caller and transfer id by value, so every later bind targets this transfer.
    return [caller, transferId](core2app::TransferPreviewTarget target, QString previewPath) {
        return bindPreview(caller, transferId, std::move(target), std::move(previewPath));
    };
}

}  // namespace

// Shared through a pointer to const, so every copy of the use case reads the same caller, binder,
// builder and sink.
struct TransferSendUseCase::Parts {
    CoreRequests* caller;
    TransferPreviewBackgroundBinder binder;
    WaitSendItemBuilder builder;
    RumEventSink& telemetry;
};

TransferSendUseCase::TransferSendUseCase(CoreRequests& caller,
                                         TransferPreviewBackgroundBinder binder,
                                         WaitSendItemBuilder builder, RumEventSink& telemetry)
    : parts_(std::make_shared<const Parts>(
          Parts{&caller, std::move(binder), std::move(builder), telemetry})) {}

QCoro::Task<QList<core2app_entity::WaitSendItem>> TransferSendUseCase::buildWaitSendItems(
    QList<TransferSelectedResource> resources) const {
    // Only non-folder paths go to the builder, in resource order; folders become items in the loop
    // below.
    QList<PickedMedia> files;
    for (const auto& resource : resources) {
        if (!resource.isDirectory) {
            PickedMedia file;
            file.path = resource.path;
            files.append(std::move(file));
        }
    }
    const auto parts = parts_;
    const QList<core2app_entity::WaitSendItem> fileItems =
        co_await parts->builder.buildFileItems(std::move(files));
    QList<core2app_entity::WaitSendItem> items;
    items.reserve(resources.size());
    qsizetype next = 0;
    // Restores the original order: resources [folder A, file b, file c] give A's directory item,
    // then fileItems[0], then fileItems[1]. It relies on the builder returning one item per file
    // given, in that order.
    for (const auto& resource : resources) {
        if (resource.isDirectory) {
            core2app_entity::WaitSendItem item;
            item.set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
            item.mutable_directory()->set_absolutedirectorypath(toStd(resource.path));
            items.append(std::move(item));
        } else {
            items.append(fileItems.at(next++));
        }
    }
    co_return items;
}

QCoro::Task<TransferSendResult> TransferSendUseCase::sendFiles(TransferSendParams params) {
    // Checks run in this order and stop at the first that fails, so an empty selection with no
    // device reports emptySelection; none of them logs anything.
    if (params.resources.isEmpty()) {
        co_return TransferSendFailure{TransferSendFailureType::emptySelection, std::nullopt};
    }
    if (!params.deviceId || params.deviceId->isEmpty()) {
        co_return TransferSendFailure{TransferSendFailureType::noDeviceSelected, std::nullopt};
    }
    // Folders are refused only when takesFolders says the target platform cannot take them.
    const bool hasFolder = std::any_of(params.resources.begin(), params.resources.end(),
                                       [](const auto& r) { return r.isDirectory; });
    if (hasFolder && !takesFolders(params.platform)) {
        co_return TransferSendFailure{TransferSendFailureType::directoryToMobileNotAllowed,
                                      std::nullopt};
    }

    // Everything below may outlive this use case: keep a copy (it shares the parts).
    const TransferSendUseCase local = *this;
    CoreRequests* const caller = local.parts_->caller;
    RumEventSink& telemetry = local.parts_->telemetry;

    // The intent is logged once the checks pass and before items are built; the same flow id goes
    // into every later log of this send.
    const QString flowId = telemetry.newFlowId();
    {
        RumFields fields = RumFields::object();
        fields["flow_id"] = toStd(flowId);
        fields["side"] = "send";
        fields["source"] = "desktop_send_files";
        fields["files"] = params.resources.size();
        fields["payload"] = toStd(params.payload);
        fields["dest_platform"] = toStd(HabitRumReporter::platformName(params.platform));
        telemetry.reportLog(QStringLiteral("transfer_intent"), std::move(fields));
    }
    // Phone targets get the original-bundle delivery profile, every other platform the static-only
    // one.
    const auto profile = isPhonePlatform(params.platform)
                             ? core2app_entity::DYNAMIC_PHOTO_DELIVERY_PROFILE_ORIGINAL_BUNDLE
                             : core2app_entity::DYNAMIC_PHOTO_DELIVERY_PROFILE_STATIC_ONLY;

    // A std::exception thrown while building items or calling the core lands in the catch below as
    // an exception failure, logged with its type name.
    try {
        const QList<core2app_entity::WaitSendItem> items =
            co_await local.buildWaitSendItems(params.resources);
        core2app::Request_SendFile request;
        for (const auto& item : items) {
            *request.add_waitsenditems() = item;
        }
        request.set_destdeviceid(toStd(*params.deviceId));
        request.set_dynamicphotodeliveryprofile(profile);
        request.set_protocolversion(2);

        auto reply = co_await caller->sendFile(std::move(request));
        // A core error is logged with its code name and returned with the core's message and
        // refusal.
        if (!reply) {
            reportFailed(telemetry, flowId, coreErrorCodeName(reply.error().code));
            co_return TransferSendFailure{TransferSendFailureType::coreError, reply.error().message,
                                          reply.error().refusal};
        }
        const qint64 transferId = static_cast<qint64>(reply->transferid());
        // The transfer id is tied to the flow only when the sink is a RumFacade; other sinks just
        // get the log below.
        if (auto* facade = dynamic_cast<RumFacade*>(&telemetry)) {
            facade->bindTransferFlow(transferId, flowId);
        }
        RumFields fields = RumFields::object();
        fields["flow_id"] = toStd(flowId);
        fields["transfer_key"] = toStd(RumMonitor::transferKey(transferId));
        fields["side"] = "send";
        fields["result"] = "request_created";
        telemetry.reportLog(QStringLiteral("transfer_request_result"), std::move(fields));
        // Preview binding starts only when the core names targets, and the call is made without
        // co_await.
        if (reply->previewtargets_size() > 0) {
            QList<core2app::TransferPreviewTarget> targets(reply->previewtargets().begin(),
                                                           reply->previewtargets().end());
            local.parts_->binder.buildAndBind(bindCallback(caller, transferId), targets);
        }
        // itemCount counts resources, each folder as one; a missing device name falls back to the
        // localized default.
        co_return TransferSent{
            params.resources.size(),
            params.deviceName.value_or(t().desktopTransfer().targetDeviceFallback())};
    } catch (const std::exception& e) {
        reportFailed(telemetry, flowId, readableTypeName(typeid(e)));
        co_return TransferSendFailure{TransferSendFailureType::exception,
                                      QString::fromUtf8(e.what())};
    }
}

QCoro::Task<Result<void, QString>> TransferSendUseCase::sendText(std::optional<QString> deviceId,
                                                                 QString text) {
    return sendClipboardTextPart(*parts_->caller, std::move(deviceId), std::move(text),
                                 parts_->telemetry);
}

QCoro::Task<Result<void, QString>> sendClipboardTextPart(CoreRequests& caller,
                                                         std::optional<QString> deviceId,
                                                         QString text, RumEventSink& sink) {
    // With no device the localized prompt comes back as the error, and nothing is sent or logged.
    if (!deviceId || deviceId->isEmpty()) {
        co_return t().desktopTransfer().selectTargetDevice();
    }
    core2app::Request_SendClipboardText request;
    request.set_destdeviceid(toStd(*deviceId));
    request.set_text(toStd(text));
    const auto sent = co_await caller.sendClipboardText(std::move(request));
    // Both outcomes log clipboard_sync with the text length in UTF-16 units; a failure goes to the
    // error log with its code name, and a missing message falls back to the localized failure
    // text.
    RumFields fields = RumFields::object();
    fields["side"] = "send";
    fields["ok"] = sent.ok();
    fields["chars"] = text.size();
    if (sent) {
        sink.reportLog(QStringLiteral("clipboard_sync"), std::move(fields));
        co_return Result<void, QString>::success();
    }
    fields["error_code"] = toStd(coreErrorCodeName(sent.error().code));
    sink.reportErrorLog(QStringLiteral("clipboard_sync"), std::move(fields));
    co_return sent.error().message.value_or(t().home().sendClipboardTextFailed());
}

QString transferSendFailureMessage(const TransferSendResult& result) {
    // A success, or a failure without a type, both give the generic text.
    if (result.ok() || !result.error().type) {
        return t().transferStatus().sendFailed();
    }
    const TransferSendFailure& failure = result.error();
    switch (*failure.type) {
        case TransferSendFailureType::emptySelection:
            return t().desktopTransfer().emptySelection();
        case TransferSendFailureType::noDeviceSelected:
            return t().desktopTransfer().selectTargetDevice();
        case TransferSendFailureType::directoryToMobileNotAllowed:
            return t().desktopTransfer().directoryToMobileNotAllowed();
        case TransferSendFailureType::coreError:
            // A core error shows its message inside the reason text when one came, otherwise the
            // generic text.
            return failure.message ? t().desktopTransfer().sendFailedReason(*failure.message)
                                   : t().transferStatus().sendFailed();
        case TransferSendFailureType::exception:
            return t().desktopTransfer().sendException();
    }
    return t().transferStatus().sendFailed();
}

TransferSendService::TransferSendService(TransferSendUseCase useCase, CoreRequests& caller,
                                         RumEventSink& telemetry, QObject* parent)
    : QObject(parent), useCase_(std::move(useCase)), caller_(caller), telemetry_(telemetry) {}

void TransferSendService::sendFiles(const QVariantMap& params) {
    // The returned task is dropped; the outcome reaches QML only through filesSent.
    runFiles(paramsFromVariant(params));
}

void TransferSendService::sendText(const QString& deviceId, const QString& text) {
    runText(deviceId, text);
}

QCoro::Task<void> TransferSendService::runFiles(TransferSendParams params) {
    // If the service is destroyed during the await, the coroutine stops there: running_ is
    // untouched and no signal is emitted.
    QPointer<TransferSendService> self(this);
    // The send goes on should the service go first.
    TransferSendUseCase useCase = useCase_;
    // running_ counts overlapping sends of both kinds; busyChanged fires only on the steps from 0
    // to 1 and from 1 to 0.
    if (++running_ == 1) {
        emit busyChanged();
    }
    const TransferSendResult result = co_await useCase.sendFiles(std::move(params));
    if (!self) {
        co_return;
    }
    if (--running_ == 0) {
        emit busyChanged();
    }
    emit filesSent(toVariant(result));
}

QCoro::Task<void> TransferSendService::runText(QString deviceId, QString text) {
    QPointer<TransferSendService> self(this);
    if (++running_ == 1) {
        emit busyChanged();
    }
    // An empty device id becomes no device, so sendClipboardTextPart answers with its
    // select-device message.
    const Result<void, QString> sent = co_await sendClipboardTextPart(
        caller_, deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId), text,
        telemetry_);
    if (!self) {
        co_return;
    }
    if (--running_ == 0) {
        emit busyChanged();
    }
    // An empty string means success; anything else is the error text.
    emit textSent(sent.ok() ? QString() : sent.error());
}

QVariantMap TransferSendService::toVariant(const TransferSendResult& result) {
    // failureType is -1 on success and for a failure without a type; message is a null QVariant
    // when there is none.
    if (result.ok()) {
        return {{QStringLiteral("success"), true},
                {QStringLiteral("itemCount"), result->itemCount},
                {QStringLiteral("deviceName"), result->deviceName},
                {QStringLiteral("failureType"), -1},
                {QStringLiteral("message"), QVariant()}};
    }
    const TransferSendFailure& failure = result.error();
    return {{QStringLiteral("success"), false},
            {QStringLiteral("itemCount"), qint64(0)},
            {QStringLiteral("deviceName"), QString()},
            {QStringLiteral("failureType"), failure.type ? static_cast<int>(*failure.type) : -1},
            {QStringLiteral("message"), failure.message ? QVariant(*failure.message) : QVariant()}};
}

TransferSendParams TransferSendService::paramsFromVariant(const QVariantMap& map) {
    TransferSendParams params;
    // Each resource map gives a path and a folder flag; a missing key reads as empty text or
    // false.
    for (const QVariant& value : map.value(QStringLiteral("resources")).toList()) {
        const QVariantMap resource = value.toMap();
        params.resources.append(
            TransferSelectedResource{resource.value(QStringLiteral("path")).toString(),
                                     resource.value(QStringLiteral("isDirectory")).toBool()});
    }
    // An empty device id or name stays unset, so sendFiles reports noDeviceSelected and the name
    // takes its fallback later.
    const QString deviceId = map.value(QStringLiteral("deviceId")).toString();
    if (!deviceId.isEmpty()) {
        params.deviceId = deviceId;
    }
    const QString deviceName = map.value(QStringLiteral("deviceName")).toString();
    if (!deviceName.isEmpty()) {
        params.deviceName = deviceName;
    }
    // A missing or null platform keeps the default of TransferSendParams; any other value is cast
    // from toInt, which gives 0 for non-numeric text.
    const QVariant platform = map.value(QStringLiteral("platform"));
    if (platform.isValid() && !platform.isNull()) {
        params.platform = static_cast<core2app_entity::DevicePlatform>(platform.toInt());
    }
    params.payload = map.value(QStringLiteral("payload")).toString();
    return params;
}
