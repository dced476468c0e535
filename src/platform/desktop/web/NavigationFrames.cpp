#include "platform/desktop/web/NavigationFrames.h"

#include <algorithm>

namespace twk::platform::desktop {

std::string_view stripUrlTail(std::string_view url, bool withoutQuery) {
    url = url.substr(0, url.find('#'));
    if (withoutQuery) url = url.substr(0, url.find('?'));
    return url;
}

void NavigationFrames::remember(Hint hint) {
    hints_.push_back(std::move(hint));
    while (hints_.size() > kMaxHints) hints_.pop_front();
}

void NavigationFrames::navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source,
                                      bool opensWindow) {
    remember({std::move(url), targetsMainFrame && !opensWindow, isForm, std::move(source), opensWindow});
}

void NavigationFrames::frameElementHint(std::string url, FrameInfo parent) {
    hasSubframes_ = true;
    remember({std::move(url), false, false, std::move(parent)});
}

void NavigationFrames::subframeSeen() { hasSubframes_ = true; }

void NavigationFrames::mainFrameCommitted() {
    hints_.clear();
    allowedMain_.clear();
    caller_.reset();
    hasSubframes_ = false;
    mainLoading_ = false;
}

std::optional<NavigationFrames::Hint> NavigationFrames::takeHint(std::string_view url, bool opensWindow) {
    // Exact URL first; then a form's action, whose query the engine replaces
    // by the form's fields for a GET; then without fragments.
    auto find = [&](auto&& same) {
        return std::find_if(hints_.begin(), hints_.end(),
                            [&](const Hint& h) { return h.opensWindow == opensWindow && same(h); });
    };
    auto it = find([&](const Hint& h) { return h.url == url; });
    if (it == hints_.end())
        it = find([&](const Hint& h) { return h.isForm && stripUrlTail(h.url, true) == stripUrlTail(url, true); });
    if (it == hints_.end())
        it = find([&](const Hint& h) { return stripUrlTail(h.url, false) == stripUrlTail(url, false); });
    if (it == hints_.end()) return std::nullopt;
    Hint hint = std::move(*it);
    hints_.erase(it);
    return hint;
}

NavigationFrames::Guess NavigationFrames::guessWindowRequest(std::string_view url) {
    if (auto hint = takeHint(url, true)) return {true, std::move(hint->source), true};
    if (caller_) return {true, caller_, true};
    if (!hasSubframes_) return {true, std::nullopt, true};
    return {true, std::nullopt, false};
}

NavigationFrames::ActionFrames NavigationFrames::actionFrames(const Guess& guess, bool newWindow,
                                                              const FrameInfo& mainFrame) {
    const FrameInfo unknown{false, {}, std::nullopt};
    ActionFrames out;
    if (!newWindow) out.target = guess.isMainFrame ? mainFrame : unknown;
    if (!guess.certain) out.source = unknown;
    else if (guess.source) out.source = guess.source;
    else out.source = guess.isMainFrame ? mainFrame : unknown;
    return out;
}

NavigationFrames::Guess NavigationFrames::guess(std::string_view url, bool isRedirect) {
    if (auto hint = takeHint(url, false)) return {hint->targetsMainFrame, std::move(hint->source), true};
    if (!hasSubframes_) return {true, std::nullopt, true};
    if (isRedirect && !mainLoading_) return {false, std::nullopt, false};
    // Nothing says which frame it is: the main frame's, so the link rules
    // decide it. Taken for a subframe's, a frame's script setting
    // top.location would replace the page unchecked.
    return {true, std::nullopt, false};
}

void NavigationFrames::allowed(std::string url, bool asMainFrame) {
    if (asMainFrame) {
        allowedMain_.push_back(std::move(url));
        while (allowedMain_.size() > kMaxHints) allowedMain_.pop_front();
        return;
    }
    if (subframeUrlsOverflowed_) return;
    allowedSubframe_.insert(std::hash<std::string_view>{}(stripUrlTail(url, false)));
    if (allowedSubframe_.size() > kMaxSubframeUrls) {
        allowedSubframe_.clear();
        subframeUrlsOverflowed_ = true;
    }
}

bool NavigationFrames::mainFrameLoadNeedsDecision(std::string_view url) {
    // Decided as the main frame's: the load is what the delegate allowed.
    if (auto it = std::find(allowedMain_.begin(), allowedMain_.end(), url); it != allowedMain_.end()) {
        allowedMain_.erase(it);
        return false;
    }
    // Allowed for a subframe only. Matched without fragments, by hash: a
    // looser match only costs a second decision.
    return subframeUrlsOverflowed_ ||
           allowedSubframe_.contains(std::hash<std::string_view>{}(stripUrlTail(url, false)));
}

}  // namespace twk::platform::desktop
