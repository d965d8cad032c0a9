#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

#include "transfer_record_actions.h"

class DangerConfirm;
class RumEventSink;
class TextCatalogue;
class ToastSink;

// Every button command of the record cards.
enum class TransferCardCommand {
    acceptReceive,
    rejectReceive,
    pauseReceive,
    resumeReceive,
    stopReceive,        // running receive: asks first
    stopPausedReceive,  // paused receive: asks first, warns that progress is lost
    cancelPendingSend,  // waiting send: no question
    pauseSend,
    resumeSend,
    stopSend,
    stopPausedSend,
};

// The texts of the stop question (catalogue keys).
struct StopConfirmKeys {
    QString title, content, cancel, confirm;
};

// What one command logs, calls and shows when it fails.
struct TransferCardCommandSpec {
    QString startLine;  // followed by the transfer id
    QString successLine;
    QString failureLine;
    QString failedReasonKey;  // "... {reason}"
    QString failedKey;        // without a reason
    std::optional<StopConfirmKeys> confirm;
    // "accept" or "reject" for the two decisions that report telemetry.
    std::optional<QString> decision;
    QCoro::Task<TransferActionResult> (TransferRecordActions::*operation)(qint64);
};

const TransferCardCommandSpec& transferCardCommandSpec(TransferCardCommand command);

// The error toast of a failed command; none for a success. A core error reads its message,
// or the unknown-error text when it has none; a thrown error gets the text without a reason.
std::optional<QString> transferCardFailureText(const TransferCardCommandSpec& spec,
                                               const TransferActionResult& result,
                                               const TextCatalogue& texts);

// The card command procedure: log, take the actions, ask for stops, call, log the outcome,
// report a failure as an error toast while the card is still there.
// Everything it names outlives the commands.
struct TransferCardCommandEnvironment {
    TransferRecordActions& actions;
    // The stop question.
    DangerConfirm& confirm;
    // The error toasts.
    ToastSink& toasts;
    const TextCatalogue& texts;
    // None: the decisions report no telemetry.
    RumEventSink* telemetry = nullptr;
};

// Runs one command; `mounted` is the card (its toast is skipped once it is gone).
QCoro::Task<TransferActionResult> runTransferCardCommand(
    TransferCardCommand command, qint64 transferId, QPointer<QObject> mounted,
    TransferCardCommandEnvironment environment);

// The commands as a card sees them: one per card, so a command that ends after its card was
// removed only logs. Made by TransferCardCommandServices.
class TransferCardCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the record page context")
public:
    enum Command {
        AcceptReceive = int(TransferCardCommand::acceptReceive),
        RejectReceive = int(TransferCardCommand::rejectReceive),
        PauseReceive = int(TransferCardCommand::pauseReceive),
        ResumeReceive = int(TransferCardCommand::resumeReceive),
        StopReceive = int(TransferCardCommand::stopReceive),
        StopPausedReceive = int(TransferCardCommand::stopPausedReceive),
        CancelPendingSend = int(TransferCardCommand::cancelPendingSend),
        PauseSend = int(TransferCardCommand::pauseSend),
        ResumeSend = int(TransferCardCommand::resumeSend),
        StopSend = int(TransferCardCommand::stopSend),
        StopPausedSend = int(TransferCardCommand::stopPausedSend),
    };
    Q_ENUM(Command)

    explicit TransferCardCommands(TransferCardCommandEnvironment environment,
                                  QObject* parent = nullptr);

    // `transferId` is the id's decimal text; malformed text runs nothing.
    Q_INVOKABLE void run(int command, const QString& transferId);

signals:
    // A command ended (after its toast, if any).
    void finished(int command, const QString& transferId, bool success);

private:
    QCoro::Task<> start(TransferCardCommand command, qint64 transferId);

    TransferCardCommandEnvironment environment_;
};
