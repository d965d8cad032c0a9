/*
 * Shared pieces for the send tests: a telemetry sink that records every log it gets, a fixture
 * that starts a BridgeStack over the fake core and filters the fake's requests by kind, and
 * builders for device infos, device-list replies and files on disk. Tests script devicesReply
 * answers on the fake core and read RecordingSink events by name.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "monitoring/rum_event_sink.h"
#include "support/task_runner.h"
#include "unit/bridge/bridge_fixture.h"

// Telemetry events as the sink received them.
class RecordingSink : public RumEventSink {
public:
    struct Event {
        QString name;
        RumFields fields;
        // error is true only for events that came through reportErrorLog.
        bool error = false;
    };
    std::vector<Event> events;

    void reportLog(const QString& name, RumFields fields) override {
        events.push_back({name, std::move(fields), false});
    }
    void reportErrorLog(const QString& name, RumFields fields) override {
        events.push_back({name, std::move(fields), true});
    }
    // Fixed answers: no session and no flow per transfer, a constant flow id and wifi as the
    // network type; network updates are dropped.
    std::optional<QString> sessionId() const override { return std::nullopt; }
    std::optional<QString> flowIdForTransfer(qint64) const override { return std::nullopt; }
    QString newFlowId() override { return QStringLiteral("flow-1"); }
    void updateNetworkType(const QString&) override {}
    QString currentNetworkType() const override { return QStringLiteral("wifi"); }

    // Returns copies of the matching events in arrival order, or an empty vector when none match.
    std::vector<Event> named(const QString& name) const {
        std::vector<Event> found;
        for (const auto& event : events) {
            if (event.name == name) {
                found.push_back(event);
            }
        }
        return found;
    }
};

// The bridge over the fake core, started.
class SendFakeCoreTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        // The stack is held on the heap so TearDown can destroy it before the fake core's own
        // teardown runs.
        stack = std::make_unique<BridgeStack>();
        ASSERT_TRUE(stack->start());
    }
    void TearDown() override {
        stack.reset();
        FakeCoreTest::TearDown();
    }

    // The requests of one kind the fake core received so far.
    std::vector<core2app::FFIRequest> requestsOf(core2app::FFIRequest::RequestCase kind) {
        std::vector<core2app::FFIRequest> found;
        // Walks the fake's full request list in order, so front() is the earliest request of that
        // kind.
        for (const auto& request : fake.requests()) {
            if (request.request_case() == kind) {
                found.push_back(request);
            }
        }
        return found;
    }

    std::unique_ptr<BridgeStack> stack;
};

inline core2app_entity::DeviceInfo deviceInfo(
    const std::string& id, const std::string& name, core2app_entity::ConnectionStatus status,
    core2app_entity::DevicePlatform platform = core2app_entity::PLATFORM_MACOS) {
    core2app_entity::DeviceInfo info;
    info.set_deviceid(id);
    info.set_devicename(name);
    info.set_connectionstatus(status);
    info.set_deviceplatform(platform);
    return info;
}

inline core2app::FFIResponse devicesReply(const std::vector<core2app_entity::DeviceInfo>& devices) {
    core2app::FFIResponse reply;
    auto* list = reply.mutable_getalldeviceinfos();
    for (const auto& device : devices) {
        *list->add_deviceinfos() = device;
    }
    return reply;
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are made first, so nested paths such as album/disc 1 can be written
    // directly; opening WriteOnly truncates an existing file.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}
