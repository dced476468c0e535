#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/WebView.h"

namespace twk::platform::desktop {

// WebKitGTK asks for a navigation decision without saying which frame is to
// navigate. The pages of a web view tell the adapter, from a script world of
// its own that the page cannot reach, what they are about to do: a link or a
// form that a frame follows (and in which frame it lands), iframe elements that
// load a document, a script of a frame calling window.open or a dialog. This
// keeps those hints and guesses the frame of each decision from them, in this
// order:
//   1. while the main frame's script is inside window.open or a dialog (its
//      own call report says so), a navigation is the main frame's;
//   2. a hint whose URL is the navigation's URL names the frame;
//   3. a page that has no subframe at all can only navigate its main frame;
//   4. anything else (a frame moving itself by script, a reload, a form a
//      script submits into a frame, a redirect: any frame's load may be
//      redirected while the main frame loads) is a subframe's, which the link
//      rules leave in its frame.
// A request for a new window is the main frame's when its own call report or
// one of its hints says so; only then does a frame's call report or hint
// count; then it is the main frame's in a page without subframes; past that
// nothing says which frame asked.
// Hints that describe a navigation are only sent before it starts; the caller
// lets the page catch up (one round trip through the web process) before asking.
//
// A guess of a subframe is not what keeps the top window safe: the engine
// says when the main frame starts a load (and which answer is the main
// frame's document), and a load that was not allowed as the main frame's is
// decided there by the link rules (mainFrameLoadStarted,
// mainFrameLoadNeedsDecision), whichever frame started it and whatever hint
// it took.
//
// A hint is the page's word, and a frame of another origin can plant one (a
// link of its own, clicked by script and cancelled, or one the engine refuses
// to follow). So a hint only stands for the navigation it announced: it is
// withdrawn when its click or submit was cancelled, it is gone kHintLifetime
// after its event's handlers are over, a hint of the main frame wins over a
// frame's for the same navigation and takes the frames' for it along, and no
// hint outweighs the main frame's own call report.
//
// The engine says when the main frame's own load is redirected: only such a
// redirect is the main frame's, started by whoever started the load.
//
// Only rules 1 to 3 are sure. The frames that a navigation action names
// (actionFrames) fail closed: when the guess is a heuristic, the frame that
// started the navigation is given as a frame of unknown origin, so that
// whatever the app allows only the page's own frames (special links that act
// outside the frame) is refused, even when the guess is in fact the main frame.
//
// Navigations that frames start without the user and that the app opened
// outside (the system, the in-app browser) are bounded over time for the
// whole app (OutsideOpenings): past kMaxFrameExits of them within
// kFrameExitWindow, the next may only load in its view, so no frame can open
// the browser again and again. A navigation no frame is certain for counts as
// a frame's, the page's own script included. A press of the user opens one
// address (outside, or a window of the app) without counting; the main
// frame's own navigations are neither counted nor bounded.

// The openings outside the app that frames (or the page's own script) made
// without the user, and the user's presses, over every web view of the app:
// a frame's pop-up is another view, and its openings count all the same.
class OutsideOpenings {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int kMaxFrameExits = 3;
    static constexpr std::chrono::milliseconds kFrameExitWindow{60000};

