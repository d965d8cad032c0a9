/*
 * Turns a transfer record's side, status and pause or failure reason into the plain choices one
 * card shows: its kind, preview context, icons, colour roles, commands and catalogue keys, without
 * looking up any text. transferCardView is the entry point. It checks the status through
 * statusIndex before calling the context functions, so an unsupported status gives an empty view
 * rather than an exception. The other free functions format progress: the fraction, the percent,
 * byte sizes and the detail line under the bar, which the QML wrapper calls for each binding.
 */
#include "transfer_card_view.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core2app/entity/transfer_model.pb.h"
#include "ui/theme/app_theme_tokens.h"

using namespace core2app_entity;

namespace {

using Context = TransferPreviewCardContext;
using Color = TransferStatusColor;
using Cmd = TransferCardCommand;

// Gives each of the six supported statuses its position within one side's block of
// TransferPreviewCardContext, in the enum's order: pending is 0 and cancelled is 5. Any other
// value, including the unknown default, gives nullopt, which callers treat as unsupported.
std::optional<int> statusIndex(TransferStatus status) {
    switch (status) {
        case TRANSFER_STATUS_PENDING:
            return 0;
        case TRANSFER_STATUS_TRANSFERRING:
            return 1;
        case TRANSFER_STATUS_PAUSED:
            return 2;
        case TRANSFER_STATUS_COMPLETED:
            return 3;
        case TRANSFER_STATUS_FAILED:
            return 4;
        case TRANSFER_STATUS_CANCELLED:
            return 5;
        default:
            return std::nullopt;
    }
}

// The protobuf name of a status, for error messages; a value with no name prints as its number
// instead.
QString statusName(TransferStatus status) {
    const std::string& name = TransferStatus_Name(status);
    return name.empty() ? QString::number(int(status)) : QString::fromStdString(name);
}

QString key(const char* text) {
    return QString::fromLatin1(text);
}

// Fixed notation with one decimal: 1.5 gives "1.5" and 2 gives "2.0".
QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

}  // namespace

// The receive contexts sit first in the enum, so the index is used as it is: PAUSED gives 2, which
// is receivePaused.
TransferPreviewCardContext receiveTransferPreviewCardContext(TransferStatus status) {
    const auto index = statusIndex(status);
    if (!index) {
        // An unsupported status is a caller error here; transferCardView screens statuses first,
        // so it never reaches this throw.
        throw std::logic_error("Unsupported receive transfer status: " +
                               statusName(status).toStdString());
    }
    return static_cast<Context>(*index);
}

TransferPreviewCardContext sendTransferPreviewCardContext(TransferStatus status) {
    const auto index = statusIndex(status);
    if (!index) {
        throw std::logic_error("Unsupported send transfer status: " +
                               statusName(status).toStdString());
    }
    // The send contexts follow the six receive ones, so the index is shifted by sendWaiting's
    // position, 6: PAUSED gives 2 + 6 = 8, which is sendPaused.
    return static_cast<Context>(*index + int(Context::sendWaiting));
}

// True for the waiting, transferring and paused contexts of either side; completed, failed and
// cancelled give false.
bool isActiveCardContext(TransferPreviewCardContext context) {
    switch (context) {
        case Context::sendWaiting:
        case Context::sendTransferring:
        case Context::sendPaused:
        case Context::receiveWaiting:
        case Context::receiveTransferring:
        case Context::receivePaused:
            return true;
        default:
            return false;
    }
}

QColor TransferStatusColors::waiting(const AppSemanticColors& colors) {
    return colors.warning;
}
QColor TransferStatusColors::active(const AppSemanticColors& colors) {
    return colors.info;
}
QColor TransferStatusColors::success(const AppSemanticColors& colors) {
    return colors.success;
}
QColor TransferStatusColors::error(const AppSemanticColors& colors) {
    return colors.danger;
}
// Resolves a colour role to the theme's semantic colour, and both error and danger come out as the
// danger colour. The return after the switch runs only for a value outside the five roles, such as
// a number cast from QML, and it gives the warning colour.
QColor TransferStatusColors::of(TransferStatusColor role, const AppSemanticColors& colors) {
    switch (role) {
        case Color::waiting:
            return waiting(colors);
        case Color::active:
            return active(colors);
        case Color::success:
            return success(colors);
        case Color::error:
        case Color::danger:
            return colors.danger;
    }
    return colors.warning;
}

