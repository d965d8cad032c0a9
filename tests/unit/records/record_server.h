/*
 * Plays the core's record side over FakeCore and gives tests a fixture to drive it. pump walks the
 * requests the fake has taken since the last call, logs and counts them per kind, and takes the
 * next scripted Action for that kind, answering by default. Depending on that Action it posts
 * answer(), posts an error reply, or parks the request in `held` until release(). settle and
 * serveUntil interleave pump with the event loop, and neither moves the clock. The public maps,
 * order vectors and page queues are the store that tests fill directly. RecordFixture wires the
 * bridge stack, this server and a FakeClock together.
 */
#pragma once

#include <QAbstractItemModelTester>

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "records/model/record_list_dependencies.h"
#include "support/fake_clock.h"
#include "unit/bridge/bridge_fixture.h"

// Answers the record requests that reach the fake core from an in-memory record store:
// pages by cursor (the cursor is the offset), single records, the device table, decisions.
// A test can fail, hold or script the next answers of one request kind.
class RecordServer {
public:
    using Case = core2app::FFIRequest::RequestCase;
    // answer replies from the store, fail posts a SYSTEM_ERROR reply at once, and hold leaves the
    // request unanswered in `held`.
    enum class Action { answer, fail, hold };

    // Keeps a reference, so the FakeCore must outlive this server.
    explicit RecordServer(FakeCore& fake) : fake_(fake) {}

    // Records keyed by transfer id. A record in the map but not in receivedOrder can be read
    // singly but never appears in a page.
    std::map<qint64, core2app_entity::ReceiveRecord> received;
    std::vector<qint64> receivedOrder;
    std::map<qint64, core2app_entity::SendRecord> sent;
    std::vector<qint64> sentOrder;
    // Answered to GetAllDeviceInfos in this order, duplicates kept.
    std::vector<core2app_entity::DeviceInfo> devices;
    // Page replies given verbatim instead of the store's pages, in order.
    std::deque<core2app::Response_PagePullReceiveRecords> receivePages;
    std::deque<core2app::Response_PagePullSentRecords> sentPages;
    // Held requests in arrival order; release() indexes into this vector.
    std::vector<core2app::FFIRequest> held;

    // The next answers of `kind`, before the store's.
    void script(Case kind, Action action, int times = 1) {
        // Actions queue per request kind and are consumed first-in first-out, one per request of
        // that kind. A `times` of zero or less scripts nothing.
        for (int i = 0; i < times; ++i) {
            actions_[kind].push_back(action);
        }
    }

    // Counts requests once pump has seen them, whether answered, failed or held; requests not yet
    // pumped are not counted.
    int count(Case kind) const {
        auto it = counts_.find(kind);
        return it == counts_.end() ? 0 : it->second;
    }
    std::vector<core2app::FFIRequest> requestsOf(Case kind) const {
        std::vector<core2app::FFIRequest> found;
        for (const auto& request : seen_) {
            if (request.request_case() == kind) {
                found.push_back(request);
            }
        }
        return found;
    }

    // Answers every request not answered yet; held ones wait for release().
    void pump() {
        // The total is read once, so requests that arrive while replies are posted wait for the
        // next pump; next_ persists, so each request is handled exactly once.
        const uint32_t total = fake_.requestCount();
        for (; next_ < total; ++next_) {
            core2app::FFIRequest request = fake_.request(next_);
            seen_.push_back(request);
            ++counts_[request.request_case()];
            Action action = Action::answer;
            // operator[] makes an empty queue for a kind never scripted, which falls through to
            // the default answer.
            auto& queued = actions_[request.request_case()];
            if (!queued.empty()) {
                action = queued.front();
                queued.pop_front();
            }
            if (action == Action::hold) {
                held.push_back(request);
            } else if (action == Action::fail) {
                // The error reply must carry the request's id so the bridge can match it to the
                // waiting call.
                auto reply = errorReply(core2app::SYSTEM_ERROR, "scripted failure");
                reply.set_requestid(request.requestid());
                fake_.postReply(reply);
            } else {
                fake_.postReply(answer(request));
            }
        }
    }