    explicit OutsideOpenings(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // An address was opened outside for a frame without the user.
    void opened();
    // Within the last kFrameExitWindow, kMaxFrameExits were opened so.
    bool spent();

    // The user pressed a pointer button or touched a web view: a new gesture,
    // and one that acts on the page.
    void gesture() {
        ++gesture_;
        ++acts_;
    }
    // The presses seen so far.
    unsigned long presses() const { return gesture_; }
    // The presses seen so far that act on what is on screen: a pointer
    // button or a touch, or a key that activates (Return, Enter, Space) that
    // the page says went to what it presses (keyLanded). Typing is a press of
    // each key, for the one opening a press may have; it acts on nothing but
    // the text it goes into, Space and Return in a field of several lines
    // included.
    unsigned long acts() const { return acts_; }
    // A key went down in a web view at `time` (the event's, in milliseconds;
    // 0 when the sender gave none); `activates` for Return, Enter or Space,
    // which then waits for the page's word (keyLanded): a new gesture only
    // when the key was up. A key held down repeats its
    // press many times a second, in whichever view has the keyboard then;
    // each repeat is the same press. A key whose release went elsewhere (the
    // keyboard was in another window) is up again once nothing of it came for
    // kKeyRepeatGap, which no key's repeat leaves.
    // The engine hands a key press that the page left unhandled back to the
    // view once the page is through with it, with its own time: late, after
    // later repeats or the release when the page is busy. The adapter knows
    // the event itself again and passes it on once; past the presses it
    // keeps, an event of a key older than the newest seen of it is such a
    // second pass, and changes nothing (a person's next press or release
    // never comes earlier). One of the same time is taken as it comes: a
    // switch, a voice tool or a test presses and releases a key within one
    // millisecond, and may press it again in it. An event without a time is
    // never a late one. A key that nothing of came for kKeyMemory is
    // forgotten, so that times weeks apart, which wrap, are never compared.
    void keyDown(unsigned key, std::uint32_t time, bool activates = false);
    void keyUp(unsigned key, std::uint32_t time);
    // The page's word on where Return, Enter or Space went as it reached the
    // page, before any handler of the page's ran: `acts` when the focus was
    // not text the user types in (a button, a link, the page itself, or
    // Return in a field of one line, which submits its form). Only the page
    // knows where its focus is, so a key that activates acts on its word
    // alone, and each word takes one such key that a view saw go down: the
    // page can only leave a key uncounted, never count one that was not
    // pressed or count one twice. Words for keys no view saw are dropped.
    // Not `own`: the key went into a frame that a script of the page moved
    // the keyboard into, not the user; it is no press at all, and opens
    // nothing unless a later press of the user does.
    void keyLanded(bool acts, bool own);
    // The keys that activate waiting for the page's word at most: a key the
    // page never hears of (it went to the app's own shortcut, or the page
    // was gone) is forgotten past these.
    static constexpr unsigned kKeysAwaitingWord = 16;
    static constexpr std::uint32_t kKeyRepeatGap = 1000;
    static constexpr std::chrono::hours kKeyMemory{1};
    // The engine's word that a navigation has the user's gesture stands for
    // one opening per press, outside or in a window of the app: true when
    // this press opened one already.
    bool gestureSpent() const { return gesture_ == spentGesture_; }
    // The current press opened an address outside or a window of the app.
    void spendGesture() { spentGesture_ = gesture_; }

private:
    Clock clock_;
    std::deque<std::chrono::steady_clock::time_point> exits_;
    // Presses counted from 1; none has opened anything yet.
    unsigned long gesture_ = 0, spentGesture_ = static_cast<unsigned long>(-1);
    unsigned long acts_ = 0;
    // The press each key that activates was, oldest first, until its word.
    std::deque<unsigned long> keysAwaitingWord_;
    // The keys seen, each with whether it is down, the time of its newest
    // press, repeat or release that had one (none yet: 0), and when the
    // view last saw anything of it.
    struct KeyState {
        bool down = false;
        std::uint32_t latest = 0;
        std::chrono::steady_clock::time_point seen{};
    };
    std::map<unsigned, KeyState> keys_;
    // The state of `key` for its event at `time`, which is then the key's
    // newest (a time of 0 leaves it); none when the event is a late copy.
    // `known`: the key was seen within kKeyMemory; `before`: the time of its
    // newest event until now (0: none).
    KeyState* keyEvent(unsigned key, std::uint32_t time, bool& known, std::uint32_t& before);
};

class NavigationFrames {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How long a hint stands for the navigation it announces once the
    // handlers of its event are over: the navigation starts in that turn of
    // the page or the next, and its decision waits one round trip through the
    // web process.
    static constexpr std::chrono::milliseconds kHintLifetime{2000};
    // A hint whose handlers never said they were over (its frame went away
    // meanwhile) is gone after this.
    static constexpr std::chrono::milliseconds kUnsettledHintLifetime{60000};
    static constexpr int kMaxFrameExits = OutsideOpenings::kMaxFrameExits;
    static constexpr std::chrono::milliseconds kFrameExitWindow = OutsideOpenings::kFrameExitWindow;

