#pragma once

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/core_client.h"
#include "bridge/core_events.h"
#include "support/fake_core_driver.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

inline CoreStartEnvironment testEnvironment() {
    const QString documents = QDir::tempPath() + QStringLiteral("/plimo-bridge-test");
    return CoreStartEnvironment::fixed(documents, QStringLiteral("Test Machine"),
                                       documents + QStringLiteral("/downloads"),
                                       core2app_entity::PLATFORM_LINUX);
}

// The whole bridge over the fake core: the events and the client.
struct BridgeStack {
    explicit BridgeStack(
        CoreStartEnvironment environment = testEnvironment(),
        std::chrono::milliseconds resumeLimit = CoreClient::kDefaultResumeSendFileLimit,
        FakeCore::Variant variant = FakeCore::Variant::complete)
        : client(FakeCore::libraryPath(variant), events, std::move(environment), Clock::system(),
                 resumeLimit) {}

    // Starts the bridge and the core; true when both came up.
    bool start(bool deferNetworkStart = false) {
        const auto started = task_runner::run(client.start(deferNetworkStart));
        return started && started->ok();
    }

    // The application log while the stack lives.
    LogCapture log{QStringLiteral("plimo.app")};
    CoreEvents events;
    CoreClient client;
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
