// The page messages of a content bridge between the engine and their
// handlers: order, reading long texts off the main thread, and the bound on
// the bytes waiting together. The two threads are played by two task lists
// the test runs by hand.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/web/PageMessageQueue.h"
#include "platform/values/BoundedJson.h"

using namespace twk::platform;
using namespace twk::platform::desktop;

namespace {

struct Harness {
    std::deque<std::function<void()>> worker, mainLoop;
    std::vector<ScriptMessage> delivered;
    std::vector<std::string> lines;
    std::unique_ptr<PageMessageQueue> queue;

    explicit Harness(std::size_t maxBytes) {
        queue = std::make_unique<PageMessageQueue>(
            PageMessageQueue::Hooks{.offMain = [this](std::function<void()> t) { worker.push_back(std::move(t)); },
                                    .onMain = [this](std::function<void()> t) { mainLoop.push_back(std::move(t)); },
                                    .deliver = [this](const ScriptMessage& m) { delivered.push_back(m); },
                                    .log = [this](const std::string& line) { lines.push_back(line); }},
            maxBytes);
    }
    static ScriptMessage envelope(const std::string& name = "twk") {
        return {name, nullptr, FrameInfo{true, SecurityOrigin{"https", "site.test", 0}, std::nullopt}, {}};
    }
    // The engine's copy of a text: kept alive by the queue until it is read.
    static PageMessageQueue::Text text(std::string content) {
        auto owned = std::make_shared<const std::string>(std::move(content));
        return {owned, *owned};
    }
    void post(const std::string& content, const std::string& name = "twk") {
        queue->post(envelope(name), text(content));
    }
    // Runs what the worker holds, then what it handed back to the main loop.
    void runThreads() {
        const auto next = [](std::deque<std::function<void()>>& tasks) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        };
        while (!worker.empty() || !mainLoop.empty()) {
            while (!worker.empty()) next(worker);
            while (!mainLoop.empty()) next(mainLoop);
        }
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (const auto& m : delivered) out.push_back(m.body.is_object() ? m.body.value("n", "?") : m.body.dump());
        return out;
    }
};

// ["twk",[<item>,<item>,...]] with `count` items.
std::string listOf(const std::string& item, std::size_t count) {
    std::string text = "[\"twk\",[";
    text.reserve(text.size() + count * (item.size() + 1) + 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += item;
    }
    return text + "]]";
}

// A text of exactly `bytes` bytes: ["twk",{"n":"<n>","pad":"AAA..."}].
std::string message(const std::string& n, std::size_t bytes) {
    std::string text = "[\"twk\",{\"n\":\"" + n + "\",\"pad\":\"";
    const std::string tail = "\"}]";
    text.append(bytes - text.size() - tail.size(), 'A');
    return text + tail;
}

constexpr std::size_t kLong = PageMessageQueue::kReadAtOnceBytes + 1;

TEST(PageMessageQueue, HandsMessagesOnInOrderAndReadsLongTextsOffTheMainThread) {
    Harness h(kMaxPageMessageBytesInFlight);
    h.post(message("a", 100));
    EXPECT_EQ(h.order(), std::vector<std::string>{"a"}) << "a short text is read and handed on at once";
    EXPECT_TRUE(h.worker.empty());

    h.post(message("b", kLong));
    h.queue->postRead(Harness::envelope());  // a message without a body
    h.post(message("c", 100));
    EXPECT_EQ(h.order(), std::vector<std::string>{"a"}) << "nothing overtakes a text still being read";
    EXPECT_EQ(h.worker.size(), 1u) << "only the long text goes to the worker";
    EXPECT_EQ(h.queue->bytesInFlight(), kLong + 100);

    h.runThreads();
    EXPECT_EQ(h.order(), (std::vector<std::string>{"a", "b", "null", "c"}));
    EXPECT_EQ(h.delivered[1].body["pad"].get_ref<const std::string&>().size(), kLong - 26) << "whole";
    EXPECT_EQ(h.delivered[1].frame.securityOrigin, (SecurityOrigin{"https", "site.test", 0}));
    EXPECT_EQ(h.queue->bytesInFlight(), 0u);
    EXPECT_TRUE(h.lines.empty());
}

