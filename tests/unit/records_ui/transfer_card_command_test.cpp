/*
 * Runs each transfer-card command through runTransferCardCommand against fakes and checks the core
 * operation it calls, its log lines, its stop question, its error toast and its telemetry.
 * FakeActions records every call and answers with a scripted result or a throw. The fixture itself
 * answers the stop question and collects the toasts. KeyTexts turns each text lookup into its key,
 * so toasts are compared without a language, and FakeSink keeps telemetry logs. The per-command
 * tests walk the commandCases table and reset the fakes' fields and the captured calls between
 * cases.
 */
#include "transfer_card_command.h"
#include "transfer_card_command_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "i18n/translator.h"
#include "monitoring/rum_event_sink.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "ui/dialog/danger_confirm.h"
#include "ui/toast/toast_sink.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

namespace {

using C = TransferCardCommand;

// Records each call; answers with the scripted result, or throws when told to.
class FakeActions : public TransferRecordActions {
public:
    struct Call {
        QString operation;
        qint64 id;
    };
    std::vector<Call> calls;
    TransferActionResult next = TransferActionResult::success();
    bool throwNext = false;
    bool deferred = false;  // answer on a later turn of the event loop

    // The call is recorded before any wait or throw, so a test sees it even when the answer fails
    // or the card is gone. With deferred set, a 5 ms single-shot timer makes the answer arrive on
    // a later loop turn. After that, throwNext takes precedence over next.
    QCoro::Task<TransferActionResult> answer(const char* operation, qint64 id) {
        calls.push_back({QString::fromLatin1(operation), id});
        if (deferred) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await timer;
        }
        if (throwNext) {
            throw std::runtime_error("boom");
        }
        co_return next;
    }
    QCoro::Task<TransferActionResult> acceptReceive(qint64 id) override {
        return answer("acceptReceive", id);
    }
    QCoro::Task<TransferActionResult> rejectReceive(qint64 id) override {
        return answer("rejectReceive", id);
    }
    QCoro::Task<TransferActionResult> pauseReceive(qint64 id) override {
        return answer("pauseReceive", id);
    }
    QCoro::Task<TransferActionResult> resumeReceive(qint64 id) override {
        return answer("resumeReceive", id);
    }
    QCoro::Task<TransferActionResult> cancelReceive(qint64 id) override {
        return answer("cancelReceive", id);
    }
    QCoro::Task<TransferActionResult> pauseSend(qint64 id) override {
        return answer("pauseSend", id);
    }
    QCoro::Task<TransferActionResult> resumeSend(qint64 id) override {
        return answer("resumeSend", id);
    }
    QCoro::Task<TransferActionResult> cancelSend(qint64 id) override {
        return answer("cancelSend", id);
    }
};

// Keeps only reportLog calls. Error logs are dropped, and session, flow ids and network type are
// all empty.
class FakeSink : public RumEventSink {
public:
    std::vector<std::pair<QString, RumFields>> logs;
    void reportLog(const QString& name, RumFields fields) override {
        logs.emplace_back(name, std::move(fields));
    }
    void reportErrorLog(const QString&, RumFields) override {}
    std::optional<QString> sessionId() const override { return std::nullopt; }
    std::optional<QString> flowIdForTransfer(qint64) const override { return std::nullopt; }
    QString newFlowId() override { return {}; }
    void updateNetworkType(const QString&) override {}
    QString currentNetworkType() const override { return {}; }
};

// "key" or "key{name=value}": which text a toast or dialog used, without a language.
class KeyTexts : public TextCatalogue {
public:
    // Parameters are appended in QVariantMap's key order. Key "records.pauseFailedReason" with
    // reason "busy" gives "records.pauseFailedReason{reason=busy}".
    QString text(const QString& key, const QVariantMap& params) const override {
        QString text = key;
        for (auto it = params.begin(); it != params.end(); ++it) {
            text += QLatin1Char('{') + it.key() + QLatin1Char('=') + it.value().toString() +
                    QLatin1Char('}');
        }
        return text;
    }
};

// The fixture is the stop question and the error toasts.
class TransferCardCommandTest : public ::testing::Test, public DangerConfirm, public ToastSink {
protected:
    // Builds a fresh value on each call with the fake actions, the fixture as both confirm and
    // toast sink, the key texts and the sink. A test can therefore change the copy's fields, such
    // as telemetry, without affecting other runs.
    TransferCardCommandEnvironment environment() {
        return {.actions = *actions,
                .confirm = *this,
                .toasts = *this,
                .texts = texts,
                .telemetry = &sink};
    }

