/*
 * Keeps a short queue of hints about coming navigations and matches each decision against it,
 * falling back on the page's shape, the loading state and the last click. guess() uses up the hint
 * it answers with, and a committed main document clears all state, so nothing of the old page is
 * matched against the new one.
 */
#include "platform/desktop/NavigationFrames.h"

#include <algorithm>

namespace twk::platform::desktop {

std::string_view stripUrlTail(std::string_view url, bool withoutQuery) {
    // Without a '#' find gives npos and the whole text stays. The result is a view into the
    // caller's string.
    url = url.substr(0, url.find('#'));
    if (withoutQuery) url = url.substr(0, url.find('?'));
    return url;
}

void NavigationFrames::remember(Hint hint) {
    // New hints go to the back and guess() searches from the front, so of two equal URLs the older
    // hint answers first.
    hints_.push_back(std::move(hint));
    while (hints_.size() > kMaxHints) hints_.pop_front();
}

void NavigationFrames::navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source) {
    remember({std::move(url), targetsMainFrame, isForm, std::move(source)});
}

void NavigationFrames::frameElementHint(std::string url, FrameInfo parent) {
    hasSubframes_ = true;
    remember({std::move(url), false, false, std::move(parent)});
}

void NavigationFrames::subframeSeen() { hasSubframes_ = true; }

void NavigationFrames::activation(FrameInfo frame) { lastActivation_ = std::move(frame); }

void NavigationFrames::mainFrameCommitted() {
    hints_.clear();
    lastActivation_.reset();
    hasSubframes_ = false;
    mainLoading_ = false;
}

NavigationFrames::Guess NavigationFrames::guess(std::string_view url, bool isRedirect, bool isUserGesture) {
    // Exact URL first; then a form's action, whose query the engine replaces
    // by the form's fields for a GET; then without fragments.
    auto find = [&](auto&& same) {
        return std::find_if(hints_.begin(), hints_.end(), [&](const Hint& h) { return same(h); });
    };
    auto it = find([&](const Hint& h) { return h.url == url; });
    if (it == hints_.end())
        it = find([&](const Hint& h) { return h.isForm && stripUrlTail(h.url, true) == stripUrlTail(url, true); });
    if (it == hints_.end())
        it = find([&](const Hint& h) { return stripUrlTail(h.url, false) == stripUrlTail(url, false); });
    if (it != hints_.end()) {
        Guess g{it->targetsMainFrame, it->source, true};
        // Copied into g before erase invalidates the iterator.
        hints_.erase(it);
        return g;
    }
    if (!hasSubframes_) return {true, std::nullopt, true};
    if (isRedirect) return {mainLoading_, std::nullopt, false};
    if (isUserGesture) {
        if (lastActivation_) return {lastActivation_->isMainFrame, lastActivation_, false};
        return {true, std::nullopt, false};
    }
    return {false, std::nullopt, false};
}

}  // namespace twk::platform::desktop