    // Answers the held requests (oldest first, or in `order` of their indexes).
    void release(std::vector<size_t> order = {}) {
        // An empty order releases every held request, oldest first.
        if (order.empty()) {
            for (size_t i = 0; i < held.size(); ++i) {
                order.push_back(i);
            }
        }
        // `held` is emptied before any reply is posted. Indexes not named in `order` go back into
        // it in their old relative order, and an out-of-range index throws through at().
        auto requests = std::exchange(held, {});
        for (size_t i : order) {
            fake_.postReply(answer(requests.at(i)));
        }
        for (size_t i = 0; i < requests.size(); ++i) {
            if (std::find(order.begin(), order.end(), i) == order.end()) {
                held.push_back(requests[i]);
            }
        }
    }

    // Serves and runs the event loop until `done` holds.
    bool serveUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        // pump runs inside the predicate, so each turn of the loop serves new requests before
        // `done` is checked. The limit passed to runUntil bounds the wait.
        return task_runner::runUntil(
            [&] {
                pump();
                return done();
            },
            limit);
    }
    // Serves until nothing new arrives for a few turns of the loop.
    void settle() {
        // Stops only after five turns in a row bring no new request. A reply that triggers another
        // request, such as a follow-up read, resets the count to zero. Held requests and clock
        // timers do not keep it running.
        for (int quiet = 0; quiet < 5;) {
            const uint32_t before = fake_.requestCount();
            pump();
            task_runner::drainEvents();
            quiet = fake_.requestCount() == before ? quiet + 1 : 0;
        }
    }

    core2app::FFIResponse answer(const core2app::FFIRequest& request) {
        // Starts from a reply that carries the request's id; each case fills in its own body.
        core2app::FFIResponse reply = replyTo(request.requestid());
        switch (request.request_case()) {
            case Case::kPagePullReceiveRecords:
                // A verbatim page, when queued, wins over the store and is used once per page
                // request.
                if (!receivePages.empty()) {
                    *reply.mutable_pagepullreceiverecords() = receivePages.front();
                    receivePages.pop_front();
                } else {
                    fillPage(request.pagepullreceiverecords(), receivedOrder, received,
                             *reply.mutable_pagepullreceiverecords()->mutable_receiverecords(),
                             *reply.mutable_pagepullreceiverecords());
                }
                break;
            case Case::kPagePullSentRecords:
                if (!sentPages.empty()) {
                    *reply.mutable_pagepullsentrecords() = sentPages.front();
                    sentPages.pop_front();
                } else {
                    fillPage(request.pagepullsentrecords(), sentOrder, sent,
                             *reply.mutable_pagepullsentrecords()->mutable_sendrecords(),
                             *reply.mutable_pagepullsentrecords());
                }
                break;
            case Case::kGetReceiveRecord: {
                const auto id = static_cast<qint64>(request.getreceiverecord().transferid());
                // An unknown id gets a PARAM_ERROR reply; withId sets the request id on it.
                if (!received.count(id)) {
                    return withId(errorReply(core2app::PARAM_ERROR, "no such record"), request);
                }
                *reply.mutable_getreceiverecord()->mutable_receiverecord() = received[id];
                break;
            }
            case Case::kGetSendRecord: {
                const auto id = static_cast<qint64>(request.getsendrecord().transferid());
                if (!sent.count(id)) {
                    return withId(errorReply(core2app::PARAM_ERROR, "no such record"), request);
                }
                *reply.mutable_getsendrecord()->mutable_sendrecord() = sent[id];
                break;
            }
            case Case::kGetAllDeviceInfos:
                for (const auto& device : devices) {
                    *reply.mutable_getalldeviceinfos()->add_deviceinfos() = device;
                }
                break;
            // Accept and reject succeed with empty bodies.
            case Case::kAcceptReceiveFile:
                reply.mutable_acceptreceivefile();
                break;
            case Case::kRejectReceiveFile:
                reply.mutable_rejectreceivefile();
                break;
            // Other request kinds get a reply that carries only the id.
            default:
                break;
        }
        return reply;
    }

