/*
 * Holds user scripts and named message handlers in the order added, and tells its listeners after
 * a change. Each mutator edits its list before calling changed(), so a listener reading the
 * controller sees the new state. A refused add() or the removal of an unknown name notifies no
 * one.
 */
#include "platform/UserContent.h"

#include <algorithm>

namespace twk::platform {

void UserContentController::addUserScript(UserScript script) {
    scripts_.push_back(std::move(script));
    changed();
}

void UserContentController::removeAllUserScripts() {
    scripts_.clear();
    changed();
}

bool UserContentController::add(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) {
    // The first handler under a name wins; a second add() returns false. The parameter hides the
    // method, hence this->.
    if (!handler || this->handler(name)) return false;
    handlers_.emplace_back(name, std::move(handler));
    changed();
    return true;
}

void UserContentController::removeScriptMessageHandler(const std::string& name) {
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == name; });
    if (it == handlers_.end()) return;
    // Keep the handler alive until the listeners have seen the change: removing
    // it may be what releases its owner.
    auto keep = std::move(it->second);
    handlers_.erase(it);
    changed();
}

std::shared_ptr<ScriptMessageHandler> UserContentController::handler(const std::string& name) const {
    for (const auto& [n, h] : handlers_)
        if (n == name) return h;
    return nullptr;
}

std::vector<std::string> UserContentController::handlerNames() const {
    std::vector<std::string> names;
    for (const auto& h : handlers_) names.push_back(h.first);
    return names;
}

std::uint64_t UserContentController::addListener(Listener listener) {
    // Ids are not reused, so an old one cannot remove a newer listener.
    const auto id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void UserContentController::removeListener(std::uint64_t id) {
    std::erase_if(listeners_, [&](const auto& l) { return l.first == id; });
}

void UserContentController::changed() {
    // A listener may add or remove listeners; call a snapshot.
    auto snapshot = listeners_;
    // A listener removed during this round is still called; one added waits for the next change.
    for (const auto& [id, listener] : snapshot)
        if (listener) listener(*this);
}

}  // namespace twk::platform
