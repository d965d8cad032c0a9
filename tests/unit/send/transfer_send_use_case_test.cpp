/*
 * Exercises TransferSendUseCase against the fake core supplied by SendFakeCoreTest. The fixture
 * builds the use case with a preview binder that never yields a preview, a cover builder that
 * always yields fixed bytes, and a recording sink. sendFiles runs to completion through
 * task_runner. The tests check that refusals happen before any telemetry or core request, what the
 * send-file request carries, how core errors map to user texts, the clipboard-text send path, and
 * that TransferSendService reports to the sink it is given.
 */
#include <QTemporaryDir>

#include <memory>
#include <type_traits>

#include "media/thumbnails/transfer_preview_background_binder.h"
#include "send/transfer/transfer_send_use_case.h"
#include "send/transfer/wait_send_item_builder.h"
#include "send_fixture.h"

namespace {

using core2app::FFIRequest;

// A service without its use case does not compile.
static_assert(
    !std::is_constructible_v<TransferSendService, std::nullptr_t, CoreRequests&, RumEventSink&>);
// Together with the assertion above, this means the service is built only from a use case
// reference, as done in the last test.
static_assert(!std::is_constructible_v<TransferSendService, std::shared_ptr<TransferSendUseCase>,
                                       CoreRequests&, RumEventSink&>);

class SendUseCaseTest : public SendFakeCoreTest {
protected:
    // The base SetUp runs first because it creates the stack and the fake core used below.
    void SetUp() override {
        SendFakeCoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        useCase = std::make_unique<TransferSendUseCase>(
            stack->client,
            TransferPreviewBackgroundBinder([](QString) -> QCoro::Task<PreviewFileResult> {
                co_return std::optional<QString>();
            }),
            WaitSendItemBuilder([](QString) -> QCoro::Task<std::optional<QByteArray>> {
                co_return QByteArray("cover");
            }),
            sink);
    }

    // Five photos and two folders, folders first as the selection orders them.
    TransferSendParams photosAndFolders(std::optional<core2app_entity::DevicePlatform> platform) {
        // Folder entries are flagged true and photo entries false. All seven resources are real
        // paths under the temporary directory, and the device fields are set so only the platform
        // varies between calls.
        TransferSendParams params;
        for (const char* folder : {"f1", "f2"}) {
            QDir().mkpath(dir.filePath(QString::fromLatin1(folder)));
            params.resources.append({dir.filePath(QString::fromLatin1(folder)), true});
        }
        for (int i = 0; i < 5; ++i) {
            const QString photo = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            writeBytes(photo, "jpg");
            params.resources.append({photo, false});
        }
        params.deviceId = QStringLiteral("peer-1");
        params.deviceName = QStringLiteral("Desk");
        params.platform = platform;
        params.payload = QStringLiteral("mixed");
        return params;
    }

    // Returns an empty optional if the task does not finish.
    std::optional<TransferSendResult> execute(TransferSendParams params) {
        return task_runner::run(useCase->sendFiles(std::move(params)));
    }

