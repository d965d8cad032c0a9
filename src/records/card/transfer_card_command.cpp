/*
 * Holds, for every record-card command, its log lines, catalogue keys, optional stop question,
 * optional decision name and the action to call, in a table indexed by the command's value, and
 * runs a command through that table. runTransferCardCommand logs, reports receive decisions, asks
 * the stop question, calls the action, reports the outcome and toasts a failure while the card's
 * object still exists. TransferCardCommands checks the command number and the id text, copies its
 * environment and emits finished when the command ends.
 */
#include "transfer_card_command.h"

#include <array>
#include <exception>

#include "common/logger/app_logger.h"
#include "i18n/translator.h"
#include "monitoring/habit_rum_reporter.h"
#include "monitoring/rum_ids.h"
#include "ui/dialog/danger_confirm.h"
#include "ui/toast/toast_sink.h"
#include "ui/transfer_id_text.h"

namespace {

using C = TransferCardCommand;
using A = TransferRecordActions;

// The stop question of a receive; only the body key differs between a running and a paused
// receive.
StopConfirmKeys receiveStop(const char* content) {
    return {QStringLiteral("records.receive.stopConfirmTitle"), QString::fromLatin1(content),
            QStringLiteral("records.receive.continueTransfer"),
            QStringLiteral("records.receive.stopTransfer")};
}

StopConfirmKeys sendStop(const char* content) {
    return {QStringLiteral("records.confirmStopTransferTitle"), QString::fromLatin1(content),
            QStringLiteral("records.continueTransfer"), QStringLiteral("records.stopTransfer")};
}

// Log lines are taken as UTF-8 and catalogue keys as Latin-1; commands without a question or a
// decision leave those empty.
TransferCardCommandSpec spec(const char* start, const char* success, const char* failure,
                             const char* reasonKey, const char* plainKey,
                             QCoro::Task<TransferActionResult> (A::*operation)(qint64),
                             std::optional<StopConfirmKeys> confirm = std::nullopt,
                             std::optional<QString> decision = std::nullopt) {
    return {QString::fromUtf8(start),      QString::fromUtf8(success),
            QString::fromUtf8(failure),    QString::fromLatin1(reasonKey),
            QString::fromLatin1(plainKey), std::move(confirm),
            std::move(decision),           operation};
}

// Entries must stay in the order of TransferCardCommand, because a command's value is its index.
// For example, stopPausedReceive, value 5, is the sixth entry: cancelReceive with the
// paused-receive question. The table is built once, on first use.
const std::array<TransferCardCommandSpec, 11>& specs() {
    static const std::array<TransferCardCommandSpec, 11> all = {
        spec("同意接收文件: ", "同意接收文件成功", "同意接收文件失败",
             "records.receive.acceptFailedReason", "records.receive.acceptFailed",
             &A::acceptReceive, std::nullopt, QStringLiteral("accept")),
        spec("拒绝接收文件: ", "拒绝接收文件成功", "拒绝接收文件失败",
             "records.receive.rejectFailedReason", "records.receive.rejectFailed",
             &A::rejectReceive, std::nullopt, QStringLiteral("reject")),
        spec("暂停接收文件: ", "暂停接收文件成功", "暂停接收文件失败",
             "records.receive.pauseFailedReason", "records.receive.pauseFailed", &A::pauseReceive),
        spec("继续接收文件: ", "继续接收文件成功", "继续接收文件失败",
             "records.receive.resumeFailedReason", "records.receive.resumeFailed",
             &A::resumeReceive),
        spec("取消接收文件: ", "取消接收文件成功", "取消接收文件失败",
             "records.receive.stopFailedReason", "records.receive.stopFailed", &A::cancelReceive,
             receiveStop("records.receive.stopConfirmContent")),
        spec("取消接收文件: ", "取消接收文件成功", "取消接收文件失败",
             "records.receive.stopFailedReason", "records.receive.stopFailed", &A::cancelReceive,
             receiveStop("records.receive.stopConfirmContentPaused")),
        spec("取消发送文件: ", "取消发送文件成功", "取消发送文件失败",
             "records.cancelSendFailedReason", "records.cancelSendFailed", &A::cancelSend),
        spec("暂停发送文件: ", "暂停发送文件成功", "暂停发送文件失败", "records.pauseFailedReason",
             "records.pauseFailed", &A::pauseSend),
        spec("继续发送文件: ", "继续发送文件成功", "继续发送文件失败", "records.resumeFailedReason",
             "records.resumeFailed", &A::resumeSend),
        spec("取消发送文件: ", "取消发送文件成功", "取消发送文件失败", "records.stopFailedReason",
             "records.stopFailed", &A::cancelSend, sendStop("records.confirmStopTransferMessage")),
        spec("取消发送文件: ", "取消发送文件成功", "取消发送文件失败", "records.stopFailedReason",
             "records.stopFailed", &A::cancelSend,
             sendStop("records.confirmStopTransferProgressMessage")),
    };
    return all;
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

}  // namespace

// std::array::at throws std::out_of_range for a value outside 0 to 10.
const TransferCardCommandSpec& transferCardCommandSpec(TransferCardCommand command) {
    return specs().at(static_cast<size_t>(command));
}

std::optional<QString> transferCardFailureText(const TransferCardCommandSpec& spec,
                                               const TransferActionResult& result,
                                               const TextCatalogue& texts) {
    const auto text = [&texts](const QString& key, const QVariantMap& params) {
        return texts.text(key, params);
    };
    if (result.ok()) {
        return std::nullopt;
    }
    if (const std::optional<CoreError>& coreError = result.error().coreError) {
        const QString reason =
            coreError->message.value_or(text(QStringLiteral("common.unknownError"), {}));
        // For example, a core error whose message is m fills the reason parameter of
        // failedReasonKey with m.
        return text(spec.failedReasonKey, {{QStringLiteral("reason"), reason}});
    }
    return text(spec.failedKey, {});
}

QCoro::Task<TransferActionResult> runTransferCardCommand(
    TransferCardCommand command, qint64 transferId, QPointer<QObject> mounted,
    TransferCardCommandEnvironment environment) {
    const TransferCardCommandSpec& spec = transferCardCommandSpec(command);
    // What the environment names outlives the card, which may go away while this waits.
    const TextCatalogue& texts = environment.texts;
    const auto text = [&texts](const QString& key, const QVariantMap& params) {
        return texts.text(key, params);
    };
    RumEventSink* telemetry = environment.telemetry;

    // The start line is logged before any question, so a stop the user then declines still leaves
    // it in the log.
    logger().info(spec.startLine + QString::number(transferId));
    // Only accept and reject carry a decision; each is reported on the press, before the call, and
    // only when a telemetry sink is given.
    if (spec.decision && telemetry) {
        HabitRumReporter(*telemetry)
            .receiveDecision(*spec.decision, QStringLiteral("card"), transferId);
    }
    TransferRecordActions& actions = environment.actions;
    if (spec.confirm) {
        const StopConfirmKeys& keys = *spec.confirm;
        const bool confirmed = co_await environment.confirm.confirmDanger(
            text(keys.title, {}), text(keys.content, {}), text(keys.cancel, {}),
            text(keys.confirm, {}));
        // A declined question counts as success: no action is called, nothing is reported or
        // toasted, and finished reports true.
        if (!confirmed) {
            co_return TransferActionResult::success();
        }
    }

    TransferActionResult result;
    // Any exception from the action becomes an exception error, so the result is always set and
    // the steps below still run.
    try {
        result = co_await (actions.*spec.operation)(transferId);
    } catch (const std::exception& e) {
        result = TransferActionError::exception(QString::fromUtf8(e.what()));
    } catch (...) {
        result = TransferActionError::exception(QStringLiteral("unknown exception"));
    }

    // The outcome report has the same fields as the prompt controller's. For example, a reject
    // that threw gives result failed and reason exception, and a core error gives its code name.
    if (spec.decision && telemetry) {
        RumFields fields = RumFields::object();
        fields["transfer_key"] = toStd(rumTransferKey(transferId));
        fields["side"] = "recv";
        fields["result"] = result.ok() ? toStd(*spec.decision == QLatin1String("accept")
                                                   ? QStringLiteral("accepted")
                                                   : QStringLiteral("rejected"))
                                       : std::string("failed");
        fields["action"] = toStd(*spec.decision);
        if (result.hasError()) {
            const std::optional<CoreError>& coreError = result.error().coreError;
            fields["reason"] =
                coreError ? toStd(coreErrorCodeName(coreError->code)) : std::string("exception");
        }
        telemetry->reportLog(QStringLiteral("transfer_request_result"), std::move(fields));
    }

    if (result.ok()) {
        logger().info(spec.successLine);
        co_return result;
    }
    // The failure is logged even when the card is gone; only the toast depends on mounted.
    logger().error(spec.failureLine, result.error().thrown);
    if (!mounted.isNull()) {
        if (const auto message = transferCardFailureText(spec, result, texts)) {
            environment.toasts.toast(AppToastKind::error, *message);
        }
    }
    co_return result;
}

TransferCardCommands::TransferCardCommands(TransferCardCommandEnvironment environment,
                                           QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

// A command number outside 0 to 10 or an id text that does not parse returns before anything is
// logged.
void TransferCardCommands::run(int command, const QString& transferId) {
    const auto id = TransferIdText::parse(transferId);
    if (command < 0 || command > int(TransferCardCommand::stopPausedSend) || !id) {
        return;
    }
    start(static_cast<TransferCardCommand>(command), *id);
}

QCoro::Task<> TransferCardCommands::start(TransferCardCommand command, qint64 transferId) {
    // finished is emitted only if this object still exists when the command ends. The same object
    // is passed as mounted, so its removal also drops the error toast.
    QPointer<TransferCardCommands> self(this);
    // The environment is copied so the command outlives its card.
    const auto environment = environment_;
    const TransferActionResult result =
        co_await runTransferCardCommand(command, transferId, QPointer<QObject>(this), environment);
    if (self) {
        emit self->finished(int(command), TransferIdText::format(transferId), result.ok());
    }
}
