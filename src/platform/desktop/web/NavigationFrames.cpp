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
    const bool main = hint.source.isMainFrame;
    hints_.push_back(std::move(hint));
    // Each kind is bounded on its own: a frame clicking links by the dozen
    // pushes out only its own kind's oldest, never the main frame's.
    const auto kind = [main](const Hint& h) { return h.source.isMainFrame == main; };
    if (static_cast<std::size_t>(std::count_if(hints_.begin(), hints_.end(), kind)) > kMaxHints)
        hints_.erase(std::find_if(hints_.begin(), hints_.end(), kind));
}

void NavigationFrames::navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source,
                                      bool opensWindow, bool byUser) {
    remember({std::move(url), targetsMainFrame && !opensWindow, isForm, std::move(source), opensWindow, byUser});
}

std::deque<NavigationFrames::Hint>::iterator NavigationFrames::findHint(std::string_view url, const FrameInfo& source) {
    // The newest: the one that frame's event sent last.
    const auto it = std::find_if(hints_.rbegin(), hints_.rend(), [&](const Hint& h) {
        return h.url == url && h.source.isMainFrame == source.isMainFrame &&
               h.source.securityOrigin == source.securityOrigin && h.source.url == source.url;
    });
    return it == hints_.rend() ? hints_.end() : std::next(it).base();
}

void NavigationFrames::withdrawHint(std::string_view url, const FrameInfo& source) {
    if (const auto it = findHint(url, source); it != hints_.end()) hints_.erase(it);
}

void NavigationFrames::settleHint(std::string_view url, const FrameInfo& source) {
    const auto it = findHint(url, source);
    if (it == hints_.end() || it->settled) return;
    it->settled = true;
    it->at = clock_();
}

void NavigationFrames::callReport(const FrameInfo& frame, bool active) {
    auto& slot = frame.isMainFrame ? mainCaller_ : frameCaller_;
    if (active) slot = frame;
    else slot.reset();
}

void NavigationFrames::frameElementHint(std::string url, FrameInfo parent) {
    hasSubframes_ = true;
    remember({std::move(url), false, false, std::move(parent)});
}

void NavigationFrames::subframeSeen() { hasSubframes_ = true; }

void NavigationFrames::mainFrameCommitted() {
    hints_.clear();
    allowedMain_.clear();
    allowedSub_.clear();
    mainCaller_.reset();
    frameCaller_.reset();
    hasSubframes_ = false;
    mainLoading_ = false;
    mainLoadByFrame_ = true;
    mainLoadByUser_ = false;
    mainLoadAllowed_.reset();
    // The bound on the frames' ways out is the web view's, not the
    // document's: a frame that takes the top window back to the page it is
    // in gets no new count.
}

std::optional<NavigationFrames::Hint> NavigationFrames::takeHint(std::string_view url, bool opensWindow,
                                                                 bool mainOnly) {
    // A hint past its time announced a navigation that did not come (or came
    // without asking, as a page from the back-forward cache does).
    const auto now = clock_();
    std::erase_if(hints_, [&](const Hint& h) {
        return now - h.at > (h.settled ? std::chrono::milliseconds(kHintLifetime) : kUnsettledHintLifetime);
    });
    // Exact URL first; then a form's action, whose query the engine replaces
    // by the form's fields for a GET; then without fragments. The main
    // frame's hint first, whatever its age: a frame can plant one for the
    // same address (one the engine then refuses to follow, which no one
    // withdraws). Among a frame's, the oldest first: the navigations come in
    // the order their hints were sent.
    auto find = [&](bool main, auto&& same) {
        return std::find_if(hints_.begin(), hints_.end(), [&](const Hint& h) {
            return h.opensWindow == opensWindow && (!main || h.source.isMainFrame) && same(h);
        });
    };
    const auto exact = [&](const Hint& h) { return h.url == url; };
    const auto formAction = [&](const Hint& h) {
        return h.isForm && stripUrlTail(h.url, true) == stripUrlTail(url, true);
    };
    const auto bare = [&](const Hint& h) { return stripUrlTail(h.url, false) == stripUrlTail(url, false); };
    auto it = hints_.end();
    for (const bool main : {true, false}) {
        if (!main && mainOnly) break;
        if (it == hints_.end()) it = find(main, exact);
        if (it == hints_.end()) it = find(main, formAction);
        if (it == hints_.end()) it = find(main, bare);
    }
    if (it == hints_.end()) return std::nullopt;
    Hint hint = std::move(*it);
    hints_.erase(it);
    // The main frame's hint taken, the frames' hints for the same address
    // announced a navigation that did not come (the engine refused it, or it
    // went without asking): none of them stays to be taken by the next one.
    if (hint.source.isMainFrame)
        std::erase_if(hints_, [&](const Hint& h) {
            return h.opensWindow == opensWindow && !h.source.isMainFrame && h.url == hint.url;
        });
    return hint;
}

