#include "unit/telemetry/telemetry_test_support.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

ombrel::RumTimings fastTimings() {
    ombrel::RumTimings timings;
    timings.throttleMs = 30;
    timings.whitelistDelayMs = 20;
    timings.pvDelayMs = 10;
    return timings;
}

struct FakeRumClock::State {
    struct Countdown {
        qint64 due = 0;
        std::uint64_t order = 0;
        bool active = false;
        std::function<void()> fire;
    };
    qint64 now = 0;
    std::uint64_t starts = 0;
    std::vector<std::weak_ptr<Countdown>> countdowns;
};

namespace {

class FakeRumTimer : public ombrel::RumTimer {
public:
    explicit FakeRumTimer(std::shared_ptr<FakeRumClock::State> state)
        : state_(std::move(state)), countdown_(std::make_shared<FakeRumClock::State::Countdown>()) {
        state_->countdowns.push_back(countdown_);
    }
    void start(int ms, std::function<void()> fire) override {
        countdown_->due = state_->now + ms;
        countdown_->order = ++state_->starts;
        countdown_->active = true;
        countdown_->fire = std::move(fire);
    }
    void stop() override { countdown_->active = false; }

private:
    std::shared_ptr<FakeRumClock::State> state_;
    std::shared_ptr<FakeRumClock::State::Countdown> countdown_;
};

}  // namespace

FakeRumClock::FakeRumClock() : state_(std::make_shared<State>()) {}
FakeRumClock::~FakeRumClock() = default;

ombrel::RumTimerFactory FakeRumClock::factory() {
    return [state = state_]() -> std::unique_ptr<ombrel::RumTimer> {
        return std::make_unique<FakeRumTimer>(state);
    };
}

void FakeRumClock::advance(qint64 ms) {
    const qint64 target = state_->now + ms;
    for (;;) {
        std::shared_ptr<State::Countdown> next;
        auto& all = state_->countdowns;
        all.erase(std::remove_if(all.begin(), all.end(), [](const auto& c) { return c.expired(); }),
                  all.end());
        for (const auto& weak : all) {
            const auto countdown = weak.lock();
            if (countdown && countdown->active && countdown->due <= target &&
                (!next ||
                 std::tie(countdown->due, countdown->order) < std::tie(next->due, next->order))) {
                next = countdown;
            }
        }
        if (!next) {
            break;
        }
        state_->now = next->due;
        next->active = false;
        auto fire = next->fire;
        fire();
    }
    state_->now = target;
}

qint64 FakeRumClock::now() const {
    return state_->now;
}

std::unique_ptr<ombrel::Ombrel> makeClient(const LoopbackHttpServer& server,
                                           ombrel::RumTimings timings, QString version,
                                           FakeRumClock* clock) {
    auto store = std::make_shared<MemoryKeyValueStore>();
    store->values[QStringLiteral("OMBREL_ID")] = kInstallId;
    ombrel::ClientEnvironment environment;
    environment.store = store;
    environment.timings = timings;
    environment.nowMs = [] { return kClientCreatedMs; };
    if (clock != nullptr) {
        environment.timers = clock->factory();
    }
    return std::make_unique<ombrel::Ombrel>(
        ombrel::Config(server.origin(), kReportId, std::move(version)), std::move(environment));
}

QByteArray identityQuery(const QString& version) {
    return "id=" + kReportId.toUtf8() + "&aid=" + kInstallId.toUtf8() +
           "&uin=&version=" + version.toUtf8() +
           "&netType=100&ext1=&ext2=&ext3=&sessionId=session-" +
           QByteArray::number(kClientCreatedMs) + "&platform=4";
}

ombrel::Json parseJson(const QByteArray& text) {
    return ombrel::Json::parse(text.toStdString());
}

std::vector<ombrel::Json> loggedRecords(const LoopbackHttpServer& server) {
    std::vector<ombrel::Json> out;
    for (const auto& request : server.requestsTo("/collect")) {
        const auto body = parseJson(request.body);
        for (const auto& msg : body.at("msg")) {
            out.push_back(ombrel::Json::parse(msg.get<std::string>()));
        }
    }
    return out;
}

bool waitIdle(const ombrel::Ombrel& client) {
    return waitUntil([&] { return client.requestsInFlight() == 0; });
}
