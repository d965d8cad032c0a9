// Services announced on the network are resolved a few at a time, however
// many are announced; the others wait their turn in the order asked.
#include <gtest/gtest.h>

#include "shared/network/dns_sd/resolve_queue.h"

namespace {

// A limit of two, so that waiting and handing on a turn show up within a few steps.
TEST(ResolveQueue, RunsAFewAtOnceAndTheRestInTurn) {
    ResolveQueue queue(2);
    using Added = ResolveQueue::Added;
    struct Step {
        const char* what;
        const char* add;    // or nullptr
        const char* ended;  // or nullptr
        Added added;
        const char* started;  // the one that runs from then on, or nullptr
        qsizetype running;
        qsizetype waiting;
    };
    // add returns Start below the limit, Waits at the limit, and Already for a name running or
    // waiting. Ending a waiting name only drops it. Ending a running one starts the oldest waiter,
    // which is c here since d was dropped. An unknown name changes nothing.
    const Step steps[] = {
        {"a first service", "a", nullptr, Added::Start, nullptr, 1, 0},
        {"asked again while running", "a", nullptr, Added::Already, nullptr, 1, 0},
        {"a second", "b", nullptr, Added::Start, nullptr, 2, 0},
        {"a third waits", "c", nullptr, Added::Waits, nullptr, 2, 1},
        {"and a fourth", "d", nullptr, Added::Waits, nullptr, 2, 2},
        {"asked again while waiting", "c", nullptr, Added::Already, nullptr, 2, 2},
        {"a waiting one goes away", nullptr, "d", Added::Start, nullptr, 2, 1},
        {"one ends: the next in turn runs", nullptr, "a", Added::Start, "c", 2, 0},
        {"one ends with none waiting", nullptr, "b", Added::Start, nullptr, 1, 0},
        {"a service no longer known ends", nullptr, "x", Added::Start, nullptr, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.add) {
            EXPECT_EQ(queue.add(QString::fromLatin1(step.add)), step.added);
        } else {
            // ended returns the names that run from then on, so the caller knows which resolves to
            // begin.
            const QStringList started = queue.ended(QString::fromLatin1(step.ended));
            EXPECT_EQ(started, step.started ? QStringList{QString::fromLatin1(step.started)}
                                            : QStringList{});
        }
        EXPECT_EQ(queue.running(), step.running);
        EXPECT_EQ(queue.waiting(), step.waiting);
    }
}

// A default-built queue holds kLimit as its limit, however many names are added.
TEST(ResolveQueue, AFloodOfAnnouncementsRunsNoMoreThanTheLimit) {
    ResolveQueue queue;
    for (int i = 0; i < 10'000; ++i) {
        queue.add(QStringLiteral("plimo-%1").arg(i));
    }
    EXPECT_EQ(queue.running(), ResolveQueue::kLimit);
    EXPECT_EQ(queue.waiting(), 10'000 - ResolveQueue::kLimit);
    // The first waiter is the one added right after the first kLimit names, so this check ties the
    // default limit to eight.
    EXPECT_EQ(queue.ended(QStringLiteral("plimo-0")), QStringList{QStringLiteral("plimo-8")});
    EXPECT_EQ(queue.running(), ResolveQueue::kLimit);
}

}  // namespace
