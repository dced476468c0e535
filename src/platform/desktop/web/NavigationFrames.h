#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/WebView.h"

namespace twk::platform::desktop {

// WebKitGTK asks for a navigation decision without saying which frame is to
// navigate. The pages of a web view tell the adapter, from a script world of
// its own that the page cannot reach, what they are about to do: a link or a
// form that a frame follows (and in which frame it lands), iframe elements that
// load a document, a script of a frame calling window.open or a dialog. This
// keeps those hints and guesses the frame of each decision from them, in this
// order:
//   1. a hint whose URL is the navigation's URL names the frame;
//   2. a page that has no subframe at all can only navigate its main frame;
//   3. a redirect while no load of the main frame is under way belongs to a
//      subframe's load;
//   4. anything else (a script setting a location, with or without a user
//      gesture, in a page with iframes) counts as the main frame's: every
//      navigation that may replace the main document goes through the link
//      rules, whichever frame started it.
// A request for a new window is matched against hints of links and forms
// that open one (rule 1), then against the frame whose script is inside
// window.open, or is the main frame's in a page without subframes (rule 2);
// past that nothing says which frame asked.
// Hints that describe a navigation are only sent before it starts; the caller
// lets the page catch up (one round trip through the web process) before asking.
//
// A hint is the page's word, and a frame of another origin can plant one: a
// link of its own aimed at one of its subframes, clicked and cancelled, names
// that frame for the link's URL, so a script of the frame setting
// top.location to the same URL would be guessed a subframe's and pass without
// the link rules. The engine does say which answer is the main frame's
// document, before any of it is shown: such an answer for a URL that was
// allowed only as a subframe's navigation is refused, and the URL decided
// again as the main frame's (mainFrameLoadNeedsDecision).
//
// Only rules 1 and 2 are sure. The frames that a navigation action names
// (actionFrames) fail closed: when the guess is a heuristic, the frame that
// started the navigation is given as a frame of unknown origin, so that
// whatever the app allows only the page's own frames (special links that act
// outside the frame) is refused, even when the guess is in fact the main frame.
class NavigationFrames {
public:
    struct Guess {
        bool isMainFrame = true;
        // The frame that started it, when a hint says so.
        std::optional<FrameInfo> source;
        // True when the guess came from a hint or the page's shape (rules 1, 2),
        // false when it is a heuristic (rules 3, 4).
        bool certain = false;
    };

    // The frames a navigation action names for `guess`.
    struct ActionFrames {
        std::optional<FrameInfo> target;  // none for a new window
        std::optional<FrameInfo> source;
    };
    // `mainFrame` is the facts of the current main document. A subframe target
    // is not known by name: it is given as a frame of unknown origin. The
    // source is the hint's frame, or the main frame when the page has no other
    // (rule 2); for a heuristic guess it is a frame of unknown origin.
    static ActionFrames actionFrames(const Guess& guess, bool newWindow, const FrameInfo& mainFrame);

    // A link or a form in `source` leads `url` into the main frame or a
    // subframe, or (`opensWindow`) into a new window.
    void navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source,
                        bool opensWindow = false);
    // An iframe element of `parent` loads `url`.
    void frameElementHint(std::string url, FrameInfo parent);
    // A subframe document started.
    void subframeSeen();
    // A script of `frame` entered window.open or a dialog call (none: it
    // returned). The engine's request for the window or the dialog comes
    // before the call returns, while no other script of the page can run.
    void caller(std::optional<FrameInfo> frame) { caller_ = std::move(frame); }
    // The frame whose script is inside such a call, if any.
    const std::optional<FrameInfo>& caller() const { return caller_; }
    // The main frame's provisional load started, or ended (committed or failed).
    void mainFrameLoading(bool loading) { mainLoading_ = loading; }
    // A new main document replaced the old one with every frame and hint.
    void mainFrameCommitted();

    Guess guess(std::string_view url, bool isRedirect);

    // A navigation of `url` was allowed as the main frame's (decided as such
    // by the delegate) or as a subframe's.
    void allowed(std::string url, bool asMainFrame);
    // An answer for the main frame's document came from `url` (after any
    // redirect). True when `url` was allowed only as a subframe's
    // navigation: the load must not go on until it is decided as the main
    // frame's.
    bool mainFrameLoadNeedsDecision(std::string_view url);
    // The guess for a request to open `url` in a new window: which frame asked.
    Guess guessWindowRequest(std::string_view url);

    bool hasSubframes() const { return hasSubframes_; }
    std::size_t pendingHints() const { return hints_.size(); }

private:
    struct Hint {
        std::string url;
        bool targetsMainFrame = true;
        bool isForm = false;
        FrameInfo source;
        bool opensWindow = false;
    };
    void remember(Hint hint);
    // Takes the hint that best matches `url` among those that do or do not
    // open a window.
    std::optional<Hint> takeHint(std::string_view url, bool opensWindow);

    static constexpr std::size_t kMaxHints = 32;
    std::deque<Hint> hints_;
    // Allowed navigations of the main frame that no answer has come for,
    // bounded as the hints are (a dropped one only costs a second decision).
    std::deque<std::string> allowedMain_;
    // The URLs (without fragments, hashed) allowed as a subframe's. Never
    // dropped one by one: a frame that planted a hint could otherwise push
    // its own out with a flood of subframe loads while its server holds the
    // top navigation's answer back. Past the bound, every main-frame answer
    // that was not allowed as the main frame's is decided again.
    static constexpr std::size_t kMaxSubframeUrls = 4096;
    std::unordered_set<std::size_t> allowedSubframe_;
    bool subframeUrlsOverflowed_ = false;
    std::optional<FrameInfo> caller_;
    bool hasSubframes_ = false;
    bool mainLoading_ = false;
};

// `url` without its fragment; `withoutQuery` also drops the query.
std::string_view stripUrlTail(std::string_view url, bool withoutQuery);

}  // namespace twk::platform::desktop