// Picks the subtitle of a paused card. Only a manual pause names who paused, by comparing pausedBy
// with this side's own role string and the peer's. On the receive side
// "TRANSFER_PAUSED_BY_RECEIVER" means me and the sender string means the peer; on the send side it
// is the reverse. No pause, another reason, or a pausedBy that matches neither falls through to
// the generic paused key.
QString pausedReasonKey(TransferCardSide side, const std::optional<TransferCardPause>& paused) {
    const bool receive = side == TransferCardSide::receive;
    if (paused && paused->reason == TRANSFER_PAUSED_REASON_MANUAL) {
        const QString& by = paused->pausedBy;
        const QString self = receive ? QStringLiteral("TRANSFER_PAUSED_BY_RECEIVER")
                                     : QStringLiteral("TRANSFER_PAUSED_BY_SENDER");
        const QString peer = receive ? QStringLiteral("TRANSFER_PAUSED_BY_SENDER")
                                     : QStringLiteral("TRANSFER_PAUSED_BY_RECEIVER");
        if (by == self) {
            return receive ? key("records.receive.pausedByMe") : key("records.pausedByMe");
        }
        if (by == peer) {
            return receive ? key("records.receive.pausedByPeer") : key("records.pausedByPeer");
        }
    }
    return receive ? key("records.receive.paused") : key("records.paused");
}

QString failedReasonKey(TransferCardSide side, std::optional<TransferFailedReason> failedReason) {
    // A missing reason reads as UNKNOWN, which lands in each side's default key.
    const TransferFailedReason reason = failedReason.value_or(TRANSFER_FAILED_REASON_UNKNOWN);
    // A write error is the receiver's: its download folder took no more. The sender's files were
    // read fine, so its card says only that the send failed; a full disk is named on both sides.
    if (side == TransferCardSide::receive) {
        // Every reason other than these two, unknown included, shows the receive side's
        // corrupted-file text.
        switch (reason) {
            case TRANSFER_FAILED_REASON_WRITE_FILE_ERROR:
                return key("desktopMe.directoryNotWritable");
            case TRANSFER_FAILED_REASON_NO_SPACE:
                return key("records.receive.failedNoSpace");
            default:
                return key("records.receive.fileCorrupted");
        }
    }
    // The send side names the causes it knows: the source file missing or changed, or the peer out
    // of space or busy. Anything else is a plain send failure.
    switch (reason) {
        case TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND:
            return key("records.failedFileNotFound");
        case TRANSFER_FAILED_REASON_ORIGINAL_FILE_MODIFIED:
            return key("records.failedFileModified");
        case TRANSFER_FAILED_REASON_NO_SPACE:
            return key("records.failedPeerNoSpace");
        case TRANSFER_FAILED_REASON_RECEIVER_BUSY:
            return key("records.failedPeerBusy");
        default:
            return key("transferStatus.sendFailed");
    }
}