private:
    static core2app::FFIResponse withId(core2app::FFIResponse reply,
                                        const core2app::FFIRequest& request) {
        reply.set_requestid(request.requestid());
        return reply;
    }

    template <class Request, class Record, class Repeated, class Reply>
    static void fillPage(const Request& request, const std::vector<qint64>& order,
                         std::map<qint64, Record>& store, Repeated& out, Reply& reply) {
        // The cursor is an offset into `order`, and a page size of 0 means 20. For example, cursor
        // 20 over 45 ids sends entries 20 to 39, sets hasmore because 40 < 45, and sets nextcursor
        // to 40. Over exactly 40 ids, hasmore is false.
        const size_t from = request.cursor();
        const size_t size = request.pagesize() == 0 ? 20 : request.pagesize();
        for (size_t i = from; i < order.size() && i < from + size; ++i) {
            *out.Add() = store[order[i]];
        }
        reply.set_hasmore(from + size < order.size());
        // nextcursor is always from + size, even when that runs past the last id.
        reply.set_nextcursor(from + size);
    }

    FakeCore& fake_;
    // Index of the first request that pump has not handled yet.
    uint32_t next_ = 0;
    std::vector<core2app::FFIRequest> seen_;
    std::map<Case, int> counts_;
    std::map<Case, std::deque<Action>> actions_;
};

// Starts a void task; the holder's value is set when it finishes.
inline auto startTask(QCoro::Task<void> task) {
    // The holder's value being set is what open() waits for to know that initAsync finished.
    return task_runner::start(task_runner::detail::finished(std::move(task)));
}

// A total size of 1000 matches the default total of progress(), so progress(600) reads as 600 of
// 1000.
inline core2app_entity::ReceiveRecord receiveRecord(qint64 id,
                                                    core2app_entity::TransferStatus status,
                                                    const std::string& sender = "peer-1") {
    core2app_entity::ReceiveRecord record;
    record.set_transferid(static_cast<uint64_t>(id));
    record.set_senderdeviceid(sender);
    record.set_status(status);
    record.set_totalsize(1000);
    return record;
}

inline core2app_entity::SendRecord sendRecord(qint64 id, core2app_entity::TransferStatus status,
                                              const std::string& receiver = "peer-1") {
    core2app_entity::SendRecord record;
    record.set_transferid(static_cast<uint64_t>(id));
    record.set_receiverdeviceid(receiver);
    record.set_status(status);
    record.set_totalsize(1000);
    return record;
}

inline core2app_entity::DeviceInfo device(const std::string& id, const std::string& name) {
    core2app_entity::DeviceInfo info;
    info.set_deviceid(id);
    info.set_devicename(name);
    return info;
}

inline core2app_entity::TransferringContext progress(uint64_t done, uint64_t total = 1000) {
    core2app_entity::TransferringContext context;
    context.set_transferredsize(done);
    context.set_totalsize(total);
    return context;
}

// The bridge over the fake core, a record server and a hand-driven clock for time-outs.
class RecordFixture : public FakeCoreTest {
protected:
    // ASSERT_TRUE stops the test here if the stack fails to start. The device peer-1 matches the
    // default peer of the record helpers.
    void SetUp() override {
        FakeCoreTest::SetUp();
        ASSERT_TRUE(stack.start());
        stack.events.start();
        server.devices = {device("peer-1", "Pixel"), device("peer-2", "Mac")};
    }

    // Hands the list the fixture's FakeClock, so time-outs and retry waits elapse only when a test
    // advances the clock.
    RecordListDependencies deps() { return deps(clock); }
    RecordListDependencies deps(Clock& over) {
        return {.caller = stack.client, .events = &stack.events, .clock = over};
    }

    bool postEvent(const core2app::Event& event) { return fake.postEvent(event); }
    void newReceived(qint64 id) {
        core2app::Event event;
        event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
        event.mutable_newreceivedrecord()->set_transferid(static_cast<uint64_t>(id));
        postEvent(event);
    }
    // Without `live`, the event carries only the transfer id, which makes the list read the record
    // again.
    void receivedChanged(qint64 id, std::optional<core2app_entity::TransferringContext> live = {}) {
        core2app::Event event;
        event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
        event.mutable_receivedrecordchanged()->set_transferid(static_cast<uint64_t>(id));
        if (live) {
            *event.mutable_receivedrecordchanged()->mutable_runtimeprogress() = *live;
        }
        postEvent(event);
    }
    void sentChanged(qint64 id, std::optional<core2app_entity::TransferringContext> live = {}) {
        core2app::Event event;
        event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
        event.mutable_sentrecordchanged()->set_transferid(static_cast<uint64_t>(id));
        if (live) {
            *event.mutable_sentrecordchanged()->mutable_runtimeprogress() = *live;
        }
        postEvent(event);
    }

    BridgeStack stack;
    RecordServer server{fake};
    FakeClock clock;
};