    // Each question is stored as [title, message, cancel, confirm], so index 1 is the message key
    // and index 3 the confirm label.
    QCoro::Task<bool> confirmDanger(QString title, QString message, QString cancel,
                                    QString confirm) override {
        questions.push_back({title, message, cancel, confirm});
        co_return confirmAnswer;
    }
    void toast(AppToastKind kind, const QString& message) override {
        // Any toast of a kind other than error fails the test.
        EXPECT_EQ(kind, AppToastKind::error);
        toasts.push_back(message);
    }

    // Runs one command to completion with the given object as its card. A run that yields no value
    // fails the test and returns a default result.
    TransferActionResult run(C command, qint64 id, QObject* mounted) {
        const auto result = task_runner::run(
            runTransferCardCommand(command, id, QPointer<QObject>(mounted), environment()));
        EXPECT_TRUE(result.has_value());
        return result.value_or(TransferActionResult{});
    }

    std::shared_ptr<FakeActions> actions = std::make_shared<FakeActions>();
    std::vector<QStringList> questions;
    // This is what the stop question answers; true lets stop commands go on to their core
    // operation.
    bool confirmAnswer = true;
    std::vector<QString> toasts;
    // Captures the log lines of the "plimo.app" category that the tests read through appLog().
    LogCapture log{QStringLiteral("plimo.app")};
    FakeSink sink;
    KeyTexts texts;
    // The card stays alive for the whole fixture, so failures in the tests that use it are
    // toasted.
    QObject card;
};

struct CommandCase {
    C command;
    const char* operation;
    const char* startLine;
    const char* successLine;
    const char* failureLine;
    const char* reasonKey;
    const char* plainKey;
    const char* confirmContent;  // "" for commands that do not ask
};

// Both stopReceive variants call cancelReceive and both stopSend variants call cancelSend; each
// pair differs only in its confirm text. These four are the only rows with confirm text, so
// cancelPendingSend calls cancelSend without asking.
const std::vector<CommandCase>& commandCases() {
    static const std::vector<CommandCase> all = {
        {C::acceptReceive, "acceptReceive", "同意接收文件: ", "同意接收文件成功",
         "同意接收文件失败", "records.receive.acceptFailedReason", "records.receive.acceptFailed",
         ""},
        {C::rejectReceive, "rejectReceive", "拒绝接收文件: ", "拒绝接收文件成功",
         "拒绝接收文件失败", "records.receive.rejectFailedReason", "records.receive.rejectFailed",
         ""},
        {C::pauseReceive, "pauseReceive", "暂停接收文件: ", "暂停接收文件成功", "暂停接收文件失败",
         "records.receive.pauseFailedReason", "records.receive.pauseFailed", ""},
        {C::resumeReceive, "resumeReceive", "继续接收文件: ", "继续接收文件成功",
         "继续接收文件失败", "records.receive.resumeFailedReason", "records.receive.resumeFailed",
         ""},
        {C::stopReceive, "cancelReceive", "取消接收文件: ", "取消接收文件成功", "取消接收文件失败",
         "records.receive.stopFailedReason", "records.receive.stopFailed",
         "records.receive.stopConfirmContent"},
        {C::stopPausedReceive, "cancelReceive", "取消接收文件: ", "取消接收文件成功",
         "取消接收文件失败", "records.receive.stopFailedReason", "records.receive.stopFailed",
         "records.receive.stopConfirmContentPaused"},
        {C::cancelPendingSend, "cancelSend", "取消发送文件: ", "取消发送文件成功",
         "取消发送文件失败", "records.cancelSendFailedReason", "records.cancelSendFailed", ""},
        {C::pauseSend, "pauseSend", "暂停发送文件: ", "暂停发送文件成功", "暂停发送文件失败",
         "records.pauseFailedReason", "records.pauseFailed", ""},
        {C::resumeSend, "resumeSend", "继续发送文件: ", "继续发送文件成功", "继续发送文件失败",
         "records.resumeFailedReason", "records.resumeFailed", ""},
        {C::stopSend, "cancelSend", "取消发送文件: ", "取消发送文件成功", "取消发送文件失败",
         "records.stopFailedReason", "records.stopFailed", "records.confirmStopTransferMessage"},
        {C::stopPausedSend, "cancelSend", "取消发送文件: ", "取消发送文件成功", "取消发送文件失败",
         "records.stopFailedReason", "records.stopFailed",
         "records.confirmStopTransferProgressMessage"},
    };
    return all;
}