    QTemporaryDir dir;
    RecordingSink sink;
    std::unique_ptr<TransferSendUseCase> useCase;
};

// The "empty" case has no device either, yet it reports emptySelection, so emptiness is checked
// before the device. The checks after the loop show that no case produced a telemetry event or a
// send-file request.
TEST_F(SendUseCaseTest, RefusalsComeBeforeAnyTelemetryOrCoreCall) {
    struct Case {
        const char* name;
        TransferSendParams params;
        TransferSendFailureType failure;
        QString text;
    };
    TransferSendParams noDevice = photosAndFolders(core2app_entity::PLATFORM_MACOS);
    noDevice.deviceId = QString();
    const std::vector<Case> cases = {
        {"empty", TransferSendParams{}, TransferSendFailureType::emptySelection,
         "Select files or text first"},
        {"no device", noDevice, TransferSendFailureType::noDeviceSelected,
         "Select a target device"},
        {"android", photosAndFolders(core2app_entity::PLATFORM_ANDROID),
         TransferSendFailureType::directoryToMobileNotAllowed,
         "Folders cannot be sent to mobile devices"},
        {"ios", photosAndFolders(core2app_entity::PLATFORM_IOS),
         TransferSendFailureType::directoryToMobileNotAllowed,
         "Folders cannot be sent to mobile devices"},
    };
    for (const auto& c : cases) {
        const auto result = execute(c.params);
        ASSERT_TRUE(result) << c.name;
        ASSERT_TRUE(result->hasError()) << c.name;
        EXPECT_EQ(result->error().type, c.failure) << c.name;
        EXPECT_EQ(transferSendFailureMessage(*result), c.text) << c.name;
    }
    EXPECT_TRUE(sink.events.empty());
    EXPECT_TRUE(requestsOf(FFIRequest::kSendFile).empty());
}

TEST_F(SendUseCaseTest, TheRequestKeepsTheSelectionOrderAndThePlatformsProfile) {
    // Both macOS and an unknown platform are expected to use the static-only delivery profile.
    const std::vector<std::pair<std::optional<core2app_entity::DevicePlatform>,
                                core2app_entity::DynamicPhotoDeliveryProfile>>
        cases = {
            {core2app_entity::PLATFORM_MACOS,
             core2app_entity::DYNAMIC_PHOTO_DELIVERY_PROFILE_STATIC_ONLY},
            {std::nullopt, core2app_entity::DYNAMIC_PHOTO_DELIVERY_PROFILE_STATIC_ONLY},
        };
    for (const auto& [platform, profile] : cases) {
        core2app::FFIResponse reply;
        // Each iteration scripts its own reply because each send consumes one.
        reply.mutable_sendfile()->set_transferid(41);
        fake.scriptReply(reply);
        const auto result = execute(photosAndFolders(platform));
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->ok());
        EXPECT_EQ(result->value().itemCount, 7);
        EXPECT_EQ(result->value().deviceName, QStringLiteral("Desk"));

        const auto request = requestsOf(FFIRequest::kSendFile).back().sendfile();
        EXPECT_EQ(request.destdeviceid(), "peer-1");
        EXPECT_EQ(request.protocolversion(), 2u);
        EXPECT_EQ(request.dynamicphotodeliveryprofile(), profile);
        ASSERT_EQ(request.waitsenditems_size(), 7);
        // Item 0 is folder f1 and item 1 is f2, so resource order is kept, and the first photo
        // follows at index 2.
        EXPECT_EQ(request.waitsenditems(0).itemtype(),
                  core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
        EXPECT_EQ(request.waitsenditems(1).directory().absolutedirectorypath(),
                  dir.filePath("f2").toStdString());
        EXPECT_EQ(request.waitsenditems(2).itemtype(), core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA);
        // Only the expected presence of cover bytes is checked here: item 5 has them, item 6 does
        // not.
        EXPECT_FALSE(request.waitsenditems(5).cardpreviewbytes().empty());
        EXPECT_TRUE(request.waitsenditems(6).cardpreviewbytes().empty());
    }
    // One intent and one request result are recorded per send, so two of each. Only the first
    // send, to macOS, is inspected.
    const auto intents = sink.named(QStringLiteral("transfer_intent"));
    ASSERT_EQ(intents.size(), 2u);
    EXPECT_EQ(intents[0].fields["files"], 7);
    EXPECT_EQ(intents[0].fields["dest_platform"], "macos");
    const auto results = sink.named(QStringLiteral("transfer_request_result"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].fields["result"], "request_created");
}

TEST_F(SendUseCaseTest, CoreErrorsBecomeTheirTexts) {
    auto params = photosAndFolders(core2app_entity::PLATFORM_LINUX);
    // A SYSTEM_ERROR reply is expected to become coreError with the core's text kept as the
    // message and recorded as FFI_CALL_ERROR.
    fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, "disk busy"));
    const auto result = execute(params);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->hasError());
    const TransferSendFailure& failure = result->error();
    EXPECT_EQ(failure.type, TransferSendFailureType::coreError);
    ASSERT_TRUE(failure.message);
    EXPECT_EQ(transferSendFailureMessage(*result), "Send failed: " + *failure.message);
    EXPECT_TRUE(failure.message->contains("disk busy"));
    const auto failed = sink.named(QStringLiteral("transfer_request_result")).back();
    EXPECT_EQ(failed.fields["result"], "failed");
    EXPECT_EQ(failed.fields["reason"], "FFI_CALL_ERROR");

    // Without a message, and for a default-constructed failure, the text is the bare "Send
    // failed". An exception failure uses a fixed text and ignores its own message.
    TransferSendFailure bare{TransferSendFailureType::coreError, std::nullopt};
    EXPECT_EQ(transferSendFailureMessage(bare), QStringLiteral("Send failed"));
    EXPECT_EQ(transferSendFailureMessage(TransferSendFailure{}), QStringLiteral("Send failed"));
    bare.type = TransferSendFailureType::exception;
    bare.message = "std::bad_alloc";
    EXPECT_EQ(transferSendFailureMessage(bare),
              QStringLiteral("An exception occurred while sending"));
}