// Bytes count from the moment a text is taken until its handler returns; a
// message past the bound is refused before its text is copied (by the length
// the page reported) or once its size is known, and room comes back as the
// waiting messages are handed on.
TEST(PageMessageQueue, BoundsTheBytesWaitingTogether) {
    const std::size_t bound = 3 * kLong;
    Harness h(bound);
    const std::string line = "page message: dropped a message of " + std::to_string(kLong) +
                             " bytes from https://site.test (more than " + std::to_string(bound) +
                             " bytes of messages waiting)";
    h.post(message("1", kLong));
    h.post(message("2", kLong));
    EXPECT_TRUE(h.queue->admits(Harness::envelope(), kLong));
    h.post(message("3", kLong));
    EXPECT_FALSE(h.queue->admits(Harness::envelope(), 1));
    EXPECT_EQ(h.lines, std::vector<std::string>{"page message: dropped a message of 1 bytes from https://site.test "
                                                "(more than " +
                                                std::to_string(bound) + " bytes of messages waiting)"});
    h.lines.clear();
    h.post(message("4", kLong));
    EXPECT_EQ(h.lines, std::vector<std::string>{line});
    EXPECT_EQ(h.worker.size(), 3u) << "the refused text was never handed to the worker";

    h.runThreads();
    EXPECT_EQ(h.order(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(h.queue->bytesInFlight(), 0u);
    h.post(message("5", kLong));
    h.runThreads();
    EXPECT_EQ(h.order().back(), "5") << "room again once the others were handed on";

    // A handler that keeps the main loop (a nested loop of a dialog) still
    // holds its message's bytes; messages that come meanwhile wait their turn.
    Harness nested(2 * kLong);
    nested.queue = std::make_unique<PageMessageQueue>(
        PageMessageQueue::Hooks{.offMain = [&](std::function<void()> t) { nested.worker.push_back(std::move(t)); },
                                .onMain = [&](std::function<void()> t) { nested.mainLoop.push_back(std::move(t)); },
                                .deliver =
                                    [&](const ScriptMessage& m) {
                                        nested.delivered.push_back(m);
                                        if (m.body.value("n", "") != "outer") return;
                                        nested.post(message("inner", kLong));
                                        nested.post(message("refused", kLong));
                                        nested.runThreads();
                                        EXPECT_EQ(nested.order(), std::vector<std::string>{"outer"})
                                            << "not inside its handler";
                                    },
                                .log = [&](const std::string& l) { nested.lines.push_back(l); }},
        2 * kLong);
    nested.post(message("outer", kLong));
    nested.runThreads();
    EXPECT_EQ(nested.order(), (std::vector<std::string>{"outer", "inner"}));
    ASSERT_EQ(nested.lines.size(), 1u);
    EXPECT_NE(nested.lines[0].find("more than " + std::to_string(2 * kLong)), std::string::npos) << nested.lines[0];
    EXPECT_EQ(nested.queue->bytesInFlight(), 0u);
}

// Texts that are no message for the handler named, or that break a bound of
// one message, are dropped in their turn, short or long; the bound's line
// names the origin. The rest still arrive.
TEST(PageMessageQueue, DropsTextsThatAreNoMessageForTheirHandlerInTheirTurn) {
    struct Case {
        std::string text, name, line;
    };
    const std::string deep =
        "[\"twk\"," + std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']') + "]";
    const std::string tooLong = message("x", kMaxPageMessageBytes + 1);
    // Far under the byte bound, and far more parsed than written: the body
    // array and a million empty objects or arrays.
    const std::string manyValues = "page message: dropped a message of more than " +
                                   std::to_string(kMaxPageMessageValues) + " values from https://site.test";
    const std::vector<Case> cases = {
        {"not json", "twk", ""},
        {"{\"a\":1}", "twk", ""},
        {"[\"other\",{}]", "twk", ""},
        {message("x", kLong), "other", ""},
        {deep, "twk", "page message: dropped a message nested deeper than 256 levels from https://site.test"},
        {deep + std::string(kLong, ' '), "twk",
         "page message: dropped a message nested deeper than 256 levels from https://site.test"},
        {tooLong, "twk",
         "page message: dropped a message of " + std::to_string(tooLong.size()) +
             " bytes (more than 67108864) from https://site.test"},
        {listOf("{}", kMaxPageMessageValues), "twk", manyValues},
        {listOf("[ ]", kMaxPageMessageValues), "twk", manyValues},
        {listOf("{\"a\":{}}", kMaxPageMessageValues / 2), "twk", manyValues},
    };
    for (const auto& c : cases) {
        Harness h(2 * kMaxPageMessageBytes);
        h.post(c.text, c.name);
        h.post(message("after", 50));
        h.runThreads();
        EXPECT_EQ(h.order(), std::vector<std::string>{"after"}) << c.text.substr(0, 40);
        EXPECT_EQ(h.lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.text.substr(0, 40);
        EXPECT_EQ(h.queue->bytesInFlight(), 0u);
    }
}

// The bridge can go (its views closed) while a text is read: the late result
// finds nothing, and the engine's copy is let go.
TEST(PageMessageQueue, AResultAfterTheQueueIsGoneIsDropped) {
    Harness h(kMaxPageMessageBytesInFlight);
    auto owned = std::make_shared<const std::string>(message("late", kLong));
    std::weak_ptr<const std::string> copy = owned;
    h.queue->post(Harness::envelope(), {std::move(owned), *copy.lock()});
    h.queue.reset();
    h.runThreads();
    EXPECT_TRUE(h.delivered.empty());
    EXPECT_TRUE(copy.expired());
}

}  // namespace
