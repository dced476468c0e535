#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WebView.h"

namespace twk::platform::desktop {

// WebKitGTK asks for a navigation decision without saying which frame is to
// navigate. The pages of a web view tell the adapter, from a script world of
// its own that the page cannot reach, what they are about to do: a link or a
// form that a frame follows (and in which frame it lands), iframe elements that
// load a document, a click by the user. This keeps those hints and guesses the
// frame of each decision from them, in this order:
//   1. a hint whose URL is the navigation's URL names the frame;
//   2. a page that has no subframe at all can only navigate its main frame;
//   3. a redirect belongs to the main frame while its load is under way;
//   4. a navigation with a user gesture lands in the frame the user last clicked;
//   5. anything else (a script setting location in a page with iframes) counts
//      as a subframe, so the link rules never send an embedded document out of
//      the app.
// Hints that describe a navigation are only sent before it starts; the caller
// lets the page catch up (one round trip through the web process) before asking.
class NavigationFrames {
public:
    struct Guess {
        bool isMainFrame = true;
        // The frame that started it, when a hint says so.
        std::optional<FrameInfo> source;
        // True when the guess came from a hint or the page's shape (rules 1, 2),
        // false when it is a heuristic (rules 3 to 5).
        bool certain = false;
    };

    // A link or a form in `source` leads `url` into the main frame or a subframe.
    void navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source);
    // An iframe element of `parent` loads `url`.
    void frameElementHint(std::string url, FrameInfo parent);
    // A subframe document started.
    void subframeSeen();
    // The user clicked in `frame`.
    void activation(FrameInfo frame);
    // The main frame's provisional load started, or ended (committed or failed).
    void mainFrameLoading(bool loading) { mainLoading_ = loading; }
    // A new main document replaced the old one with every frame and hint.
    void mainFrameCommitted();

    Guess guess(std::string_view url, bool isRedirect, bool isUserGesture);

    bool hasSubframes() const { return hasSubframes_; }
    std::size_t pendingHints() const { return hints_.size(); }

private:
    struct Hint {
        std::string url;
        bool targetsMainFrame = true;
        bool isForm = false;
        FrameInfo source;
    };
    void remember(Hint hint);

    static constexpr std::size_t kMaxHints = 32;
    std::deque<Hint> hints_;
    std::optional<FrameInfo> lastActivation_;
    bool hasSubframes_ = false;
    bool mainLoading_ = false;
};

// `url` without its fragment; `withoutQuery` also drops the query.
std::string_view stripUrlTail(std::string_view url, bool withoutQuery);

}  // namespace twk::platform::desktop