// Builds the card for one side and status. The preview context is set first and the tail row is on
// by default. The switch then fills in the status's leading icon, title, subtitle and up to two
// actions, and each action carries its command and the key of its accessible name.
TransferCardView transferCardView(TransferCardSide side, const TransferCardRecordFacts& facts) {
    TransferCardView view;
    // An unsupported status returns the default view, of kind none, which the caller reports as
    // invalid; checking here keeps the context functions from throwing.
    if (!statusIndex(facts.status)) {
        return view;
    }
    const bool receive = side == TransferCardSide::receive;
    view.previewContext = receive ? receiveTransferPreviewCardContext(facts.status)
                                  : sendTransferPreviewCardContext(facts.status);
    view.tail = true;
    const QString stopKey =
        receive ? key("records.receive.stopTransfer") : key("records.stopTransfer");
    const QString resumeKey =
        receive ? key("records.receive.continueTransfer") : key("records.continueTransfer");
    const QString pauseKey =
        receive ? key("records.receive.pauseTransfer") : key("records.pauseTransfer");
    switch (facts.status) {
        case TRANSFER_STATUS_PENDING:
            view.kind = TransferCardKind::pending;
            // An incoming pending transfer waits for this user's decision, so it shows Reject and
            // Accept instead of the tail. An outgoing one shows an hourglass and a cancel button
            // while the receiver confirms.
            if (receive) {
                view.decisionButtons = true;
                view.tail = false;
            } else {
                view.leading = {key("hourglass"), Color::waiting, std::nullopt, {}};
                view.titleKey = key("records.waitingToSend");
                view.subtitleKey = key("records.waitingReceiverConfirm");
                view.primaryAction = TransferCardIcon{key("x"), Color::danger,
                                                      Cmd::cancelPendingSend, key("common.cancel")};
            }
            break;
        case TRANSFER_STATUS_TRANSFERRING:
            view.kind = TransferCardKind::transferring;
            // Only the transferring card shows speed and remaining time; the paused card keeps the
            // bar but not the speed.
            view.progress = true;
            view.showSpeed = true;
            view.leading = {key("refresh-cw"), Color::active, std::nullopt, {}};
            view.titleKey = receive ? key("records.receive.transferring") : key("records.sending");
            view.primaryAction =
                TransferCardIcon{key("pause"), Color::waiting,
                                 receive ? Cmd::pauseReceive : Cmd::pauseSend, pauseKey};
            view.secondaryAction = TransferCardIcon{
                key("square"), Color::danger, receive ? Cmd::stopReceive : Cmd::stopSend, stopKey};
            break;
        case TRANSFER_STATUS_PAUSED:
            view.kind = TransferCardKind::paused;
            view.progress = true;
            view.leading = {key("pause"), Color::waiting, std::nullopt, {}};
            view.titleKey =
                receive ? key("records.receive.transferPaused") : key("records.sendPaused");
            view.subtitleKey = pausedReasonKey(side, facts.paused);
            view.primaryAction =
                TransferCardIcon{key("play"), Color::success,
                                 receive ? Cmd::resumeReceive : Cmd::resumeSend, resumeKey};
            // A paused transfer is stopped through its own commands, separate from the running
            // ones, while the stop label is the same.
            view.secondaryAction =
                TransferCardIcon{key("square"), Color::danger,
                                 receive ? Cmd::stopPausedReceive : Cmd::stopPausedSend, stopKey};
            break;
        case TRANSFER_STATUS_COMPLETED:
            view.kind = TransferCardKind::completed;
            view.tailGap = receive ? 12 : 8;
            view.leading = {key("circle-check"), Color::success, std::nullopt, {}};
            view.titleKey = receive ? key("records.receive.completed") : key("nav.sent");
            break;
        case TRANSFER_STATUS_FAILED:
            view.kind = TransferCardKind::failed;
            view.leading = {key("shield"), Color::error, std::nullopt, {}};
            // The title itself carries the cause; a failed card sets no actions and no subtitle.
            view.titleKey = failedReasonKey(side, facts.failedReason);
            break;
        case TRANSFER_STATUS_CANCELLED:
            view.kind = TransferCardKind::canceled;
            view.mutedTitle = true;
            view.leading = {key("circle-x"), Color::waiting, std::nullopt, {}};
            view.titleKey = receive ? key("records.receive.canceled") : key("records.canceled");
            view.subtitleKey =
                receive ? key("records.receive.canceledMessage") : key("records.transferCanceled");
            break;
        // Cannot be reached after the statusIndex check, which lets through only the six cases
        // above.
        default:
            break;
    }
    return view;
}

