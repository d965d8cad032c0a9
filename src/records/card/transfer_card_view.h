#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "bridge/proto_fwd.h"
#include "transfer_card_command.h"

struct AppSemanticColors;

enum class TransferCardSide { receive, send };

// Which side and status a card shows; the preview section picks its taps and toasts by it.
enum class TransferPreviewCardContext {
    receiveWaiting,
    receiveTransferring,
    receivePaused,
    receiveCompleted,
    receiveFailed,
    receiveCanceled,
    sendWaiting,
    sendTransferring,
    sendPaused,
    sendCompleted,
    sendFailed,
    sendCanceled,
};

// Throw std::logic_error ("Unsupported receive transfer status: X") outside the six statuses.
TransferPreviewCardContext receiveTransferPreviewCardContext(
    core2app_entity::TransferStatus status);
TransferPreviewCardContext sendTransferPreviewCardContext(core2app_entity::TransferStatus status);
// Waiting, running or paused: its items cannot be browsed yet.
bool isActiveCardContext(TransferPreviewCardContext context);

// The four status colours of the theme, plus the stop and cancel icons' danger.
enum class TransferStatusColor { waiting, active, success, error, danger };

class TransferStatusColors {
public:
    static QColor waiting(const AppSemanticColors& colors);
    static QColor active(const AppSemanticColors& colors);
    static QColor success(const AppSemanticColors& colors);
    static QColor error(const AppSemanticColors& colors);
    static QColor of(TransferStatusColor role, const AppSemanticColors& colors);
};

// One icon of the tail row: its stroke icon, colour and, for buttons, the command and the
// key of its accessible name.
struct TransferCardIcon {
    QString icon;
    TransferStatusColor color = TransferStatusColor::waiting;
    std::optional<TransferCardCommand> command;
    QString labelKey;

    bool operator==(const TransferCardIcon&) const = default;
};

enum class TransferCardKind { none, pending, transferring, paused, completed, failed, canceled };

// What one record card shows for its side and status. Texts are catalogue keys.
struct TransferCardView {
    TransferCardKind kind = TransferCardKind::none;
    std::optional<TransferPreviewCardContext> previewContext;
    bool decisionButtons = false;  // Reject and Accept
    bool progress = false;
    bool showSpeed = false;  // speed and remaining time on the bar
    double tailGap = 8;      // between the preview (or the bar) and the tail
    bool tail = false;
    bool mutedTitle = false;  // the device name in the muted colour
    TransferCardIcon leading;
    QString titleKey;
    QString subtitleKey;
    std::optional<TransferCardIcon> primaryAction;
    std::optional<TransferCardIcon> secondaryAction;

    bool operator==(const TransferCardView&) const = default;
};

// Why and by whom a record was paused, as the core tells it ("TRANSFER_PAUSED_BY_SENDER", ...).
struct TransferCardPause {
    core2app_entity::TransferPausedReason reason{};
    QString pausedBy;
};

struct TransferCardRecordFacts {
    core2app_entity::TransferStatus status{};  // unknown
    std::optional<TransferCardPause> paused;
    std::optional<core2app_entity::TransferFailedReason> failedReason;
};

TransferCardView transferCardView(TransferCardSide side, const TransferCardRecordFacts& facts);

// The paused reason's key: manual pauses name who paused, from this side's point of view.
QString pausedReasonKey(TransferCardSide side, const std::optional<TransferCardPause>& paused);
QString failedReasonKey(TransferCardSide side,
                        std::optional<core2app_entity::TransferFailedReason> failedReason);

// A remaining-time text: key and its parameter; none without progress or time.
struct RemainingTimeText {
    QString key;
    QString parameter;
    qint64 value = 0;
    bool operator==(const RemainingTimeText&) const = default;
};
std::optional<RemainingTimeText> remainingTimeText(TransferCardSide side, bool hasProgress,
                                                   qint64 remainingMs);

// Progress bar values.
double progressFraction(qint64 transferredBytes, qint64 totalBytes);
QString progressPercentText(double fraction);
// Units of 1024 with one decimal above bytes ("1.5 GB").
QString progressSizeText(qint64 bytes);
// The same but gigabytes with two decimals ("1.50 GB"), as the preview lists write them.
QString listSizeText(qint64 bytes);
// "12.0 MB / 40.0 MB · 2.0 MB/s · 14s remaining".
QString progressDetailLine(qint64 transferredBytes, qint64 totalBytes,
                           std::optional<qint64> speedBytesPerSecond, bool showSpeed,
                           const QString& remainingText);
