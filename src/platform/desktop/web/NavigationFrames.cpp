#include "platform/desktop/web/NavigationFrames.h"

#include <algorithm>
#include <iterator>

namespace twk::platform::desktop {

std::string_view stripUrlTail(std::string_view url, bool withoutQuery) {
    url = url.substr(0, url.find('#'));
    if (withoutQuery) url = url.substr(0, url.find('?'));
    return url;
}

void NavigationFrames::remember(Hint hint) {
    hint.at = clock_();
    hints_.push_back(std::move(hint));
    while (hints_.size() > kMaxHints) hints_.pop_front();
}

void NavigationFrames::navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source,
                                      bool opensWindow, bool byUser) {
    remember({std::move(url), targetsMainFrame && !opensWindow, isForm, std::move(source), opensWindow, byUser});
}

void NavigationFrames::withdrawHint(std::string_view url, const FrameInfo& source) {
    // The newest of that frame's hints for the URL: the one its cancelled
    // event sent last.
    const auto it = std::find_if(hints_.rbegin(), hints_.rend(), [&](const Hint& h) {
        return h.url == url && h.source.isMainFrame == source.isMainFrame &&
               h.source.securityOrigin == source.securityOrigin && h.source.url == source.url;
    });
    if (it != hints_.rend()) hints_.erase(std::next(it).base());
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
    mainLoadByFrame_ = true;
    frameExits_ = 0;
    pastBoundSeen_ = false;
}

std::optional<NavigationFrames::Hint> NavigationFrames::takeHint(std::string_view url, bool opensWindow) {
    // A hint past its time announced a navigation that did not come (or came
    // without asking, as a page from the back-forward cache does).
    const auto now = clock_();
    std::erase_if(hints_, [&](const Hint& h) { return now - h.at > kHintLifetime; });
    // Exact URL first; then a form's action, whose query the engine replaces
    // by the form's fields for a GET; then without fragments. The oldest
    // first: the navigations come in the order their hints were sent.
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
    // A call report is the frame's own word about its own script, which no
    // other frame can give: it comes before any hint a frame planted.
    if (caller_) return {true, caller_, true};
    if (auto hint = takeHint(url, true)) return {true, std::move(hint->source), true, hint->byUser};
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

NavigationFrames::Guess NavigationFrames::guess(std::string_view url, bool isRedirect,
                                                const std::optional<FrameInfo>& callerAtStart) {
    // The main frame's script was inside window.open (a named or "_self"
    // target) or a dialog when the navigation started: its own, whatever a
    // frame planted for the same URL.
    if (callerAtStart && callerAtStart->isMainFrame) return {true, callerAtStart, true};
    if (auto hint = takeHint(url, false)) return {hint->targetsMainFrame, std::move(hint->source), true, hint->byUser};
    if (!hasSubframes_) return {true, std::nullopt, true};
    if (isRedirect && mainLoading_) return {true, std::nullopt, false, false, !mainLoadByFrame_};
    // Nothing says which frame it is: a frame moving itself, as the page's
    // frames do (a reload, a script's location, a form submitted by script
    // into a frame). Should it be the top window after all, its answer is
    // decided as the main frame's (mainFrameLoadNeedsDecision).
    return {false, std::nullopt, false};
}

void NavigationFrames::mainFrameLoading(bool loading, std::string_view url) {
    mainLoading_ = loading;
    if (!loading) return;
    // A redirect in this load is started by whoever started the load.
    const auto bare = stripUrlTail(url, false);
    mainLoadByFrame_ = std::none_of(allowedMain_.begin(), allowedMain_.end(),
                                    [&](const AllowedMain& a) { return a.url == bare && !a.byFrame; });
}

void NavigationFrames::allowed(std::string url, bool asMainFrame, bool byFrame) {
    if (!asMainFrame) return;
    allowedMain_.push_back({std::string(stripUrlTail(url, false)), byFrame});
    while (allowedMain_.size() > kMaxHints) allowedMain_.pop_front();
}

bool NavigationFrames::mainFrameLoadNeedsDecision(std::string_view url) {
    // Decided as the main frame's: the load is what the delegate allowed.
    const auto bare = stripUrlTail(url, false);
    const auto it =
        std::find_if(allowedMain_.begin(), allowedMain_.end(), [&](const AllowedMain& a) { return a.url == bare; });
    if (it == allowedMain_.end()) return true;
    allowedMain_.erase(it);
    return false;
}

bool NavigationFrames::startedByFrame(const Guess& guess) {
    if (guess.byUser || guess.ofPageLoad) return false;
    return !guess.certain || (guess.source && !guess.source->isMainFrame);
}

}  // namespace twk::platform::desktop