// Chooses the unit from whole seconds, truncating: 59999 ms is 59 seconds, 90500 ms is 90 s and so
// 1 minute, and 7200000 ms is 2 hours. The key carries the side's prefix, and the parameter names
// the placeholder the translated text fills with the value. No progress, or a zero or negative
// time, gives nothing.
std::optional<RemainingTimeText> remainingTimeText(TransferCardSide side, bool hasProgress,
                                                   qint64 remainingMs) {
    if (!hasProgress || remainingMs <= 0) {
        return std::nullopt;
    }
    const QString prefix = side == TransferCardSide::receive ? QStringLiteral("records.receive.")
                                                             : QStringLiteral("records.");
    const qint64 s = remainingMs / 1000;
    if (s < 60) {
        return RemainingTimeText{prefix + QStringLiteral("remainingSeconds"),
                                 QStringLiteral("seconds"), s};
    }
    if (s < 3600) {
        return RemainingTimeText{prefix + QStringLiteral("remainingMinutes"),
                                 QStringLiteral("minutes"), s / 60};
    }
    return RemainingTimeText{prefix + QStringLiteral("remainingHours"), QStringLiteral("hours"),
                             s / 3600};
}

// The share of bytes done, kept in [0, 1]. A zero or negative total gives 0, and a count beyond
// the total, such as 150 of 100, is clamped to 1.
double progressFraction(qint64 transferredBytes, qint64 totalBytes) {
    if (totalBytes <= 0) {
        return 0;
    }
    return std::clamp(double(transferredBytes) / double(totalBytes), 0.0, 1.0);
}

// Whole percent: 0.125 gives 12.5, which rounds to "13%".
QString progressPercentText(double fraction) {
    // std::round takes halves away from zero.
    return QString::number(static_cast<qint64>(std::round(fraction * 100))) + QLatin1Char('%');
}

namespace {
// Steps through binary units with thresholds of 1024. Under 1024 bytes the count prints as it is
// (512 gives "512 B"), and negative counts also land in this branch. KB and MB take one decimal
// (1536 gives "1.5 KB"). Gigabytes take the caller's number of decimals, so 1610612736 bytes is
// "1.5 GB" or "1.50 GB".
QString sizeText(qint64 bytes, int gigabyteDecimals) {
    constexpr double kKb = 1024.0;
    constexpr double kMb = 1024.0 * 1024.0;
    constexpr double kGb = 1024.0 * 1024.0 * 1024.0;
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return oneDecimal(double(bytes) / kKb) + QStringLiteral(" KB");
    }
    if (bytes < 1073741824) {
        return oneDecimal(double(bytes) / kMb) + QStringLiteral(" MB");
    }
    return QString::number(double(bytes) / kGb, 'f', gigabyteDecimals) + QStringLiteral(" GB");
}
}  // namespace

QString progressSizeText(qint64 bytes) {
    return sizeText(bytes, 1);
}

QString listSizeText(qint64 bytes) {
    return sizeText(bytes, 2);
}

// Joins the transferred and total sizes. It appends the speed only when the card shows speed and a
// positive speed is known, and appends the remaining text only when that text is not empty. A
// middle dot separates each part it adds.
QString progressDetailLine(qint64 transferredBytes, qint64 totalBytes,
                           std::optional<qint64> speedBytesPerSecond, bool showSpeed,
                           const QString& remainingText) {
    QString line =
        progressSizeText(transferredBytes) + QStringLiteral(" / ") + progressSizeText(totalBytes);
    if (showSpeed && speedBytesPerSecond && *speedBytesPerSecond > 0) {
        line +=
            QStringLiteral(" · ") + progressSizeText(*speedBytesPerSecond) + QStringLiteral("/s");
    }
    if (!remainingText.isEmpty()) {
        line += QStringLiteral(" · ") + remainingText;
    }
    return line;
}