NavigationFrames::Guess NavigationFrames::guessWindowRequest(std::string_view url) {
    // A call report is a frame's own word about its own script, which no
    // other frame can give: the main frame's comes before any hint a frame
    // planted. A frame's report counts only when the main frame has no word
    // of its own (a call of its own, a link or form it saw followed).
    if (mainCaller_) return {true, mainCaller_, true};
    if (auto hint = takeHint(url, true, true)) return {true, std::move(hint->source), true, hint->byUser};
    if (frameCaller_) return {true, frameCaller_, true};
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

NavigationFrames::Guess NavigationFrames::guess(std::string_view url, bool /*isRedirect*/,
                                                const std::optional<FrameInfo>& callerAtStart) {
    // The main frame's script was inside window.open (a named or "_self"
    // target) or a dialog when the navigation started: its own, whatever a
    // frame planted for the same URL.
    if (callerAtStart && callerAtStart->isMainFrame) return {true, callerAtStart, true};
    if (auto hint = takeHint(url, false)) return {hint->targetsMainFrame, std::move(hint->source), true, hint->byUser};
    if (!hasSubframes_) return {true, std::nullopt, true};
    // Nothing says which frame it is: a frame moving itself, as the page's
    // frames do (a reload, a script's location, a form submitted by script
    // into a frame), or a redirect, which any frame's load may get while the
    // main frame's loads. Should it be the top window after all, the engine
    // says so as the main frame's load is redirected or answered, and it is
    // decided there as the main frame's (mainFrameRedirected,
    // mainFrameLoadNeedsDecision).
    return {false, std::nullopt, false};
}

NavigationFrames::MainLoad NavigationFrames::mainFrameLoadStarted(std::string_view url) {
    mainLoading_ = true;
    mainLoadAllowed_.reset();
    const auto bare = stripUrlTail(url, false);
    const auto it =
        std::find_if(allowedMain_.begin(), allowedMain_.end(), [&](const AllowedMain& a) { return a.url == bare; });
    if (it != allowedMain_.end()) {
        // Decided as the main frame's: the load is what the delegate allowed.
        // A redirect in it is started by whoever started it.
        mainLoadByFrame_ = it->byFrame;
        mainLoadByUser_ = it->byUser;
        mainLoadAllowed_ = std::string(bare);
        allowedMain_.erase(it);
        return {};
    }
    // Allowed as a subframe's (a frame's top navigation, the page's own
    // script in a page with frames), or never asked for: the newest such
    // navigation of this address says whether the user started it.
    mainLoadByFrame_ = true;
    mainLoadByUser_ = false;
    const auto sub =
        std::find_if(allowedSub_.rbegin(), allowedSub_.rend(), [&](const AllowedSub& a) { return a.url == bare; });
    MainLoad out{true, false};
    if (sub != allowedSub_.rend()) {
        out.byUser = sub->byUser;
        allowedSub_.erase(std::next(sub).base());
    }
    return out;
}

NavigationFrames::MainLoad NavigationFrames::mainFrameRedirected(std::string_view url) {
    if (!mainFrameLoadNeedsDecision(url)) return {};
    // Not allowed as the main frame's: it continues the load under way, and
    // is the page's own when the load was.
    return {true, false, !mainLoadByFrame_ || mainLoadByUser_};
}

void NavigationFrames::mainFrameLoadAllowed(std::string_view url, bool ofPage) {
    mainLoadAllowed_ = std::string(stripUrlTail(url, false));
    if (ofPage) mainLoadByFrame_ = false;
}

void NavigationFrames::allowed(std::string url, bool asMainFrame, bool byFrame, bool byUser) {
    auto bare = std::string(stripUrlTail(url, false));
    if (!asMainFrame) {
        allowedSub_.push_back({std::move(bare), byUser});
        while (allowedSub_.size() > kMaxHints) allowedSub_.pop_front();
        return;
    }
    allowedMain_.push_back({std::move(bare), byFrame, byUser});
    while (allowedMain_.size() > kMaxHints) allowedMain_.pop_front();
}

bool NavigationFrames::mainFrameLoadNeedsDecision(std::string_view url) {
    const auto bare = stripUrlTail(url, false);
    if (mainLoadAllowed_ == bare) return false;
    // A redirect the delegate allowed as the main frame's.
    const auto it =
        std::find_if(allowedMain_.begin(), allowedMain_.end(), [&](const AllowedMain& a) { return a.url == bare; });
    if (it == allowedMain_.end()) return true;
    allowedMain_.erase(it);
    mainLoadAllowed_ = std::string(bare);
    return false;
}

void OutsideOpenings::opened() {
    exits_.push_back(clock_());
    while (exits_.size() > static_cast<std::size_t>(kMaxFrameExits)) exits_.pop_front();
}

OutsideOpenings::KeyState* OutsideOpenings::keyEvent(unsigned key, std::uint32_t time, bool& known,
                                                     std::uint32_t& before) {
    const auto now = clock_();
    const auto [it, added] = keys_.try_emplace(key);
    auto& state = it->second;
    known = !added && now - state.seen < kKeyMemory;
    if (!known) state = {};
    state.seen = now;
    before = state.latest;
    if (time == 0) return &state;
    // Event times wrap after 49 days: the difference is taken modulo that,
    // and one of less than half of it either way says which came first.
    if (before != 0 && static_cast<std::int32_t>(time - before) < 0) return nullptr;
    state.latest = time;
    return &state;
}

void OutsideOpenings::keyDown(unsigned key, std::uint32_t time, bool activates) {
    bool known = false;
    std::uint32_t before = 0;
    KeyState* state = keyEvent(key, time, known, before);
    if (!state) return;
    // A press when the key was up, or when its release went elsewhere.
    const bool pressed = !known || !state->down || (time != 0 && before != 0 && time - before >= kKeyRepeatGap);
    state->down = true;
    if (!pressed) return;
    ++gesture_;
    if (!activates) return;
    keysAwaitingWord_.push_back(gesture_);
    if (keysAwaitingWord_.size() > kKeysAwaitingWord) keysAwaitingWord_.pop_front();
}

void OutsideOpenings::keyLanded(bool acts, bool own) {
    if (keysAwaitingWord_.empty()) return;
    const auto press = keysAwaitingWord_.front();
    keysAwaitingWord_.pop_front();
    if (own) {
        if (acts) ++acts_;
        return;
    }
    // Its press opens nothing; one of the user's since stands.
    if (press == gesture_) spendGesture();
}

void OutsideOpenings::keyUp(unsigned key, std::uint32_t time) {
    bool known = false;
    std::uint32_t before = 0;
    if (KeyState* state = keyEvent(key, time, known, before)) state->down = false;
}

bool OutsideOpenings::spent() {
    const auto now = clock_();
    std::erase_if(exits_, [&](const auto at) { return now - at >= kFrameExitWindow; });
    return exits_.size() >= static_cast<std::size_t>(kMaxFrameExits);
}

bool NavigationFrames::startedByFrame(const Guess& guess) {
    if (guess.byUser || guess.ofPageLoad) return false;
    return !guess.certain || (guess.source && !guess.source->isMainFrame);
}

}  // namespace twk::platform::desktop
