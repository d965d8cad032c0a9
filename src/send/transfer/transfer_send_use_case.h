#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "bridge/core_error.h"
#include "bridge/proto_fwd.h"
#include "common/error/result.h"
#include "send/transfer/transfer_selected_item.h"

class CoreRequests;
class RumEventSink;
class TransferPreviewBackgroundBinder;
class WaitSendItemBuilder;

struct TransferSendParams {
    QList<TransferSelectedResource> resources;  // folders first, as the selection shows them
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<core2app_entity::DevicePlatform> platform;
    QString payload;  // telemetry label of the content
};

enum class TransferSendFailureType {
    emptySelection,
    noDeviceSelected,
    directoryToMobileNotAllowed,
    coreError,
    exception
};

// A file send the core took: how many items, to which device.
struct TransferSent {
    qint64 itemCount = 0;
    QString deviceName;
};

// Why a file send did not start; the kind is unknown for a result a view gave back.
struct TransferSendFailure {
    std::optional<TransferSendFailureType> type;
    std::optional<QString> message;
    std::optional<CoreRefusal> refusal = {};  // why the core refused, when it said
};

using TransferSendResult = Result<TransferSent, TransferSendFailure>;

// The two parts of a send: the files and the pasted text. A send may outlive the page that
// started it.
class TransferSender {
public:
    virtual ~TransferSender() = default;
    virtual QCoro::Task<TransferSendResult> sendFiles(TransferSendParams params) = 0;
    // The text to the device `deviceId`; the error text when it was not delivered.
    virtual QCoro::Task<Result<void, QString>> sendText(std::optional<QString> deviceId,
                                                        QString text) = 0;

protected:
    TransferSender() = default;
    TransferSender(const TransferSender&) = default;
    TransferSender& operator=(const TransferSender&) = default;
};

// The sends over the core: checks a file send, builds the request, sends it, then binds previews
// in the background. Keeps no state between sends; copies share their parts, so a send goes on
// when its sender is gone.
class TransferSendUseCase final : public TransferSender {
public:
    // Sends through the core's `caller` and reports each send to `telemetry`; both outlive
    // every send.
    TransferSendUseCase(CoreRequests& caller, TransferPreviewBackgroundBinder binder,
                        WaitSendItemBuilder builder, RumEventSink& telemetry);

    // Never throws; every failure is a result.
    QCoro::Task<TransferSendResult> sendFiles(TransferSendParams params) override;
    // The text part (sendClipboardTextPart). Never throws.
    QCoro::Task<Result<void, QString>> sendText(std::optional<QString> deviceId,
                                                QString text) override;

    // The items of a request, in the resources' order.
    QCoro::Task<QList<core2app_entity::WaitSendItem>> buildWaitSendItems(
        QList<TransferSelectedResource> resources) const;

private:
    struct Parts;
    std::shared_ptr<const Parts> parts_;
};

// The text part of a send, reported to `telemetry`: delivered, or the error text. Never throws.
QCoro::Task<Result<void, QString>> sendClipboardTextPart(CoreRequests& caller,
                                                         std::optional<QString> deviceId,
                                                         QString text, RumEventSink& telemetry);

// The toast text of a failed file send.
QString transferSendFailureMessage(const TransferSendResult& result);

// Views: the use case and the text part over the core's caller, both handed in by whoever makes
// it; `onFilesSent: (result) => ...`.
class TransferSendService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its use case and the core's caller")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // Over a copy of `useCase` (the copies share their parts); the text part reports to
    // `telemetry`.
    TransferSendService(TransferSendUseCase useCase, CoreRequests& caller, RumEventSink& telemetry,
                        QObject* parent = nullptr);

    // params: {resources: [{path, isDirectory}], deviceId, deviceName, platform (number),
    // payload}. Answered by filesSent().
    Q_INVOKABLE void sendFiles(const QVariantMap& params);
    // Answered by textSent().
    Q_INVOKABLE void sendText(const QString& deviceId, const QString& text);

    bool busy() const { return running_ > 0; }

    static QVariantMap toVariant(const TransferSendResult& result);
    static TransferSendParams paramsFromVariant(const QVariantMap& map);

signals:
    void filesSent(const QVariantMap& result);
    // `error` "" when the text was delivered.
    void textSent(const QString& error);
    void busyChanged();

private:
    QCoro::Task<void> runFiles(TransferSendParams params);
    QCoro::Task<void> runText(QString deviceId, QString text);

    TransferSendUseCase useCase_;
    CoreRequests& caller_;
    RumEventSink& telemetry_;
    int running_ = 0;
};
