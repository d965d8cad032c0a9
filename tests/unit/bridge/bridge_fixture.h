#pragma once

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core_ffi/protocol_client.h"
#include "native/bridge/core_start_environment.h"
#include "native/bridge/ffi_call_manager.h"
#include "native/bridge/ffi_event_manager.h"
#include "native/caller/ffi_caller.h"
#include "native/eventer/ffi_event_stream.h"
#include "support/fake_core_driver.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

inline CoreStartEnvironment testEnvironment() {
    CoreStartEnvironment environment;
    const QString documents = QDir::tempPath() + QStringLiteral("/plimo-bridge-test");
    environment.documentsDirectory = [documents] { return documents; };
    environment.deviceName = [] { return QStringLiteral("Test Machine"); };
    environment.downloadPath = [documents]() -> QString {
        return documents + QStringLiteral("/downloads");
    };
    environment.platform = core2app_entity::PLATFORM_LINUX;
    return environment;
}

// The whole bridge over the fake core: client, event fan-out, call manager, gateway.
struct BridgeStack {
    explicit BridgeStack(
        CoreStartEnvironment environment = testEnvironment(),
        std::chrono::milliseconds resumeLimit = FFICaller::kDefaultResumeSendFileLimit,
        FakeCore::Variant variant = FakeCore::Variant::complete)
        : client(FakeCore::libraryPath(variant)),
          eventStream(eventManager, *client.events()),
          callManager(client, eventStream, std::move(environment)),
          caller(callManager, resumeLimit) {}

    // Starts the bridge and the core; true when both came up.
    bool start(bool deferNetworkStart = false) {
        const auto errors = task_runner::run(callManager.init(deferNetworkStart));
        return errors && errors->first.isOk() && errors->second.isOk();
    }

    // The application log while the stack lives.
    LogCapture log{QStringLiteral("plimo.app")};
    ProtocolClient client;
    FFIEventManager eventManager;
    FFIEventStream eventStream;
    FFICallManager callManager;
    FFICaller caller;
};

// Resets the fake core before each test and checks afterwards that every
// block it posted was given back exactly once.
class FakeCoreTest : public ::testing::Test {
protected:
    void SetUp() override { fake.reset(); }
    void TearDown() override {
        fake.waitThreads();
        task_runner::drainEvents();
        EXPECT_EQ(fake.liveBlockCount(), 0u) << "a posted block was not given back";
        EXPECT_EQ(fake.badFreeCount(), 0u) << "a block was given back twice or never posted";
    }

    FakeCore fake;
};