    // `openings`: the app's bound, shared by every view (one of its own when none).
    explicit NavigationFrames(Clock clock = std::chrono::steady_clock::now,
                              std::shared_ptr<OutsideOpenings> openings = nullptr)
        : clock_(clock), openings_(openings ? std::move(openings) : std::make_shared<OutsideOpenings>(clock)) {}

    struct Guess {
        bool isMainFrame = true;
        // The frame that started it, when a hint says so.
        std::optional<FrameInfo> source;
        // True when the guess came from a call report, a hint or the page's
        // shape (rules 1 to 3), false when it is a heuristic (rule 4).
        bool certain = false;
        // A click the user made (a trusted event), not a script's.
        bool byUser = false;
        // A redirect of a main-frame load that the page itself (or the user) started.
        bool ofPageLoad = false;
    };

    // The frames a navigation action names for `guess`.
    struct ActionFrames {
        std::optional<FrameInfo> target;  // none for a new window
        std::optional<FrameInfo> source;
    };
    // `mainFrame` is the facts of the current main document. A subframe target
    // is not known by name: it is given as a frame of unknown origin. The
    // source is the hint's frame, or the main frame when the page has no other
    // (rule 3); for a heuristic guess it is a frame of unknown origin.
    static ActionFrames actionFrames(const Guess& guess, bool newWindow, const FrameInfo& mainFrame);

    // A link or a form in `source` leads `url` into the main frame or a
    // subframe, or (`opensWindow`) into a new window; `byUser` for a click the
    // user made.
    void navigationHint(std::string url, bool targetsMainFrame, bool isForm, FrameInfo source, bool opensWindow = false,
                        bool byUser = false);
    // The click or submit that `source` announced for `url` was cancelled.
    void withdrawHint(std::string_view url, const FrameInfo& source);
    // The handlers of the click or submit that `source` announced for `url`
    // are over: the hint's time counts from now.
    void settleHint(std::string_view url, const FrameInfo& source);
    // An iframe element of `parent` loads `url`.
    void frameElementHint(std::string url, FrameInfo parent);
    // A subframe document started.
    void subframeSeen();
    // A script of `frame` entered window.open or a dialog call (`active`), or
    // returned from it. The engine's request for the window or the dialog
    // comes before the call returns, while no other script of the page can
    // run. The main frame's report and a frame's are kept apart: a frame can
    // say what it likes about its own calls, never about the main frame's.
    void callReport(const FrameInfo& frame, bool active);
    // The frame whose script is inside such a call, if any: the main frame's
    // own report first.
    std::optional<FrameInfo> caller() const { return mainCaller_ ? mainCaller_ : frameCaller_; }
    // The main frame's provisional load ended (committed or failed).
    void mainFrameLoadEnded() { mainLoading_ = false; }
    // What the start of a main-frame load calls for.
    struct MainLoad {
        // No navigation of its URL was allowed as the main frame's: it must
        // be decided as the main frame's before anything of it is shown.
        bool needsDecision = false;
        // The navigation allowed for it (as a subframe's) had the user's gesture.
        bool byUser = false;
        // A redirect that continues a load the page itself or the user started.
        bool ofPageLoad = false;
    };
    // The main frame's provisional load of `url` started.
    MainLoad mainFrameLoadStarted(std::string_view url);
    // The engine says the main frame's load under way was redirected to `url`:
    // the redirect is that load's, started by whoever started the load. Only
    // this makes a redirect the main frame's; a redirect the engine asked
    // about with no hint is taken for a frame's.
    MainLoad mainFrameRedirected(std::string_view url);
    // The main frame's load of `url` was decided as the main frame's and let
    // go on; `ofPage` when the page itself or the user started it.
    void mainFrameLoadAllowed(std::string_view url, bool ofPage = false);
    // A new main document replaced the old one with every frame and hint.
    void mainFrameCommitted();