// A file removed after it was chosen is sent by its path; the core's refusal is the message.
TEST_F(SendUseCaseTest, AFileThatVanishedIsSentAsChosen) {
    auto params = photosAndFolders(core2app_entity::PLATFORM_LINUX);
    // The last resource is p4.jpg, removed after the params were built.
    const QString gone = params.resources.back().path;
    QFile::remove(gone);
    fake.scriptReply(
        errorReply(core2app::PARAM_ERROR, "file does not exist: " + gone.toStdString()));
    const auto result = execute(params);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->hasError());
    const auto request = requestsOf(FFIRequest::kSendFile).back().sendfile();
    // The request still lists the removed file's path, and the core's refusal forms the end of the
    // user text.
    EXPECT_EQ(request.waitsenditems(6).media().resources(0).absolutefilepath(), gone.toStdString());
    EXPECT_TRUE(transferSendFailureMessage(*result).startsWith("Send failed: "));
    EXPECT_TRUE(transferSendFailureMessage(*result).endsWith("file does not exist: " + gone));
}

TEST_F(SendUseCaseTest, TheTextPart) {
    // No device: nothing reaches the core.
    auto error = task_runner::run(
        sendClipboardTextPart(stack->client, std::nullopt, QStringLiteral("hi"), sink));
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->hasError());
    EXPECT_EQ(error->error(), QStringLiteral("Select a target device"));
    EXPECT_TRUE(requestsOf(FFIRequest::kSendClipboardText).empty());

    core2app::FFIResponse ok;
    ok.mutable_sendclipboardtext();
    fake.scriptReply(ok);
    // The non-ASCII text reaches the request unchanged and the call succeeds.
    error = task_runner::run(sendClipboardTextPart(stack->client, QStringLiteral("peer"),
                                                   QStringLiteral("héllo"), sink));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->ok());
    EXPECT_EQ(requestsOf(FFIRequest::kSendClipboardText).back().sendclipboardtext().text(),
              "héllo");

    // Too long for the core: its message is the toast, the text is not sent.
    fake.scriptReply(errorReply(core2app::PARAM_ERROR, "text is longer than 1048576 bytes"));
    error = task_runner::run(sendClipboardTextPart(stack->client, QStringLiteral("peer"),
                                                   QString(1100000, QLatin1Char('x')), sink));
    ASSERT_TRUE(error && error->hasError());
    EXPECT_TRUE(error->error().endsWith("text is longer than 1048576 bytes"))
        << error->error().toStdString();

    // Only two events exist because the device refusal records none. "héllo" counts as 5 chars.
    const auto syncs = sink.named(QStringLiteral("clipboard_sync"));
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[0].error);
    EXPECT_EQ(syncs[0].fields["chars"], 5);
    EXPECT_TRUE(syncs[1].error);
    EXPECT_EQ(syncs[1].fields["error_code"], "FFI_CALL_REQUEST_INVALID");
}

// The service's text sends report to the telemetry it is handed.
TEST_F(SendUseCaseTest, TheServiceReportsItsTextSendsToItsOwnTelemetry) {
    RecordingSink serviceSink;
    // The service gets its own sink, separate from the one the use case was built with.
    TransferSendService service(*useCase, stack->client, serviceSink);
    QStringList answers;
    QObject::connect(&service, &TransferSendService::textSent,
                     [&](const QString& error) { answers.append(error); });
    core2app::FFIResponse ok;
    ok.mutable_sendclipboardtext();
    fake.scriptReply(ok);
    service.sendText(QStringLiteral("peer"), QStringLiteral("hi"));
    ASSERT_TRUE(task_runner::runUntil([&] { return !answers.isEmpty(); }));
    // A successful send emits textSent with an empty string.
    EXPECT_EQ(answers, QStringList{QString()});
    const auto syncs = serviceSink.named(QStringLiteral("clipboard_sync"));
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].fields["chars"], 2);
    // The event lands only in the service's sink, with 2 chars for "hi", and never in the use
    // case's sink.
    EXPECT_TRUE(sink.named(QStringLiteral("clipboard_sync")).empty());
}

}  // namespace
