/*
 * Drives the headless platform's main queue and notification centre by hand. Scheduled work waits
 * until the test calls runUntilIdle() or advance(), and time is virtual, so deadlines of seconds
 * cost no real waiting. Most tests append to a vector from their callbacks and compare it with the
 * expected order.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"

using namespace twk::platform;
using twk::platform::headless::HeadlessPlatform;

TEST(VirtualMainQueue, RunsByDeadlineThenInSchedulingOrder) {
    HeadlessPlatform p;
    std::vector<std::string> order;
    p.queue->asyncAfter(2.0, [&] { order.push_back("b@2"); });
    p.queue->asyncAfter(1.0, [&] { order.push_back("a@1"); });
    p.queue->asyncAfter(2.0, [&] { order.push_back("c@2"); });
    p.queue->async([&] {
        order.push_back("now");
        // Scheduled from inside a task at zero delay: runs in this same drain,
        // after what was already due.
        p.queue->async([&] { order.push_back("nested"); });
    });
    EXPECT_TRUE(order.empty()) << "nothing runs inside the scheduling call";
    p.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"now", "nested"}));
    // advance() is relative: 1.5 and then 0.5 bring the clock to 2.0, when both remaining tasks
    // fall due. The one scheduled first, b, runs before c, while a went ahead of both for its
    // earlier deadline.
    p.advance(1.5);
    EXPECT_EQ(order.back(), "a@1");
    EXPECT_DOUBLE_EQ(p.queue->now(), 1.5);
    p.advance(0.5);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "nested", "a@1", "b@2", "c@2"}));
}

TEST(VirtualMainQueue, TaskScheduledDuringAdvanceRunsAtItsOwnDeadline) {
    HeadlessPlatform p;
    std::vector<double> at;
    p.queue->asyncAfter(1.0, [&] {
        at.push_back(p.queue->now());
        // The delay counts from the time the outer task runs at, 1.0, not from the 5.0 the clock
        // is heading for, so this is due at 2.0 and still runs within the same advance.
        p.queue->asyncAfter(1.0, [&] { at.push_back(p.queue->now()); });
    });
    p.advance(5.0);
    EXPECT_EQ(at, (std::vector<double>{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(p.queue->now(), 5.0);
}

TEST(VirtualMainQueue, WorkersScheduleSafely) {
    HeadlessPlatform p;
    // A plain int is enough, since the workers only schedule the increments and runUntilIdle()
    // carries them out on this thread.
    int count = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int j = 0; j < 100; ++j) p.queue->async([&] { ++count; });
        });
    for (auto& w : workers) w.join();
    EXPECT_TRUE(p.queue->isMainThread());
    EXPECT_TRUE(p.queue->waitForDueWork(0.0));
    p.runUntilIdle();
    EXPECT_EQ(count, 400);
}

TEST(NotificationCenter, DeliversSynchronouslyWithSenderFilterAndRemoval) {
    HeadlessPlatform p;
    auto& center = *p.notifications;
    int sender = 0;
    int other = 0;
    std::vector<std::string> seen;
    auto any =
        center.addObserver("x", [&](const Notification& n) { seen.push_back("any:" + n.userInfo.value("k", "")); });
    center.addObserver(
        "x", [&](const Notification&) { seen.push_back("filtered"); }, &sender);
    // Declared ahead of the observer that captures it by reference, because the token exists only
    // once the later observer is added. Removal takes effect within the post under way, so
    // "removed" is never seen.
    ObserverToken second = 0;
    center.addObserver("x", [&](const Notification&) {
        seen.push_back("remover");
        center.removeObserver(second);
    });
    second = center.addObserver("x", [&](const Notification&) { seen.push_back("removed"); });

    center.post("x", {{"k", "v"}}, &other);
    EXPECT_EQ(seen, (std::vector<std::string>{"any:v", "remover"}));
    seen.clear();
    center.removeObserver(any);
    // The remover runs again here with a token that is already gone, which must change nothing.
    center.post("x", {}, &sender);
    EXPECT_EQ(seen, (std::vector<std::string>{"filtered", "remover"}));
}

TEST(NotificationCenter, ObserverWithQueueIsCalledOnTheMainQueue) {
    HeadlessPlatform p;
    int calls = 0;
    p.notifications->addObserver(
        "y", [&](const Notification&) { ++calls; }, nullptr, p.queue.get());
    // Joined before the check, so a count of zero shows that the post has finished without calling
    // the observer on its own thread.
    std::thread([&] { p.notifications->post("y"); }).join();
    EXPECT_EQ(calls, 0);
    p.runUntilIdle();
    EXPECT_EQ(calls, 1);
}
