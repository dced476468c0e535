/*
 * Tests that a view wrapped in onReceive observes a named notification just while it is on screen.
 * A Screen shows up to two observing texts, switched by the flags of a shared Visibility object,
 * and their handlers append to the log of the test fixture. Posting only queues the delivery, so a
 * test calls runUntilIdle() before it looks for entries in the log. Flag changes likewise need the
 * host to settle before registrations are counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Utils/NotificationObserver.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/Ui.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;

namespace {

// The first slot starts on and the second off, so a plain show() gives one observer.
struct Visibility : ui::ObservableObject {
    ui::Published<bool> first{*this, true};
    ui::Published<bool> second{*this, false};
};

// The sender is kept as a bare address that is only compared, and the thread check is taken at the
// moment of delivery.
struct Received {
    std::string view;
    std::string name;
    nlohmann::json userInfo;
    const void* sender;
    bool onMainThread;
};

// Two observing slots, each on screen while its flag is set.
struct Screen : ui::View {
    struct Args {
        std::shared_ptr<Visibility> visibility{};
        std::string name{};
        std::vector<Received>* log = nullptr;
    };
    explicit Screen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        // Observing the object ties this body to its flags, so that a later change of a flag
        // builds the slots again.
        auto& v = cx.observe(*args.visibility);
        // The handlers run after body() has returned, so the log pointer and the slot's name are
        // captured by value.
        auto observer = [log = args.log](std::string view) {
            return [log, view](const platform::Notification& n) {
                log->push_back({view, n.name, n.userInfo, n.sender, platform::mainQueue().isMainThread()});
            };
        };
        return ui::VStack(
            v.first.get() ? app::onReceive(ui::Text("first"), args.name, observer("first")) : ui::Empty(),
            v.second.get() ? app::onReceive(ui::Text("second"), args.name, observer("second")) : ui::Empty());
    }
    Args args;
};

class NotificationObserverTest : public ::testing::Test {
protected:
    platform::headless::HeadlessPlatform p;
    std::shared_ptr<Visibility> visibility = std::make_shared<Visibility>();
    std::vector<Received> log;

    ui::HeadlessHost show(std::string name = "ping") {
        // The host gets a pointer to the fixture's log. A host local to a test body is gone before
        // the fixture's members are destroyed.
        return ui::HeadlessHost(p, Screen({.visibility = visibility, .name = std::move(name), .log = &log}));
    }
    void setFirst(ui::HeadlessHost& host, bool on) {
        visibility->first = on;
        // Appearance and disappearance must be processed before the observer count or a new post
        // can reflect the flag.
        host.settle();
    }
};

TEST_F(NotificationObserverTest, ObservesExactlyWhileOnScreen) {
    visibility->first = false;
    p.notifications->post("ping");  // before the view exists
    auto host = show();
    EXPECT_EQ(p.notifications->observerCount("ping"), 0u);
    p.notifications->post("ping");  // the view is not on screen yet
    p.runUntilIdle();

    setFirst(host, true);
    EXPECT_EQ(p.notifications->observerCount("ping"), 1u) << "added on appearance";
    p.notifications->post("ping");
    p.runUntilIdle();
    // Three posts were made so far, and only the one sent after the slot appeared is in the log.
    ASSERT_EQ(log.size(), 1u) << "posts made while off screen are neither delivered nor kept";

    setFirst(host, false);
    EXPECT_EQ(p.notifications->observerCount("ping"), 0u) << "removed on disappearance";
    p.notifications->post("ping");
    p.runUntilIdle();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NotificationObserverTest, ShownAndHiddenTenTimesKeepsOneRegistration) {
    auto host = show();
    // Each round ends with the slot shown, so one registration must remain. A leftover from an
    // earlier round would raise the count and log the post more than once.
    for (int i = 0; i < 10; ++i) {
        setFirst(host, false);
        setFirst(host, true);
    }
    EXPECT_EQ(p.notifications->observerCount("ping"), 1u);
    p.notifications->post("ping");
    p.runUntilIdle();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NotificationObserverTest, PostFromAnotherThreadArrivesOnTheMainQueueUnchanged) {
    auto host = show();
    int sender = 0;
    std::thread worker([&] { p.notifications->post("ping", {{"openUrl", "https://a.example/x"}}, &sender); });
    // Joining first guarantees that the post has been made, so the empty log below shows a waiting
    // delivery and not a slow thread.
    worker.join();
    EXPECT_TRUE(log.empty()) << "delivery waits for the main queue";
    p.runUntilIdle();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].onMainThread);
    EXPECT_EQ(log[0].name, "ping");
    EXPECT_EQ(log[0].userInfo, (nlohmann::json{{"openUrl", "https://a.example/x"}}));
    EXPECT_EQ(log[0].sender, &sender);
}

TEST_F(NotificationObserverTest, OnlyTheObservedNameFromAnySender) {
    auto host = show();
    // The values do not matter. The two variables only provide distinct addresses to tell the
    // senders apart.
    int a = 0, b = 0;
    p.notifications->post("pong");
    p.notifications->post("ping", nlohmann::json::object(), &a);
    p.notifications->post("ping", nlohmann::json::object(), &b);
    p.notifications->post("ping");  // no sender, no user info
    p.runUntilIdle();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].sender, &a);
    EXPECT_EQ(log[1].sender, &b);
    EXPECT_EQ(log[2].sender, nullptr);
    EXPECT_TRUE(log[2].userInfo.empty());
}

TEST_F(NotificationObserverTest, TwoViewsEachReceiveEveryPost) {
    visibility->second = true;
    auto host = show();
    EXPECT_EQ(p.notifications->observerCount("ping"), 2u);
    p.notifications->post("ping");
    p.notifications->post("ping");
    p.runUntilIdle();
    std::vector<std::string> views;
    for (const auto& r : log) views.push_back(r.view);
    // Both slots get the first post before either gets the second, in the order in which they
    // stand on screen.
    EXPECT_EQ(views, (std::vector<std::string>{"first", "second", "first", "second"}));
}

}  // namespace