    // `callerAtStart`: the frame whose call was under way when the engine
    // asked (the call has returned by the time the hints are in).
    Guess guess(std::string_view url, bool isRedirect, const std::optional<FrameInfo>& callerAtStart = std::nullopt);

    // A navigation of `url` was allowed as the main frame's (decided as such
    // by the delegate) or as a subframe's; `byFrame` when a frame started it
    // (startedByFrame); `byUser` when it had the user's gesture.
    void allowed(std::string url, bool asMainFrame, bool byFrame = false, bool byUser = false);
    // An answer for the main frame's document came from `url` (after any
    // redirect). True when neither the load nor a navigation of `url` was
    // allowed as the main frame's: the load must not go on until it is
    // decided as one.
    bool mainFrameLoadNeedsDecision(std::string_view url);
    // The guess for a request to open `url` in a new window: which frame asked.
    Guess guessWindowRequest(std::string_view url);

    // Whether the navigation guessed by `guess` was started by a frame
    // without the user: not by the main frame for sure, not a user's click.
    static bool startedByFrame(const Guess& guess);
    // Such a navigation was opened outside the app (a refusal spends nothing).
    void frameExitOpened() { openings_->opened(); }
    // The app's bound of such openings is reached.
    bool frameExitsSpent() { return openings_->spent(); }
    OutsideOpenings& openings() { return *openings_; }

    bool hasSubframes() const { return hasSubframes_; }
    std::size_t pendingHints() const { return hints_.size(); }

private:
    struct Hint {
        std::string url;
        bool targetsMainFrame = true;
        bool isForm = false;
        FrameInfo source;
        bool opensWindow = false;
        bool byUser = false;
        // Sent, or (once `settled`) its event's handlers over, at this time.
        std::chrono::steady_clock::time_point at{};
        bool settled = false;
    };
    void remember(Hint hint);
    // Takes the hint that best matches `url` among those that do or do not
    // open a window, a hint of the main frame first (or only, `mainOnly`).
    std::optional<Hint> takeHint(std::string_view url, bool opensWindow, bool mainOnly = false);
    // The newest of `source`'s hints for `url`.
    std::deque<Hint>::iterator findHint(std::string_view url, const FrameInfo& source);

    Clock clock_;
    // Kept apart: the main frame's hints are never pushed out by a frame's.
    static constexpr std::size_t kMaxHints = 32;
    std::deque<Hint> hints_;
    // Allowed navigations of the main frame that no answer has come for,
    // bounded as the hints are (a dropped one only costs a second decision).
    struct AllowedMain {
        std::string url;
        bool byFrame = false;
        bool byUser = false;
    };
    std::deque<AllowedMain> allowedMain_;
    // Navigations allowed as a subframe's, with the user's gesture or not,
    // for a main-frame load that turns out to be one of them.
    struct AllowedSub {
        std::string url;
        bool byUser = false;
    };
    std::deque<AllowedSub> allowedSub_;
    std::optional<FrameInfo> mainCaller_, frameCaller_;
    bool hasSubframes_ = false;
    bool mainLoading_ = false;
    // The main frame's load under way was not allowed as one the page started.
    bool mainLoadByFrame_ = true;
    // The URL (without fragment) of the main frame's load under way, once it
    // is allowed as the main frame's.
    std::optional<std::string> mainLoadAllowed_;
    // The main frame's load under way had the user's gesture.
    bool mainLoadByUser_ = false;
    std::shared_ptr<OutsideOpenings> openings_;
};

// `url` without its fragment; `withoutQuery` also drops the query.
std::string_view stripUrlTail(std::string_view url, bool withoutQuery);

}  // namespace twk::platform::desktop
