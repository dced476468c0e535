#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UserContent.h"

namespace twk::platform::desktop {

// The page messages of one content bridge on their way to their handlers,
// handed on in the order they came, on the main thread. A long text is read
// (checked and parsed) off the main thread, so one message never holds the
// main loop for long; a short one is read at once. The texts that have come
// and are not yet handed on count together against a bound: a message past
// it is refused before its text is copied out of the engine (`admits`), or
// once its exact size is known (`post`), with one console line.
class PageMessageQueue {
public:
    // A message's text, held by whatever made it (the engine's copy).
    struct Text {
        std::shared_ptr<const void> owner;
        std::string_view bytes;
    };
    struct Hooks {
        // Runs a task off the main thread; tasks run one at a time, in order.
        std::function<void(std::function<void()>)> offMain;
        // Runs a task on the main thread, later.
        std::function<void(std::function<void()>)> onMain;
        // Hands a message to its handler.
        std::function<void(const ScriptMessage&)> deliver;
        // Writes a console line.
        std::function<void(const std::string&)> log;
    };

    // Texts longer than this are read off the main thread.
    static constexpr std::size_t kReadAtOnceBytes = 256 * 1024;

    explicit PageMessageQueue(Hooks hooks, std::size_t maxBytesInFlight);
    ~PageMessageQueue();
    PageMessageQueue(const PageMessageQueue&) = delete;
    PageMessageQueue& operator=(const PageMessageQueue&) = delete;

    // False, with the console line, when a text of at least `length` bytes
    // from `message`'s frame would go past the bound.
    bool admits(const ScriptMessage& message, std::size_t length) const;
    // `message` (its name, frame and view) with the body `text` holds, handed
    // on after every message posted before it. A text that is no message for
    // `message.name`, or that goes past a bound, is dropped (with a line when
    // a bound was the reason), in its turn.
    void post(ScriptMessage message, Text text);
    // `message` as it is, body and all, in its turn.
    void postRead(ScriptMessage message);

    // Bytes of texts taken and not yet handed on.
    std::size_t bytesInFlight() const { return state_->bytes; }

private:
    struct Entry {
        std::uint64_t id = 0;
        ScriptMessage message{};
        std::size_t bytes = 0;
        bool ready = false;
        bool dropped = false;
        std::string line{};  // why it was dropped, when a bound was the reason
    };
    struct State {
        Hooks hooks;
        std::size_t maxBytes = 0;
        std::size_t bytes = 0;
        std::uint64_t nextId = 1;
        std::deque<Entry> entries;
        bool handing = false;
        void read(Entry& entry, std::string_view text);
        void handOn();
    };
    std::shared_ptr<State> state_;
};

}  // namespace twk::platform::desktop