// With id 42, each command makes exactly one call and logs two info lines: the start line ending
// in the id, then the success line. It shows no toast, and asks a question only where the table
// has confirm text. confirmAnswer stays true, so an asked question lets the call through.
TEST_F(TransferCardCommandTest, EachCommandCallsItsOperationAndLogsItsLines) {
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.operation);
        actions->calls.clear();
        log.clear();
        questions.clear();
        toasts.clear();
        const auto result = run(c.command, 42, &card);
        EXPECT_TRUE(result.ok());
        ASSERT_EQ(actions->calls.size(), 1u);
        EXPECT_EQ(actions->calls[0].operation, QString::fromLatin1(c.operation));
        EXPECT_EQ(actions->calls[0].id, 42);
        ASSERT_EQ(log.appLog().size(), 2u);
        EXPECT_EQ(log.appLog()[0].level, LogLevel::info);
        EXPECT_EQ(log.appLog()[0].message, QString::fromUtf8(c.startLine) + QStringLiteral("42"));
        EXPECT_EQ(log.appLog()[1].level, LogLevel::info);
        EXPECT_EQ(log.appLog()[1].message, QString::fromUtf8(c.successLine));
        EXPECT_TRUE(toasts.empty());
        EXPECT_EQ(questions.size(), std::string(c.confirmContent).empty() ? 0u : 1u);
        if (!questions.empty()) {
            EXPECT_EQ(questions[0][1], QString::fromLatin1(c.confirmContent));
        }
    }
}

TEST_F(TransferCardCommandTest, FailuresToastTheCommandsTextWithReasonOrWithout) {
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.operation);
        // A core error with a message: the message is the reason.
        toasts.clear();
        log.clear();
        actions->throwNext = false;
        // A callFailure with message "busy" toasts reasonKey{reason=busy}. It also logs the
        // failure line at error level with no thrown error attached.
        actions->next = TransferActionError::core(
            CoreError(CoreErrorCode::callFailure, QStringLiteral("busy")));
        EXPECT_FALSE(run(c.command, 5, &card).ok());
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0], QString::fromLatin1(c.reasonKey) + QStringLiteral("{reason=busy}"));
        EXPECT_EQ(log.appLog().back().level, LogLevel::error);
        EXPECT_EQ(log.appLog().back().message, QString::fromUtf8(c.failureLine));
        EXPECT_FALSE(log.appLog().back().error.has_value())
            << "a core answer carries no thrown error";

        // A core error without a message: the unknown-error text is the reason.
        toasts.clear();
        // A timeout with no message falls back to the common.unknownError key as the reason.
        actions->next = TransferActionError::core(CoreError(CoreErrorCode::timeout));
        run(c.command, 5, &card);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0], QString::fromLatin1(c.reasonKey) +
                                 QStringLiteral("{reason=common.unknownError}"));

        // A thrown error: the plain text, and the error on the log line.
        toasts.clear();
        // A thrown exception toasts plainKey with no reason, and the last log line carries the
        // same thrown error the result holds.
        actions->throwNext = true;
        const auto thrown = run(c.command, 5, &card);
        ASSERT_TRUE(thrown.hasError());
        ASSERT_TRUE(thrown.error().thrown.has_value());
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0], QString::fromLatin1(c.plainKey));
        EXPECT_EQ(log.appLog().back().error, thrown.error().thrown);
        // Reset here, so the next command in the table starts from a plain answer.
        actions->throwNext = false;
    }
}

// Uses the real translator, so it only runs where the machine's language is English and is skipped
// elsewhere.
TEST_F(TransferCardCommandTest, EnglishToastOfAPauseWithoutMessage) {
    Translator translator;
    if (translator.languageTag() != QLatin1String("en")) {
        GTEST_SKIP() << "the test machine's language is " << translator.languageTag().toStdString();
    }
    const auto& spec = transferCardCommandSpec(C::pauseReceive);
    const TransferActionResult failed =
        TransferActionError::core(CoreError(CoreErrorCode::callFailure));
    const auto text = transferCardFailureText(spec, failed, translator);
    EXPECT_EQ(text, QStringLiteral("Failed to pause: Unknown error"));
}

// When the question is declined, every stop command still returns ok, makes no call and shows no
// toast. The confirm label is the receive-specific key for receive stops and the general key for
// send stops.
TEST_F(TransferCardCommandTest, UnconfirmedStopSendsNothing) {
    confirmAnswer = false;
    for (C command : {C::stopReceive, C::stopPausedReceive, C::stopSend, C::stopPausedSend}) {
        questions.clear();
        EXPECT_TRUE(run(command, 8, &card).ok());
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0][3], command == C::stopReceive || command == C::stopPausedReceive
                                       ? QStringLiteral("records.receive.stopTransfer")
                                       : QStringLiteral("records.stopTransfer"));
    }
    EXPECT_TRUE(actions->calls.empty());
    EXPECT_TRUE(toasts.empty());
}

