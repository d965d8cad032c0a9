/*
 * Tests the functions that turn a transfer's side and status into a card description: kind,
 * preview context, buttons, leading icon, colours and translation keys. It also covers the helpers
 * for paused and failed reason keys, remaining time, progress fractions, size texts and theme
 * colours. Most tests are table-driven: each row builds minimal record facts with the small
 * helpers below and compares the returned view field by field. The last two tests exercise
 * TransferCardViews, which is handed a toast controller. Their message handler has to be installed
 * before any LogCapture is created.
 */
#include "transfer_card_view.h"
#include "bootstrap/app_services.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/logger/app_logger.h"
#include "common/logger/message_handler.h"
#include "core2app/entity/transfer_model.pb.h"
#include "i18n/translator.h"
#include "support/log_capture.h"
#include "support/log_free_parts.h"
#include "transfer_card_views.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/toast/toast_controller.h"

namespace {

using namespace core2app_entity;
using Side = TransferCardSide;
using Kind = TransferCardKind;
using Color = TransferStatusColor;
using Cmd = TransferCardCommand;
using Ctx = TransferPreviewCardContext;

// Only the status is set; every other fact keeps its default, so pause and failure details are
// absent unless a test assigns them.
TransferCardRecordFacts facts(TransferStatus status) {
    TransferCardRecordFacts f;
    f.status = status;
    return f;
}

// The pauser is kept as text, which lets a row pass an unrecognised value such as "SOMEONE" and
// reach the fallback key.
std::optional<TransferCardPause> paused(TransferPausedReason reason, const char* by) {
    return TransferCardPause{reason, QString::fromLatin1(by)};
}

// Wraps the reason in an optional so table rows can mix it with std::nullopt.
std::optional<TransferFailedReason> failed(TransferFailedReason reason) {
    return reason;
}

// What each status card shows: buttons, bar, icons, colours, texts and commands.
TEST(TransferCardViewTest, EachStatusOfEachSide) {
    // decision marks the receive-pending card, the only row whose card shows decision buttons
    // instead of a tail; its leading icon and colour are not checked.
    struct Case {
        Side side;
        TransferStatus status;
        Kind kind;
        Ctx context;
        bool decision, progress, speed, muted;
        double tailGap;
        const char* leading;
        Color leadingColor;
        const char* title;
        const char* subtitle;
        std::optional<Cmd> primary, secondary;
    };
    // Twelve rows, the six statuses for each side. Receive-completed is the only row with a tail
    // gap of 12; all the others use 8.
    const std::vector<Case> cases = {
        {Side::receive, TRANSFER_STATUS_PENDING, Kind::pending, Ctx::receiveWaiting, true, false,
         false, false, 8, "", Color::waiting, "", "", std::nullopt, std::nullopt},
        {Side::receive, TRANSFER_STATUS_TRANSFERRING, Kind::transferring, Ctx::receiveTransferring,
         false, true, true, false, 8, "refresh-cw", Color::active, "records.receive.transferring",
         "", Cmd::pauseReceive, Cmd::stopReceive},
        {Side::receive, TRANSFER_STATUS_PAUSED, Kind::paused, Ctx::receivePaused, false, true,
         false, false, 8, "pause", Color::waiting, "records.receive.transferPaused",
         "records.receive.paused", Cmd::resumeReceive, Cmd::stopPausedReceive},
        {Side::receive, TRANSFER_STATUS_COMPLETED, Kind::completed, Ctx::receiveCompleted, false,
         false, false, false, 12, "circle-check", Color::success, "records.receive.completed", "",
         std::nullopt, std::nullopt},
        {Side::receive, TRANSFER_STATUS_FAILED, Kind::failed, Ctx::receiveFailed, false, false,
         false, false, 8, "shield", Color::error, "records.receive.fileCorrupted", "", std::nullopt,
         std::nullopt},
        {Side::receive, TRANSFER_STATUS_CANCELLED, Kind::canceled, Ctx::receiveCanceled, false,
         false, false, true, 8, "circle-x", Color::waiting, "records.receive.canceled",
         "records.receive.canceledMessage", std::nullopt, std::nullopt},
        {Side::send, TRANSFER_STATUS_PENDING, Kind::pending, Ctx::sendWaiting, false, false, false,
         false, 8, "hourglass", Color::waiting, "records.waitingToSend",
         "records.waitingReceiverConfirm", Cmd::cancelPendingSend, std::nullopt},
        {Side::send, TRANSFER_STATUS_TRANSFERRING, Kind::transferring, Ctx::sendTransferring, false,
         true, true, false, 8, "refresh-cw", Color::active, "records.sending", "", Cmd::pauseSend,
         Cmd::stopSend},
        {Side::send, TRANSFER_STATUS_PAUSED, Kind::paused, Ctx::sendPaused, false, true, false,
         false, 8, "pause", Color::waiting, "records.sendPaused", "records.paused", Cmd::resumeSend,
         Cmd::stopPausedSend},
        {Side::send, TRANSFER_STATUS_COMPLETED, Kind::completed, Ctx::sendCompleted, false, false,
         false, false, 8, "circle-check", Color::success, "nav.sent", "", std::nullopt,
         std::nullopt},
        {Side::send, TRANSFER_STATUS_FAILED, Kind::failed, Ctx::sendFailed, false, false, false,
         false, 8, "shield", Color::error, "transferStatus.sendFailed", "", std::nullopt,
         std::nullopt},
        {Side::send, TRANSFER_STATUS_CANCELLED, Kind::canceled, Ctx::sendCanceled, false, false,
         false, true, 8, "circle-x", Color::waiting, "records.canceled", "records.transferCanceled",
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The side is printed as its integer value next to the status name, so a failing row can
        // be told apart.
        SCOPED_TRACE(std::to_string(int(c.side)) + "/" + TransferStatus_Name(c.status));
        const TransferCardView view = transferCardView(c.side, facts(c.status));
        EXPECT_EQ(view.kind, c.kind);
        EXPECT_EQ(view.previewContext, c.context);
        EXPECT_EQ(view.decisionButtons, c.decision);
        // In every row the tail and the decision buttons exclude each other.
        EXPECT_EQ(view.tail, !c.decision);
        EXPECT_EQ(view.progress, c.progress);
        EXPECT_EQ(view.showSpeed, c.speed);
        EXPECT_EQ(view.mutedTitle, c.muted);
        EXPECT_EQ(view.tailGap, c.tailGap);
        if (!c.decision) {
            EXPECT_EQ(view.leading.icon, QString::fromLatin1(c.leading));
            EXPECT_EQ(view.leading.color, c.leadingColor);
            EXPECT_FALSE(view.leading.command) << "the status icon is never a button";
        }
        EXPECT_EQ(view.titleKey, QString::fromLatin1(c.title));
        EXPECT_EQ(view.subtitleKey, QString::fromLatin1(c.subtitle));
        // A missing action compares as nullopt, so a row expecting no button fails if one appears,
        // and the reverse.
        EXPECT_EQ(view.primaryAction ? view.primaryAction->command : std::nullopt, c.primary);
        EXPECT_EQ(view.secondaryAction ? view.secondaryAction->command : std::nullopt, c.secondary);
        for (const auto& action : {view.primaryAction, view.secondaryAction}) {
            if (action) {
                EXPECT_FALSE(action->labelKey.isEmpty()) << "every button has a name";
            }
        }
    }
}

// Relies on the table above: transferring and paused cards on both sides carry a secondary stop
// action, which is dereferenced here and must be drawn in the danger colour.
TEST(TransferCardViewTest, StopAndCancelButtonsAreDanger) {
    for (Side side : {Side::receive, Side::send}) {
        for (TransferStatus status : {TRANSFER_STATUS_TRANSFERRING, TRANSFER_STATUS_PAUSED}) {
            EXPECT_EQ(transferCardView(side, facts(status)).secondaryAction->color, Color::danger);
        }
    }
    // A pending send has only a primary button, its cancel, shown with the "x" icon in the danger
    // colour.
    const auto pending = transferCardView(Side::send, facts(TRANSFER_STATUS_PENDING));
    EXPECT_EQ(pending.primaryAction->icon, QStringLiteral("x"));
    EXPECT_EQ(pending.primaryAction->color, Color::danger);
}

TEST(TransferCardViewTest, UnknownAndUnexpectedStatusesShowNothing) {
    // Status values outside the handled set, including a negative one, give Kind::none and an
    // empty preview context instead of an exception.
    for (int status : {0, 7, 42, -1}) {
        for (Side side : {Side::receive, Side::send}) {
            const auto view = transferCardView(side, facts(static_cast<TransferStatus>(status)));
            EXPECT_EQ(view.kind, Kind::none);
            EXPECT_FALSE(view.previewContext);
        }
    }
    // Called directly, the context functions throw std::logic_error for an unsupported status.
    EXPECT_THROW(receiveTransferPreviewCardContext(TRANSFER_STATUS_UNKNOWN), std::logic_error);
    // The try/FAIL form is used so the exact message, which names the status by its enum name, can
    // be compared.
    try {
        sendTransferPreviewCardContext(TRANSFER_STATUS_UNKNOWN);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported send transfer status: TRANSFER_STATUS_UNKNOWN");
    }
}

// The paused subtitle depends on who paused relative to the card's side: the card's own side reads
// "by me", the other side reads "by peer".
TEST(TransferCardViewTest, PausedReasonNamesWhoPausedFromEachSide) {
    struct Case {
        Side side;
        std::optional<TransferCardPause> context;
        const char* key;
    };
    const auto manual = TRANSFER_PAUSED_REASON_MANUAL;
    const auto unknown = TRANSFER_PAUSED_REASON_UNKNOWN;
    // An unknown reason, an unrecognised pauser or no pause details at all fall back to the plain
    // paused key for that side.
    const std::vector<Case> cases = {
        {Side::receive, paused(manual, "TRANSFER_PAUSED_BY_RECEIVER"),
         "records.receive.pausedByMe"},
        {Side::receive, paused(manual, "TRANSFER_PAUSED_BY_SENDER"),
         "records.receive.pausedByPeer"},
        {Side::receive, paused(unknown, "TRANSFER_PAUSED_BY_SENDER"), "records.receive.paused"},
        {Side::receive, paused(manual, "SOMEONE"), "records.receive.paused"},
        {Side::receive, std::nullopt, "records.receive.paused"},
        {Side::send, paused(manual, "TRANSFER_PAUSED_BY_SENDER"), "records.pausedByMe"},
        {Side::send, paused(manual, "TRANSFER_PAUSED_BY_RECEIVER"), "records.pausedByPeer"},
        {Side::send, paused(unknown, "TRANSFER_PAUSED_BY_RECEIVER"), "records.paused"},
        {Side::send, std::nullopt, "records.paused"},
    };
    // Checks the helper directly and also that transferCardView uses it for a paused card's
    // subtitle.
    for (const Case& c : cases) {
        EXPECT_EQ(pausedReasonKey(c.side, c.context), QString::fromLatin1(c.key));
        TransferCardRecordFacts f = facts(TRANSFER_STATUS_PAUSED);
        f.paused = c.context;
        EXPECT_EQ(transferCardView(c.side, f).subtitleKey, QString::fromLatin1(c.key));
    }
}

TEST(TransferCardViewTest, FailureTextByReason) {
    struct Case {
        std::optional<TransferFailedReason> context;
        const char* receive;
        const char* send;
    };
    // Receive cards single out only write errors and a full disk; every other reason, including
    // none and an out-of-range 99, shows the corrupted-file key. Send cards single out file not
    // found, file modified, no space and receiver busy.
    const std::vector<Case> cases = {
        {std::nullopt, "records.receive.fileCorrupted", "transferStatus.sendFailed"},
        {failed(TRANSFER_FAILED_REASON_UNKNOWN), "records.receive.fileCorrupted",
         "transferStatus.sendFailed"},
        {failed(TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND), "records.receive.fileCorrupted",
         "records.failedFileNotFound"},
        {failed(TRANSFER_FAILED_REASON_ORIGINAL_FILE_MODIFIED), "records.receive.fileCorrupted",
         "records.failedFileModified"},
        // The receiver could not write: neither a permission nor the sender's reading is known.
        {failed(TRANSFER_FAILED_REASON_WRITE_FILE_ERROR), "desktopMe.directoryNotWritable",
         "transferStatus.sendFailed"},
        {failed(TRANSFER_FAILED_REASON_DATA_CORRUPTED), "records.receive.fileCorrupted",
         "transferStatus.sendFailed"},
        // A full disk is named on both sides; a receiver's limits on the sender's.
        {failed(TRANSFER_FAILED_REASON_NO_SPACE), "records.receive.failedNoSpace",
         "records.failedPeerNoSpace"},
        {failed(TRANSFER_FAILED_REASON_RECEIVER_BUSY), "records.receive.fileCorrupted",
         "records.failedPeerBusy"},
        {failed(static_cast<TransferFailedReason>(99)), "records.receive.fileCorrupted",
         "transferStatus.sendFailed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failedReasonKey(Side::receive, c.context), QString::fromLatin1(c.receive));
        EXPECT_EQ(failedReasonKey(Side::send, c.context), QString::fromLatin1(c.send));
    }
}

TEST(TransferCardViewTest, RemainingTimeText) {
    struct Case {
        qint64 ms;
        const char* key;  // "" for none
        qint64 value;
    };
    // Values are floored to whole units: 59999 ms gives 59 seconds, 3599999 gives 59 minutes and
    // 7200005 gives 2 hours. 500 ms still shows as 0 seconds, while zero and negative times give
    // no text.
    const std::vector<Case> cases = {
        {-5, "", 0},
        {0, "", 0},
        {500, "remainingSeconds", 0},
        {59999, "remainingSeconds", 59},
        {60000, "remainingMinutes", 1},
        {3599999, "remainingMinutes", 59},
        {3600000, "remainingHours", 1},
        {7200000 + 5, "remainingHours", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const auto receive = remainingTimeText(Side::receive, true, c.ms);
        const auto send = remainingTimeText(Side::send, true, c.ms);
        if (std::string(c.key).empty()) {
            EXPECT_FALSE(receive);
            EXPECT_FALSE(send);
            continue;
        }
        // Both sides share the unit suffix; receive keys take the "records.receive." prefix and
        // send keys "records.". Only the receive value is compared.
        ASSERT_TRUE(receive && send);
        EXPECT_EQ(receive->key, QStringLiteral("records.receive.") + QString::fromLatin1(c.key));
        EXPECT_EQ(send->key, QStringLiteral("records.") + QString::fromLatin1(c.key));
        EXPECT_EQ(receive->value, c.value);
    }
    // When the progress flag is false there is no text, even for a positive time.
    EXPECT_FALSE(remainingTimeText(Side::receive, false, 5000)) << "no progress, no text";
    // The parameter names the unit the value is counted in.
    EXPECT_EQ(remainingTimeText(Side::send, true, 60000)->parameter, QStringLiteral("minutes"));
}

TEST(TransferCardViewTest, ProgressBarValues) {
    // A zero total gives 0 rather than dividing by zero, and results are clamped to the range
    // 0..1, so 50 of 40 gives 1 and -3 gives 0.
    EXPECT_EQ(progressFraction(5, 0), 0);
    EXPECT_EQ(progressFraction(50, 40), 1);
    EXPECT_EQ(progressFraction(-3, 40), 0);
    EXPECT_EQ(progressPercentText(progressFraction(5, 0)), QStringLiteral("0%"));
    EXPECT_EQ(progressPercentText(progressFraction(50, 40)), QStringLiteral("100%"));
    // 0.125 is 12.5%, which rounds up to 13%; 0.124 is 12.4%, which rounds down to 12%.
    EXPECT_EQ(progressPercentText(0.125), QStringLiteral("13%"));  // halves away from zero
    EXPECT_EQ(progressPercentText(0.124), QStringLiteral("12%"));

    struct Size {
        qint64 bytes;
        const char* bar;
        const char* list;
    };
    // Units step by 1024. 1048575 bytes is 1023.999 KB, which stays in KB and rounds to "1024.0
    // KB". From GB up the list text shows two decimals: 1610612736 / 1024^3 = 1.5 gives "1.5 GB"
    // on the bar and "1.50 GB" in the list.
    const std::vector<Size> sizes = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1.0 KB", "1.0 KB"},
        {1048575, "1024.0 KB", "1024.0 KB"},
        {1048576, "1.0 MB", "1.0 MB"},
        {1073741824, "1.0 GB", "1.00 GB"},
        {1610612736, "1.5 GB", "1.50 GB"},
    };
    for (const Size& s : sizes) {
        EXPECT_EQ(progressSizeText(s.bytes), QString::fromLatin1(s.bar));
        EXPECT_EQ(listSizeText(s.bytes), QString::fromLatin1(s.list));
    }
}

TEST(TransferCardViewTest, DetailLineCarriesSpeedAndRemainingOnlyWhenAsked) {
    const QString sizes = QStringLiteral("512.0 KB / 1.0 MB");
    // 524288 bytes is 512.0 KB and 1048576 is 1.0 MB; 2048 B/s becomes "2.0 KB/s". The parts are
    // joined by " · ".
    EXPECT_EQ(progressDetailLine(524288, 1048576, 2048, true, QStringLiteral("5s remaining")),
              sizes + QStringLiteral(" · 2.0 KB/s · 5s remaining"));
    // Speed is left out when it is zero, absent or not asked for, and the remaining text when it
    // is empty.
    EXPECT_EQ(progressDetailLine(524288, 1048576, 0, true, {}), sizes);
    EXPECT_EQ(progressDetailLine(524288, 1048576, std::nullopt, true, {}), sizes);
    EXPECT_EQ(progressDetailLine(524288, 1048576, 2048, false, {}), sizes);
    EXPECT_EQ(progressDetailLine(0, 0, std::nullopt, true, {}), QStringLiteral("0 B / 0 B"));
}

TEST(TransferCardViewTest, StatusColoursComeFromTheTheme) {
    // Each theme colour is given a distinct red value so every mapping can be told apart; error
    // and danger both map to the theme's danger.
    AppSemanticColors colors;
    colors.warning = QColor(1, 0, 0);
    colors.info = QColor(2, 0, 0);
    colors.success = QColor(3, 0, 0);
    colors.danger = QColor(4, 0, 0);
    EXPECT_EQ(TransferStatusColors::of(Color::waiting, colors), colors.warning);
    EXPECT_EQ(TransferStatusColors::of(Color::active, colors), colors.info);
    EXPECT_EQ(TransferStatusColors::of(Color::success, colors), colors.success);
    EXPECT_EQ(TransferStatusColors::of(Color::error, colors), colors.danger);
    EXPECT_EQ(TransferStatusColors::of(Color::danger, colors), colors.danger);
}

TEST(TransferCardViewTest, ActiveContextsAreWaitingRunningAndPaused) {
    // Relies on the context enum listing six receive contexts and then six send contexts in status
    // order, so i % 6 below 3 means waiting, transferring or paused.
    for (int i = 0; i <= int(Ctx::sendCanceled); ++i) {
        const auto context = static_cast<Ctx>(i);
        const int status = i % 6;  // waiting, transferring, paused, completed, failed, canceled
        EXPECT_EQ(isActiveCardContext(context), status < 3) << i;
    }
}

}  // namespace

namespace {

// A card that cannot be drawn logs the record's printed form, from a row of a list or a map.
TEST(TransferCardViews, ACardThatCannotBeDrawnLogsThePrintedRecord) {
    struct Row {
        int status;
        const char* line;
    };
    // The log line must end with this printed form, whether it is read from the list row's
    // property or from the map.
    const QString printed = QStringLiteral("ReceiveRecordState(receiveRecord: transferId: 7)");
    QObject listRow;
    listRow.setProperty("stateText", printed);
    const QVariantMap map{{QStringLiteral("stateText"), printed}};
    ToastController toasts(Clock::system());
    TransferCardViews views(toasts);
    // Installed before each LogCapture below, because the captures chain to this handler.
    installMessageHandler();  // first: the captures below chain to it
    for (const QVariant& record : {QVariant::fromValue(&listRow), QVariant(map)}) {
        // The unknown status and a value with no enum member each expect their own fixed message,
        // which comes before the printed record.
        for (const Row& row : {Row{TRANSFER_STATUS_UNKNOWN, "传输实体处于未知状态, "},
                               Row{99, "传输实体状态不存在, "}}) {
            LogCapture log(QStringLiteral("plimo.app"));
            // A card for either status comes back invalid, with zero counts and empty extras.
            EXPECT_FALSE(views.card(QStringLiteral("receive"), record, row.status, 0, {}, 0).valid);
            // Exactly one log line per card that cannot be drawn; on failure, all captured lines
            // are printed.
            ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
            EXPECT_TRUE(log.lines().front().endsWith(QString::fromUtf8(row.line) + printed))
                << log.lines().front().toStdString();
        }
    }
}

// A tap on the preview of a card still under way opens nothing and tells, on the toasts the
// views are handed (never the process's), to come back when the transfer is complete.
TEST(TransferCardViews, APreviewOpensOnlyOnceTheTransferIsOver) {
    struct Row {
        int context;
        bool opens;
    };
    // Finished contexts open. Values outside the enum, -1 and one past sendCanceled, open as well.
    const Row rows[] = {
        {int(Ctx::receiveWaiting), false},
        {int(Ctx::receiveTransferring), false},
        {int(Ctx::receivePaused), false},
        {int(Ctx::receiveCompleted), true},
        {int(Ctx::receiveFailed), true},
        {int(Ctx::receiveCanceled), true},
        {int(Ctx::sendWaiting), false},
        {int(Ctx::sendTransferring), false},
        {int(Ctx::sendPaused), false},
        {int(Ctx::sendCompleted), true},
        {int(Ctx::sendFailed), true},
        {int(Ctx::sendCanceled), true},
        {-1, true},
        {int(Ctx::sendCanceled) + 1, true},
    };
    // The process's services, whose toasts must stay untouched.
    AppServices app{logFreeParts()};
    // The expected toast text, translated by a fresh Translator.
    const QString wait = Translator().t(QStringLiteral("transferPreview.browseAfterTransfer"));
    // The generation counter of the process's toasts is recorded so the end of the test can show
    // it never moved.
    const int processToasts = app.toasts().generation();
    ToastController toasts(Clock::system());
    TransferCardViews views(toasts);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.context);
        // A "before" success toast is seeded each time, so a row that opens is seen to leave it
        // alone while a blocked row replaces it with the info toast.
        toasts.showToast(QStringLiteral("before"), QStringLiteral("success"));
        EXPECT_EQ(views.openSummary(row.context), row.opens);
        EXPECT_EQ(toasts.message(), row.opens ? QStringLiteral("before") : wait);
        EXPECT_EQ(toasts.kindName(),
                  row.opens ? QStringLiteral("success") : QStringLiteral("info"));
    }
    EXPECT_EQ(app.toasts().generation(), processToasts);
}

}  // namespace
