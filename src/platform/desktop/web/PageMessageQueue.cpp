/*
 * Queues page messages in a state that is shared with the tasks reading long texts. Posting
 * appends an entry, and its text is parsed either on the spot or on the worker, which sends the
 * result back to the main thread to mark the entry ready. Either way the ready entries at the
 * front are then handed on, so a message still being read holds back those behind it.
 */
#include "platform/desktop/web/PageMessageQueue.h"

#include <utility>

#include "platform/desktop/web/WebViewScripts.h"

namespace twk::platform::desktop {

PageMessageQueue::PageMessageQueue(Hooks hooks, std::size_t maxBytesInFlight) : state_(std::make_shared<State>()) {
    state_->hooks = std::move(hooks);
    state_->maxBytes = maxBytesInFlight;
}

// Texts still being read finish on the worker; their results find no queue.
PageMessageQueue::~PageMessageQueue() = default;

bool PageMessageQueue::admits(const ScriptMessage& message, std::size_t length) const {
    const auto& s = *state_;
    // Cannot wrap: bytes grow only after this check, so they stay within maxBytes. With a bound of
    // 100 and 80 waiting, 20 is admitted and 21 refused.
    if (length <= s.maxBytes - s.bytes) return true;
    s.hooks.log("page message: dropped a message of " + std::to_string(length) + " bytes from " +
                originText(message.frame.securityOrigin) + " (more than " + std::to_string(s.maxBytes) +
                " bytes of messages waiting)");
    return false;
}

void PageMessageQueue::post(ScriptMessage message, Text text) {
    auto& s = *state_;
    const std::size_t size = text.bytes.size();
    if (!admits(message, size)) return;
    s.bytes += size;
    s.entries.push_back({.id = s.nextId++, .message = std::move(message), .bytes = size});
    Entry& entry = s.entries.back();
    if (size <= kReadAtOnceBytes) {
        s.read(entry, text.bytes);
        // Lets go of the engine's copy before handlers run, which may take long.
        text = {};
        s.handOn();
        return;
    }
    std::weak_ptr<State> weak = state_;
    // The hook is copied because the state may be gone when the worker gets here.
    s.hooks.offMain([weak, id = entry.id, from = entry.message.frame.securityOrigin, onMain = s.hooks.onMain,
                     text = std::move(text)]() mutable {
        std::string line;
        auto parsed = parsePageMessageText(text.bytes, from, &line);
        text = {};  // the engine's copy goes as soon as it is read
        onMain([weak, id, parsed = std::move(parsed), line = std::move(line)]() mutable {
            const auto state = weak.lock();
            if (!state) return;
            for (auto& e : state->entries) {
                // Found by id, since entries ahead may have been handed on meanwhile and shifted
                // the positions.
                if (e.id != id) continue;
                e.ready = true;
                e.line = std::move(line);
                e.dropped = !parsed || parsed->name != e.message.name;
                if (!e.dropped) e.message.body = std::move(parsed->body);
                break;
            }
            state->handOn();
        });
    });
}

void PageMessageQueue::postRead(ScriptMessage message) {
    auto& s = *state_;
    // Its byte count stays 0, so it takes nothing from the bound.
    s.entries.push_back({.id = s.nextId++, .message = std::move(message), .ready = true});
    s.handOn();
}

void PageMessageQueue::State::read(Entry& entry, std::string_view text) {
    auto parsed = parsePageMessageText(text, entry.message.frame.securityOrigin, &entry.line);
    entry.ready = true;
    entry.dropped = !parsed || parsed->name != entry.message.name;
    if (!entry.dropped) entry.message.body = std::move(parsed->body);
}

// A handler may run a nested main loop, in which more messages come and
// texts finish: the outermost call hands those on too, in order.
void PageMessageQueue::State::handOn() {
    if (handing) return;
    handing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{handing};
    while (!entries.empty() && entries.front().ready) {
        // Taken out first, because the handler may post and change the deque.
        Entry entry = std::move(entries.front());
        entries.pop_front();
        if (!entry.line.empty()) hooks.log(entry.line);
        if (!entry.dropped) hooks.deliver(entry.message);
        // Given back only after delivery, so a message being handled still counts against the
        // bound.
        bytes -= entry.bytes;
    }
}

}  // namespace twk::platform::desktop