// The answer is deferred so the card can be destroyed while the command waits. The QPointer then
// reads null, and the failure only reaches the log.
TEST_F(TransferCardCommandTest, FailureAfterTheCardWentOnlyLogs) {
    actions->next =
        TransferActionError::core(CoreError(CoreErrorCode::callFailure, QStringLiteral("x")));
    actions->deferred = true;
    auto gone = std::make_unique<QObject>();
    QPointer<QObject> guard(gone.get());
    auto outcome =
        task_runner::start(runTransferCardCommand(C::pauseSend, 1, guard, environment()));
    gone.reset();
    // outcome->value fills in once the command has finished, after the card is already gone.
    ASSERT_TRUE(task_runner::runUntil([&] { return outcome->value.has_value(); }));
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(log.appLog().back().message, QStringLiteral("暂停发送文件失败"));
}

// Accept and reject each report two telemetry logs: receive_decision with source card, then
// transfer_request_result with side recv, the action and the result. That result carries a reason
// only on failure: FFI_CALL_ERROR for a callFailure core error, exception for a throw.
TEST_F(TransferCardCommandTest, DecisionsReportTheirOutcome) {
    struct Case {
        C command;
        std::optional<CoreError> error;
        bool throws;
        const char* result;
        const char* reason;  // "" when absent
    };
    const std::vector<Case> cases = {
        {C::acceptReceive, std::nullopt, false, "accepted", ""},
        {C::rejectReceive, std::nullopt, false, "rejected", ""},
        {C::acceptReceive, CoreError(CoreErrorCode::callFailure, QStringLiteral("m")), false,
         "failed", "FFI_CALL_ERROR"},
        {C::rejectReceive, std::nullopt, true, "failed", "exception"},
    };
    for (const Case& c : cases) {
        sink.logs.clear();
        actions->next = c.error ? TransferActionResult(TransferActionError::core(*c.error))
                                : TransferActionResult::success();
        actions->throwNext = c.throws;
        run(c.command, 77, &card);
        ASSERT_EQ(sink.logs.size(), 2u);
        EXPECT_EQ(sink.logs[0].first, QStringLiteral("receive_decision"));
        EXPECT_EQ(sink.logs[0].second["source"], "card");
        EXPECT_EQ(sink.logs[1].first, QStringLiteral("transfer_request_result"));
        const RumFields& fields = sink.logs[1].second;
        EXPECT_EQ(fields["side"], "recv");
        EXPECT_EQ(fields["result"], c.result);
        EXPECT_EQ(fields["action"], c.command == C::acceptReceive ? "accept" : "reject");
        if (std::string(c.reason).empty()) {
            EXPECT_FALSE(fields.contains("reason"));
        } else {
            EXPECT_EQ(fields["reason"], c.reason);
        }
    }
    // No other command reports.
    sink.logs.clear();
    // Cleared so a throw does not carry over; pause and cancel-pending runs must then leave the
    // sink empty.
    actions->throwNext = false;
    run(C::pauseReceive, 1, &card);
    run(C::cancelPendingSend, 1, &card);
    EXPECT_TRUE(sink.logs.empty());
}

// The actions, the stop question, the error toasts and the texts are references handed in when the
// commands are made: none can be left out.
static_assert(!std::is_default_constructible_v<TransferCardCommandEnvironment>);

// With telemetry null, commands(nullptr) gives nullptr, and each call for a card makes a new
// TransferCardCommands parented to that card. Running it with text id "12" reaches acceptReceive
// with id 12 and reports no telemetry.
TEST_F(TransferCardCommandTest, CommandServicesWithoutTelemetryGiveEachCardItsOwn) {
    TransferCardCommandEnvironment silent = environment();
    silent.telemetry = nullptr;
    const TransferCardCommandServices services(silent);

    EXPECT_EQ(services.commands(nullptr), nullptr);
    TransferCardCommands* commands = services.commands(&card);
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->parent(), &card);
    EXPECT_NE(services.commands(&card), commands);
    QSignalSpy finished(commands, &TransferCardCommands::finished);
    commands->run(TransferCardCommands::AcceptReceive, QStringLiteral("12"));
    // The spy is checked first, so a finished signal emitted before wait() starts is not missed.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    ASSERT_EQ(actions->calls.size(), 1u);
    EXPECT_EQ(actions->calls[0].operation, QStringLiteral("acceptReceive"));
    EXPECT_EQ(actions->calls[0].id, 12);
    EXPECT_TRUE(sink.logs.empty());
}

}  // namespace
