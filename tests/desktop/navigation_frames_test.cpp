// The pure parts of the web view adapter: guessing a navigation's frame from
// the pages' hints, and reading what the bridge world reports. No display.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>

#include "platform/desktop/web/NavigationFrames.h"
#include "platform/desktop/web/WebViewScripts.h"
#include "platform/values/BoundedJson.h"

using namespace twk::platform;
using namespace twk::platform::desktop;

namespace {

FrameInfo mainFrame() { return FrameInfo{true, originOfUrl("https://site.test/"), "https://site.test/"}; }
FrameInfo subframe() { return FrameInfo{false, originOfUrl("https://ads.test/"), "https://ads.test/frame"}; }

TEST(NavigationFrames, GuessesTheFrameFromHintsAndThePageShape) {
    struct Case {
        const char* name;
        std::function<void(NavigationFrames&)> setUp;
        const char* url;
        bool redirect;
        bool expectMain, expectCertain;
    };
    const std::string page = "https://site.test/";
    const Case cases[] = {
        {"a page without subframes has only its main frame", [](NavigationFrames&) {}, "https://x.test/", false, true,
         true},
        {"a link hint names its target frame",
         [](NavigationFrames& f) {
             f.subframeSeen();
             f.navigationHint("https://x.test/a", false, false, subframe());
         },
         "https://x.test/a", false, false, true},
        {"a link to the top from a subframe",
         [](NavigationFrames& f) {
             f.subframeSeen();
             f.navigationHint("https://x.test/a", true, false, subframe());
         },
         "https://x.test/a", false, true, true},
        {"an iframe element's source is a subframe load",
         [](NavigationFrames& f) { f.frameElementHint("https://ads.test/frame", mainFrame()); },
         "https://ads.test/frame", false, false, true},
        {"a GET form's action matches whatever query the engine adds",
         [](NavigationFrames& f) {
             f.subframeSeen();
             f.navigationHint("https://site.test/search?old=1", true, true, mainFrame());
         },
         "https://site.test/search?q=cats", false, true, true},
        {"a link hint does not match another query: nothing names the frame",
         [](NavigationFrames& f) {
             f.subframeSeen();
             f.navigationHint("https://site.test/search?a=1", true, false, mainFrame());
         },
         "https://site.test/search?a=2", false, false, false},
        {"a fragment does not hide the hint",
         [](NavigationFrames& f) {
             f.subframeSeen();
             f.navigationHint("https://site.test/doc#part", true, false, mainFrame());
         },
         "https://site.test/doc", false, true, true},
        {"a redirect during the main frame's load is a frame's until the engine says the load was redirected",
         [](NavigationFrames& f) {
             f.subframeSeen();
             (void)f.mainFrameLoadStarted("https://site.test/go");
         },
         "https://x.test/next", true, false, false},
        {"a redirect without a main-frame load is a subframe's", [](NavigationFrames& f) { f.subframeSeen(); },
         "https://x.test/next", true, false, false},
        {"a script's navigation in a page with iframes is a frame moving itself, by guess",
         [](NavigationFrames& f) { f.subframeSeen(); }, "https://x.test/", false, false, false},
        {"a subframe inside window.open or a dialog names no navigation",
         [](NavigationFrames& f) {
             f.subframeSeen();
             f.callReport(subframe(), true);
         },
         "https://x.test/", false, false, false},
        {"a new main document forgets the old page's frames and hints",
         [](NavigationFrames& f) {
             f.frameElementHint("https://x.test/", mainFrame());
             f.mainFrameCommitted();
         },
         "https://x.test/", false, true, true},
    };
    for (const auto& c : cases) {
        NavigationFrames frames;
        c.setUp(frames);
        const auto guess = frames.guess(c.url, c.redirect);
        EXPECT_EQ(guess.isMainFrame, c.expectMain) << c.name;
        EXPECT_EQ(guess.certain, c.expectCertain) << c.name;
    }
}

TEST(NavigationFrames, HintsAreUsedOnceAndBounded) {
    NavigationFrames frames;
    frames.frameElementHint("https://ads.test/frame", mainFrame());
    const auto first = frames.guess("https://ads.test/frame", false);
    EXPECT_FALSE(first.isMainFrame);
    ASSERT_TRUE(first.source.has_value());
    EXPECT_TRUE(first.source->isMainFrame) << "the element's document is the source";
    EXPECT_EQ(frames.pendingHints(), 0u);

    for (int i = 0; i < 40; ++i) frames.navigationHint("https://x.test/" + std::to_string(i), true, false, mainFrame());
    EXPECT_EQ(frames.pendingHints(), 32u);
    EXPECT_FALSE(frames.guess("https://x.test/0", false).certain) << "the oldest hints were dropped";
    EXPECT_TRUE(frames.guess("https://x.test/39", false).certain);
}

// The main frame's hints are kept apart from the frames': a frame that clicks
// links by the dozen pushes out only its own oldest, never the site's link.
TEST(NavigationFrames, AFramesFloodOfHintsLeavesTheMainFramesHint) {
    const FrameInfo ad{false, originOfUrl("https://ads.test/"), std::string("https://ads.test/f")};
    struct Case {
        const char* name;
        int floodBefore, floodAfter;
    };
    const Case cases[] = {{"a flood after the site's hint", 0, 40},
                          {"a flood around the site's hint", 20, 40},
                          {"a flood of many turns", 0, 400}};
    for (const auto& c : cases) {
        NavigationFrames frames;
        frames.subframeSeen();
        const auto flood = [&](int n) {
            for (int i = 0; i < n; ++i)
                frames.navigationHint("https://ads.test/" + std::to_string(i), true, false, ad, false, false);
        };
        flood(c.floodBefore);
        frames.navigationHint("sms:+15550100", true, false, mainFrame(), false, true);
        flood(c.floodAfter);
        const auto guess = frames.guess("sms:+15550100", false);
        EXPECT_TRUE(guess.certain) << c.name;
        ASSERT_TRUE(guess.source.has_value()) << c.name;
        EXPECT_TRUE(guess.source->isMainFrame) << c.name;
        EXPECT_TRUE(guess.byUser) << c.name;
        EXPECT_LE(frames.pendingHints(), 32u) << c.name << ": the frames' own hints stay bounded";
    }
}

// The engine says when the main frame's own load is redirected: only then is
// a redirect the main frame's, and it is the page's own only when the load
// was (the page's link, the user's), else it is bounded as a frame's.
TEST(NavigationFrames, ARedirectIsTheMainFramesOnlyAsItsLoadIsRedirected) {
    struct Case {
        const char* name;
        std::function<void(NavigationFrames&)> setUp;
        bool needsDecision;
        bool ofPageLoad;
    };
    const Case cases[] = {
        {"the page's own load redirected",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/go", true, false);
             (void)f.mainFrameLoadStarted("https://site.test/go");
         },
         true, true},
        {"the user's load redirected",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/go", true, true, true);
             (void)f.mainFrameLoadStarted("https://site.test/go");
         },
         true, true},
        {"a frame's top navigation redirected",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/go", true, true);
             (void)f.mainFrameLoadStarted("https://site.test/go");
         },
         true, false},
        {"a load no one allowed as the main frame's, redirected",
         [](NavigationFrames& f) { (void)f.mainFrameLoadStarted("https://ads.test/top"); }, true, false},
        {"a frame's load decided at its start and kept in the app, redirected",
         [](NavigationFrames& f) {
             (void)f.mainFrameLoadStarted("https://ads.test/top");
             f.mainFrameLoadAllowed("https://ads.test/top");
         },
         true, false},
        {"a redirect already allowed as the main frame's",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/go", true, false);
             (void)f.mainFrameLoadStarted("https://site.test/go");
             f.allowed("https://partner.test/next", true, false);
         },
         false, false},
    };
    for (const auto& c : cases) {
        NavigationFrames frames;
        frames.subframeSeen();
        c.setUp(frames);
        const auto redirect = frames.mainFrameRedirected("https://partner.test/next");
        EXPECT_EQ(redirect.needsDecision, c.needsDecision) << c.name;
        if (c.needsDecision) {
            EXPECT_EQ(redirect.ofPageLoad, c.ofPageLoad) << c.name;
        }
    }
}

// One bound for the whole app: every view's frames spend the same openings;
// and one press of the user opens one address outside.
TEST(NavigationFrames, TheBoundIsTheAppsAndAPressOpensOneAddress) {
    auto now = std::chrono::steady_clock::time_point{};
    const auto clock = [&] { return now; };
    auto openings = std::make_shared<OutsideOpenings>(clock);
    NavigationFrames mainView(clock, openings), popup(clock, openings), chat(clock, openings);
    mainView.frameExitOpened();
    popup.frameExitOpened();
    EXPECT_FALSE(chat.frameExitsSpent());
    chat.frameExitOpened();
    for (auto* view : {&mainView, &popup, &chat}) EXPECT_TRUE(view->frameExitsSpent()) << "one bound for all views";
    NavigationFrames own(clock);
    EXPECT_FALSE(own.frameExitsSpent()) << "a view with a bound of its own";
    now += NavigationFrames::kFrameExitWindow;
    EXPECT_FALSE(popup.frameExitsSpent());

    // What the user does: a pointer press, or a key going down or up (key
    // 65 unless the row says, at a time in milliseconds; Return and Space
    // activate), or the page's word on where such a key went, after the
    // row's wait; then whether an opening spends the press, and whether the
    // step acted (a press that ends the held notice's spell).
    enum class Input { none, pointer, keyDown, keyUp, returnDown, landedActs, landedInText, landedActsMovedThere };
    struct Step {
        const char* what;
        Input input;
        std::uint32_t time;
        bool open;
        bool spentAfter;
        bool acts = false;
        unsigned key = 65;
        std::chrono::hours wait{0};
    };
    constexpr auto gap = OutsideOpenings::kKeyRepeatGap;
    constexpr std::uint32_t halfTheClock = 1u << 31;
    const Step steps[] = {
        {"nothing pressed, nothing opened", Input::none, 0, false, false},
        {"a press", Input::pointer, 0, false, false, true},
        {"the press opens an address", Input::none, 0, true, true},
        {"a second opening of the same press", Input::none, 0, false, true},
        {"a new press", Input::pointer, 0, false, false, true},
        {"it opens one", Input::none, 0, true, true},
        // Typing: each key going down is a press, for one opening, and
        // acts on nothing.
        {"a key goes down", Input::keyDown, 1000, false, false},
        {"it opens one", Input::none, 0, true, true},
        {"the key held: its first repeat", Input::keyDown, 1500, false, true},
        {"and the next ones", Input::keyDown, 1530, false, true},
        // A busy page's engine hands each key the page left unhandled back
        // to the view, late: after later repeats, after the release.
        {"the engine hands back the first press after the repeats", Input::keyDown, 1000, false, true},
        {"and a repeat after a later one", Input::keyDown, 1500, false, true},
        {"the key released", Input::keyUp, 1560, false, true},
        {"the engine hands back a repeat after the release", Input::keyDown, 1530, false, true},
        {"and pressed again at once", Input::keyDown, 1590, false, false},
        {"it opens one", Input::none, 0, true, true},
        {"the engine hands back the old release", Input::keyUp, 1560, false, true},
        {"the new press repeats", Input::keyDown, 1630, false, true},
        {"its release went elsewhere: pressed again later", Input::keyDown, 1630 + gap, false, false},
        {"it opens one", Input::none, 0, true, true},
        // A switch, a voice tool or a test presses and releases a key
        // within one millisecond.
        {"released in the millisecond of its press", Input::keyUp, 1630 + gap, false, true},
        {"pressed again 200 ms later", Input::keyDown, 1830 + gap, false, false},
        {"it opens one", Input::none, 0, true, true},
        {"released and pressed again within that millisecond", Input::keyUp, 1830 + gap, false, true},
        {"the press", Input::keyDown, 1830 + gap, false, false},
        {"it opens one", Input::none, 0, true, true},
        {"released", Input::keyUp, 1900 + gap, false, true},
        // Event times wrap: 25 days on, half the clock's turn has gone by.
        {"pressed after 25 days unused", Input::keyDown, 1900 + gap + halfTheClock + 5, false, false, false, 65,
         std::chrono::hours(25 * 24)},
        {"it opens one", Input::none, 0, true, true},
        {"the engine hands back an older press", Input::keyDown, 1900 + gap + halfTheClock + 2, false, true},
        // A sender that gives no time (0): never a late copy.
        {"a key without times goes down", Input::keyDown, 0, false, false, false, 66},
        {"it opens one", Input::none, 0, true, true},
        {"it repeats", Input::keyDown, 0, false, true, false, 66},
        {"it is released", Input::keyUp, 0, false, true, false, 66},
        {"and pressed again", Input::keyDown, 0, false, false, false, 66},
        {"it opens one", Input::none, 0, true, true},
        // Return, Enter and Space press what has the focus, unless it is
        // text they type into: the page says which as the key reaches it,
        // and only its word that the key went elsewhere makes it act.
        {"Return goes down", Input::returnDown, 5000, false, false, false, 36},
        {"the page: it went to a button", Input::landedActs, 0, false, false, true},
        {"it opens one", Input::none, 0, true, true},
        {"Return held: it repeats", Input::returnDown, 5500, false, true, false, 36},
        {"the page tells of a key that did not go down", Input::landedActs, 0, false, true, false},
        {"Return released", Input::keyUp, 5530, false, true, false, 36},
        {"a letter typed", Input::keyDown, 5600, false, false, false, 38},
        {"the page tells of a key no view saw", Input::landedActs, 0, false, false, false},
        {"Return again", Input::returnDown, 5700, false, false, false, 36},
        {"the page: it went into a field of several lines", Input::landedInText, 0, false, false, false},
        {"and tells of it once more", Input::landedActs, 0, false, false, false},
        {"Return released again", Input::keyUp, 5730, false, false, false, 36},
        {"Space goes down", Input::returnDown, 5800, false, false, false, 70},
        {"Return goes down with it", Input::returnDown, 5810, false, false, false, 36},
        {"the page: Space went into text", Input::landedInText, 0, false, false, false},
        {"the page: Return went to a field of one line", Input::landedActs, 0, false, false, true},
        // A key is a press only where the user put the keyboard: not in a
        // frame that a script moved it into since.
        {"Space released", Input::keyUp, 5900, false, false, false, 70},
        {"Return released", Input::keyUp, 5900, false, false, false, 36},
        {"Space goes down", Input::returnDown, 6000, false, false, false, 70},
        {"the page: it went to a button of a frame a script moved the keyboard into", Input::landedActsMovedThere, 0,
         false, true, false},
        {"a click", Input::pointer, 0, false, false, true},
        {"it opens one", Input::none, 0, true, true},
        {"Space released again", Input::keyUp, 6100, false, true, false, 70},
        {"Space goes down again", Input::returnDown, 6200, false, false, false, 70},
        {"a click before the page's word on it", Input::pointer, 0, false, false, true},
        {"the page: Space went to such a frame", Input::landedActsMovedThere, 0, false, false, false},
        {"the click opens one", Input::none, 0, true, true},
    };
    OutsideOpenings gestures(clock);
    for (const auto& step : steps) {
        now += step.wait;
        const auto acted = gestures.acts();
        if (step.input == Input::pointer) gestures.gesture();
        if (step.input == Input::keyDown || step.input == Input::returnDown)
            gestures.keyDown(step.key, step.time, step.input == Input::returnDown);
        if (step.input == Input::keyUp) gestures.keyUp(step.key, step.time);
        if (step.input == Input::landedActs) gestures.keyLanded(true, true);
        if (step.input == Input::landedInText) gestures.keyLanded(false, true);
        if (step.input == Input::landedActsMovedThere) gestures.keyLanded(true, false);
        if (step.open) gestures.spendGesture();
        EXPECT_EQ(gestures.gestureSpent(), step.spentAfter) << step.what;
        EXPECT_EQ(gestures.acts() - acted, step.acts ? 1u : 0u) << step.what;
    }
}

// Keys that activate wait for the page's word, at most kKeysAwaitingWord of
// them: one the page never tells of (it went to a shortcut of the app's, or
// the page was gone) is forgotten past those, and a word for no waiting key
// acts on nothing.
TEST(NavigationFrames, KeysThatActivateWaitForThePagesWordAFewAtMost) {
    OutsideOpenings gestures;
    const unsigned pressed = OutsideOpenings::kKeysAwaitingWord + 4;
    for (unsigned key = 0; key < pressed; ++key) gestures.keyDown(100 + key, 1000, true);
    for (unsigned word = 0; word < pressed; ++word) gestures.keyLanded(true, true);
    EXPECT_EQ(gestures.acts(), OutsideOpenings::kKeysAwaitingWord);
    EXPECT_EQ(gestures.presses(), pressed) << "each key is a press all the same";
}

// The engine says when the main frame starts a load, and names its document
// in its answer: a load whose URL was not allowed as the main frame's
// navigation (a frame moving the top window, whatever hint it took) must be
// decided as the main frame's, at its start; a load allowed or decided so
// goes on to its answer.
TEST(NavigationFrames, AMainFrameLoadNotAllowedAsTheMainFramesIsDecided) {
    struct Case {
        const char* name;
        std::function<void(NavigationFrames&)> setUp;
        const char* url;
        bool decidedAtStart;
        bool byUser = false;
    };
    const Case cases[] = {
        {"allowed only as a subframe's", [](NavigationFrames& f) { f.allowed("https://ads.test/take", false); },
         "https://ads.test/take", true},
        {"allowed only as a subframe's, with the user's gesture",
         [](NavigationFrames& f) { f.allowed("https://ads.test/take", false, false, true); }, "https://ads.test/take",
         true, true},
        {"nothing allowed for it (a script's navigation guessed a subframe's)", [](NavigationFrames&) {},
         "https://site.test/page", true},
        {"allowed as the main frame's: the rules decided it",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/page", false);
             f.allowed("https://site.test/page", true);
         },
         "https://site.test/page", false},
        {"allowed as the main frame's with a fragment the load does not carry",
         [](NavigationFrames& f) { f.allowed("https://site.test/page#part", true); }, "https://site.test/page", false},
        {"allowed as the main frame's once, loaded once already",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/page", true);
             (void)f.mainFrameLoadStarted("https://site.test/page");
         },
         "https://site.test/page", true},
        {"a new document forgets what the main frame was allowed",
         [](NavigationFrames& f) {
             f.allowed("https://site.test/page", true);
             f.mainFrameCommitted();
         },
         "https://site.test/page", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationFrames frames;
        c.setUp(frames);
        const auto load = frames.mainFrameLoadStarted(c.url);
        EXPECT_EQ(load.needsDecision, c.decidedAtStart);
        EXPECT_EQ(load.byUser, c.byUser);
        if (load.needsDecision) {
            EXPECT_TRUE(frames.mainFrameLoadNeedsDecision(c.url)) << "undecided, its answer waits";
            frames.mainFrameLoadAllowed(c.url);
        }
        EXPECT_FALSE(frames.mainFrameLoadNeedsDecision(c.url)) << "decided, its answer is shown";
        EXPECT_TRUE(frames.mainFrameLoadNeedsDecision("https://elsewhere.test/")) << "a redirect nothing allowed";
    }
    // A redirect allowed as the main frame's during the load.
    NavigationFrames redirected;
    (void)redirected.mainFrameLoadStarted("https://site.test/go");
    redirected.mainFrameLoadAllowed("https://site.test/go");
    redirected.allowed("https://site.test/there", true);
    EXPECT_FALSE(redirected.mainFrameLoadNeedsDecision("https://site.test/there"));
}

// A hint stands only for the navigation it announced: a frame that clicks
// and cancels links for the site's own addresses plants nothing the site's
// own navigation takes.
TEST(NavigationFrames, AHintIsUsedOnlyForTheNavigationItAnnounced) {
    auto now = std::chrono::steady_clock::time_point{};
    const auto clock = [&] { return now; };
    const std::string own = "https://site.test/pay";

    // Withdrawn when its click was cancelled: the site's own hint, sent after
    // the frame's, is the one taken.
    NavigationFrames withdrawn(clock);
    withdrawn.subframeSeen();
    withdrawn.navigationHint(own, false, false, subframe());
    withdrawn.withdrawHint(own, subframe());
    withdrawn.navigationHint(own, true, true, mainFrame());
    const auto taken = withdrawn.guess(own, false);
    EXPECT_TRUE(taken.isMainFrame);
    EXPECT_TRUE(taken.certain);
    EXPECT_EQ(taken.source->securityOrigin, mainFrame().securityOrigin);

    // Only the frame that sent it can withdraw it.
    NavigationFrames kept(clock);
    kept.subframeSeen();
    kept.navigationHint(own, true, false, mainFrame());
    kept.withdrawHint(own, subframe());
    EXPECT_TRUE(kept.guess(own, false).certain);

    // Gone a short time after its event's handlers: a navigation that comes
    // later is guessed without it.
    NavigationFrames stale(clock);
    stale.subframeSeen();
    stale.navigationHint(own, false, false, subframe());
    stale.settleHint(own, subframe());
    now += NavigationFrames::kHintLifetime + std::chrono::milliseconds(1);
    EXPECT_FALSE(stale.guess(own, false).certain);
    EXPECT_EQ(stale.pendingHints(), 0u);
    stale.navigationHint(own, false, false, subframe());
    stale.settleHint(own, subframe());
    now += NavigationFrames::kHintLifetime - std::chrono::milliseconds(1);
    EXPECT_TRUE(stale.guess(own, false).certain) << "still in time";

    // The main frame's own call report outweighs any hint a frame planted.
    NavigationFrames called(clock);
    called.subframeSeen();
    called.navigationHint(own, false, false, subframe());
    called.navigationHint(own, false, false, subframe(), /*opensWindow=*/true);
    const auto inPlace = called.guess(own, false, mainFrame());
    EXPECT_TRUE(inPlace.isMainFrame);
    EXPECT_TRUE(inPlace.certain);
    EXPECT_TRUE(inPlace.source->isMainFrame);
    called.callReport(mainFrame(), true);
    const auto window = called.guessWindowRequest(own);
    EXPECT_TRUE(window.certain);
    EXPECT_TRUE(window.source->isMainFrame) << "the page's own window.open is the page's";
}

// Navigations that frames start without the user and that would leave the
// app are counted over time for the web view; a user's click and the page's
// own are not.
TEST(NavigationFrames, AFramesWaysOutAreBoundedOverTime) {
    struct Case {
        const char* name;
        NavigationFrames::Guess guess;
        bool byFrame;
    };
    const Case cases[] = {
        {"a heuristic guess", {true, std::nullopt, false}, true},
        {"a hinted link of a subframe, clicked by script", {true, subframe(), true}, true},
        {"the same clicked by the user", {true, subframe(), true, true}, false},
        {"a heuristic guess with the user's gesture", {true, std::nullopt, false, true}, false},
        {"a hinted link of the main frame", {true, mainFrame(), true}, false},
        {"a page without subframes", {true, std::nullopt, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(NavigationFrames::startedByFrame(c.guess), c.byFrame) << c.name;

    // A redirect the engine asks about is a frame's: any frame's load may be
    // redirected while the main frame loads.
    NavigationFrames page;
    page.subframeSeen();
    page.allowed("https://site.test/go", true, false);
    (void)page.mainFrameLoadStarted("https://site.test/go");
    EXPECT_TRUE(NavigationFrames::startedByFrame(page.guess("https://partner.test/", true)));

    auto now = std::chrono::steady_clock::time_point{};
    NavigationFrames frames([&] { return now; });
    for (int i = 0; i < NavigationFrames::kMaxFrameExits; ++i) {
        EXPECT_FALSE(frames.frameExitsSpent()) << i;
        frames.frameExitOpened();
        now += std::chrono::seconds(1);
    }
    EXPECT_TRUE(frames.frameExitsSpent());
    frames.mainFrameCommitted();
    EXPECT_TRUE(frames.frameExitsSpent()) << "a new document of the same view gets no new count";
    now += NavigationFrames::kFrameExitWindow - std::chrono::seconds(3);
    EXPECT_FALSE(frames.frameExitsSpent()) << "the oldest way out is past the window";
    frames.frameExitOpened();
    EXPECT_TRUE(frames.frameExitsSpent());
}

// The frames a navigation action names fail closed: only a hint or a page
// without subframes names the frame that started a navigation; a heuristic
// names a frame of unknown origin, which nothing that wants the page's own
// frames trusts, even when the guess is the main frame.
TEST(NavigationFrames, ActionFramesNameTheSourceOnlyWhenSure) {
    const FrameInfo main = mainFrame();
    const auto isUnknown = [](const std::optional<FrameInfo>& f) {
        return f && !f->isMainFrame && f->securityOrigin == SecurityOrigin{} && !f->url;
    };
    const auto isFrame = [](const std::optional<FrameInfo>& f, const FrameInfo& expected) {
        return f && f->isMainFrame == expected.isMainFrame && f->securityOrigin == expected.securityOrigin &&
               f->url == expected.url;
    };
    // The table holds plain values only: the frames are made in the loop.
    enum class Frame { none, main, subframe, unknown };
    const auto frameOf = [&](Frame f) -> std::optional<FrameInfo> {
        if (f == Frame::main) return main;
        if (f == Frame::subframe) return subframe();
        return std::nullopt;
    };
    const auto is = [&](const std::optional<FrameInfo>& f, Frame expected) {
        if (expected == Frame::none) return !f.has_value();
        if (expected == Frame::unknown) return isUnknown(f);
        return isFrame(f, *frameOf(expected));
    };
    struct Case {
        const char* name;
        bool guessIsMainFrame;
        Frame guessSource;
        bool guessCertain;
        bool newWindow;
        Frame target;
        Frame source;
    };
    const Case cases[] = {
        {"a page without subframes: the main frame, started by itself", true, Frame::none, true, false, Frame::main,
         Frame::main},
        {"a hint from a subframe to the top", true, Frame::subframe, true, false, Frame::main, Frame::subframe},
        {"a hint for a subframe: its frame is not known by name", false, Frame::main, true, false, Frame::unknown,
         Frame::main},
        {"a heuristic main-frame guess (a redirect, a script)", true, Frame::none, false, false, Frame::main,
         Frame::unknown},
        {"a heuristic guess with a frame is still a heuristic", true, Frame::main, false, false, Frame::main,
         Frame::unknown},
        {"a heuristic subframe guess", false, Frame::none, false, false, Frame::unknown, Frame::unknown},
        {"a window asked for from a page without subframes", true, Frame::none, true, true, Frame::none, Frame::main},
        {"a window asked for by a hinted link in a subframe", true, Frame::subframe, true, true, Frame::none,
         Frame::subframe},
        {"a window asked for by a frame nothing names", true, Frame::none, false, true, Frame::none, Frame::unknown},
    };
    for (const auto& c : cases) {
        NavigationFrames::Guess guess;
        guess.isMainFrame = c.guessIsMainFrame;
        guess.source = frameOf(c.guessSource);
        guess.certain = c.guessCertain;
        const auto frames = NavigationFrames::actionFrames(guess, c.newWindow, main);
        EXPECT_TRUE(is(frames.target, c.target)) << c.name;
        EXPECT_TRUE(is(frames.source, c.source)) << c.name;
    }
}

TEST(NavigationFrames, WindowRequestsMatchOnlyWindowHints) {
    NavigationFrames frames;
    frames.subframeSeen();
    frames.navigationHint("https://x.test/same", true, false, mainFrame());
    frames.navigationHint("https://x.test/new", false, false, subframe(), /*opensWindow=*/true);

    const auto unnamed = frames.guessWindowRequest("https://x.test/same");
    EXPECT_FALSE(unnamed.certain) << "a hint for the main frame says nothing of a window request";
    const auto hinted = frames.guessWindowRequest("https://x.test/new");
    EXPECT_TRUE(hinted.certain);
    ASSERT_TRUE(hinted.source.has_value());
    EXPECT_EQ(hinted.source->securityOrigin, subframe().securityOrigin);

    frames.navigationHint("https://x.test/again", false, false, subframe(), /*opensWindow=*/true);
    EXPECT_FALSE(frames.guess("https://x.test/again", false).certain)
        << "a window hint never names the frame of a navigation in place";
    EXPECT_TRUE(frames.guess("https://x.test/same", false).certain);

    // A script inside window.open names the frame that asks, until it returns.
    frames.callReport(subframe(), true);
    const auto called = frames.guessWindowRequest("https://x.test/script");
    EXPECT_TRUE(called.certain);
    ASSERT_TRUE(called.source.has_value());
    EXPECT_EQ(called.source->securityOrigin, subframe().securityOrigin);
    frames.callReport(mainFrame(), true);
    EXPECT_TRUE(frames.guessWindowRequest("https://x.test/script").source.value().isMainFrame);
    frames.callReport(mainFrame(), false);
    frames.callReport(subframe(), false);
    EXPECT_FALSE(frames.guessWindowRequest("https://x.test/script").certain) << "nothing names the frame";
    frames.callReport(mainFrame(), true);
    frames.mainFrameCommitted();
    EXPECT_FALSE(frames.caller().has_value()) << "a new document has no call under way";

    NavigationFrames plain;
    const auto alone = plain.guessWindowRequest("https://x.test/");
    EXPECT_TRUE(alone.certain) << "a page without subframes can only ask from its main frame";
    EXPECT_FALSE(alone.source.has_value());
}

// A frame can say what it likes about its own calls, never about the main
// frame's: its call report decides a window request only when the main frame
// has no word of its own for it.
TEST(NavigationFrames, AFramesCallReportCountsOnlyWhereTheMainFrameSaysNothing) {
    const std::string own = "https://site.test/signin";
    struct Case {
        const char* name;
        std::function<void(NavigationFrames&)> setUp;
        bool expectMain;
        bool dialogMain;  // a dialog asked for now is the main frame's
    };
    const Case cases[] = {
        {"a frame's call report alone", [](NavigationFrames& f) { f.callReport(subframe(), true); }, false, false},
        {"a frame's call report and the main frame's own call",
         [](NavigationFrames& f) {
             f.callReport(subframe(), true);
             f.callReport(mainFrame(), true);
         },
         true, true},
        {"a frame's call report and the main frame's link to a new window",
         [&](NavigationFrames& f) {
             f.callReport(subframe(), true);
             f.navigationHint(own, false, false, mainFrame(), /*opensWindow=*/true);
         },
         true, false},
        {"a frame's call report and the main frame's form to a new window",
         [&](NavigationFrames& f) {
             f.callReport(subframe(), true);
             f.navigationHint(own + "?a=1", false, true, mainFrame(), /*opensWindow=*/true);
         },
         true, false},
        {"the main frame's call ended, the frame's not",
         [](NavigationFrames& f) {
             f.callReport(subframe(), true);
             f.callReport(mainFrame(), true);
             f.callReport(mainFrame(), false);
         },
         false, false},
        {"a frame's report of its call's end leaves the main frame's",
         [](NavigationFrames& f) {
             f.callReport(mainFrame(), true);
             f.callReport(subframe(), false);
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationFrames frames;
        frames.subframeSeen();
        c.setUp(frames);
        const auto guess = frames.guessWindowRequest(own);
        EXPECT_TRUE(guess.certain);
        ASSERT_TRUE(guess.source.has_value());
        EXPECT_EQ(guess.source->isMainFrame, c.expectMain);
        EXPECT_EQ(frames.caller().value().isMainFrame, c.dialogMain) << "the frame of a dialog";
    }
}

// Where the main frame and a frame of another origin hint at the same
// navigation, the main frame's wins whatever their age; a hint whose
// navigation never came does not stay for another to take; a hint's time
// counts from the end of its event's handlers.
TEST(NavigationFrames, TheMainFramesHintWinsAndStaleHintsGo) {
    auto now = std::chrono::steady_clock::time_point{};
    const auto clock = [&] { return now; };
    const std::string sms = "sms:+15550100";

    NavigationFrames planted(clock);
    planted.subframeSeen();
    for (int i = 0; i < 3; ++i) {
        planted.navigationHint(sms, true, false, subframe());
        planted.settleHint(sms, subframe());
        now += std::chrono::milliseconds(200);
    }
    planted.navigationHint(sms, true, false, mainFrame());
    planted.navigationHint(sms, true, false, subframe());
    const auto own = planted.guess(sms, false);
    ASSERT_TRUE(own.source.has_value());
    EXPECT_TRUE(own.source->isMainFrame) << "the main frame's hint, though the frame's are older";
    EXPECT_EQ(planted.pendingHints(), 0u) << "the frame's hints for it announced nothing that came";
    EXPECT_FALSE(planted.guess(sms, false).certain) << "the site's next navigation finds none to take";

    // A slow handler: the hint's time starts once its handlers are over.
    NavigationFrames slow(clock);
    slow.subframeSeen();
    slow.navigationHint("mailto:shop@example.test", true, false, mainFrame());
    now += std::chrono::milliseconds(2500);
    slow.settleHint("mailto:shop@example.test", mainFrame());
    now += std::chrono::milliseconds(100);
    EXPECT_TRUE(slow.guess("mailto:shop@example.test", false).certain);
    slow.navigationHint("mailto:shop@example.test", true, false, mainFrame());
    now += std::chrono::milliseconds(2500);
    EXPECT_TRUE(slow.guess("mailto:shop@example.test", false).certain) << "its handlers still running";
    slow.navigationHint("mailto:shop@example.test", true, false, mainFrame());
    slow.settleHint("mailto:shop@example.test", mainFrame());
    now += NavigationFrames::kHintLifetime + std::chrono::milliseconds(1);
    EXPECT_FALSE(slow.guess("mailto:shop@example.test", false).certain) << "past its time once settled";
    slow.navigationHint("mailto:shop@example.test", true, false, mainFrame());
    now += NavigationFrames::kUnsettledHintLifetime + std::chrono::milliseconds(1);
    EXPECT_FALSE(slow.guess("mailto:shop@example.test", false).certain) << "a hint that never settles goes too";
}

TEST(BridgeReports, ReadsWellFormedReportsAndRefusesTheRest) {
    auto parse = [](const char* text) { return parseBridgeReport(nlohmann::json::parse(text)); };
    const auto message = parse(R"({"kind":"message","frame":{"main":false,"origin":"http://127.0.0.1:8080",
        "url":"http://127.0.0.1:8080/f.html"},"opener":true,"top":"http://127.0.0.1:8080",
        "data":"[\"twk\",{\"action\":\"deviceInfo\",\"n\":[1,null]}]"})");
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->frame.isMainFrame);
    EXPECT_EQ(message->frame.securityOrigin, (SecurityOrigin{"http", "127.0.0.1", 8080}));
    EXPECT_EQ(message->frame.url, "http://127.0.0.1:8080/f.html");
    EXPECT_TRUE(message->topHasOpener);
    EXPECT_EQ(message->topAddress, "http://127.0.0.1:8080");
    const auto& body = std::get<PageMessage>(message->what);
    EXPECT_EQ(body.name, "twk");
    EXPECT_EQ(body.body, nlohmann::json::parse(R"({"action":"deviceInfo","n":[1,null]})"));

    // Sent by a frame that may not send a body, or with the text taken out
    // to be read apart: the name and the text's length, no body.
    const auto named = parse(R"({"kind":"message","frame":{"main":false,"origin":"null"},"name":"twk","length":12})");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(std::get<PageMessage>(named->what).name, "twk");
    EXPECT_EQ(std::get<PageMessage>(named->what).length, 12u);
    EXPECT_TRUE(std::get<PageMessage>(named->what).body.is_null());

    const auto opaque = parse(R"({"kind":"subframe","frame":{"main":false,"origin":"null","url":"data:text/html,x"}})");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(opaque->frame.securityOrigin, SecurityOrigin{}) << "a sandboxed or data: frame has no origin";
    EXPECT_TRUE(std::holds_alternative<SubframeStarted>(opaque->what));

    const auto link = parse(R"({"kind":"navigation","frame":{"main":true,"origin":"https://a.test"},
        "url":"https://a.test/x","targetMain":false,"form":true})");
    ASSERT_TRUE(link.has_value());
    const auto& hint = std::get<NavigationHint>(link->what);
    EXPECT_EQ(hint.url, "https://a.test/x");
    EXPECT_FALSE(hint.targetsMainFrame);
    EXPECT_TRUE(hint.isForm);

    for (const bool acts : {true, false}) {
        for (const bool own : {true, false}) {
            const auto key =
                parse((std::string(R"({"kind":"key","frame":{"main":false,"origin":"https://a.test"},"acts":)") +
                       (acts ? "true" : "false") + R"(,"own":)" + (own ? "true" : "false") + "}")
                          .c_str());
            ASSERT_TRUE(key.has_value());
            EXPECT_EQ(std::get<KeyLanded>(key->what).acts, acts);
            EXPECT_EQ(std::get<KeyLanded>(key->what).own, own);
        }
    }

    const char* refused[] = {
        R"([1, 2])",
        R"({"kind":"message","frame":{"main":true,"origin":"https://a.test"},"data":"not json"})",
        R"({"kind":"message","frame":{"main":true,"origin":"https://a.test"},"data":"{\"a\":1}"})",
        R"({"kind":"message","frame":{"main":true,"origin":"https://a.test"},"data":"[1,{}]"})",
        R"({"kind":"message","frame":{"main":"true","origin":"https://a.test"},"data":"[\"n\",{}]"})",
        R"({"kind":"message","data":"[\"n\",{}]"})",
        R"({"kind":"message","frame":{"main":true,"origin":"https://a.test"},"name":"m","data":"[\"n\",{}]"})",
        R"({"kind":"message","frame":{"main":true,"origin":"https://a.test"},"name":"n","data":["n",{}]})",
        R"({"kind":"message","frame":{"main":true,"origin":"https://a.test"},"name":7})",
        R"({"kind":"navigation","frame":{"main":true,"origin":"https://a.test"},"url":"https://a.test/"})",
        R"({"kind":"unknown","frame":{"main":true,"origin":"https://a.test"}})",
        R"({"kind":"call","frame":{"main":true,"origin":"https://a.test"}})",
        R"({"kind":"key","frame":{"main":true,"origin":"https://a.test"}})",
        R"({"kind":"key","frame":{"main":true,"origin":"https://a.test"},"acts":"true","own":true})",
        R"({"kind":"key","frame":{"main":true,"origin":"https://a.test"},"acts":true})",
        R"({"kind":"key","frame":{"main":true,"origin":"https://a.test"},"acts":true,"own":1})",
        R"({"kind":"withdraw","frame":{"main":true,"origin":"https://a.test"}})",
        R"({"kind":"settled","frame":{"main":true,"origin":"https://a.test"},"url":7})",
        R"({"kind":"call","frame":{"main":true,"origin":"https://a.test"},"active":"true"})",
    };
    for (const char* text : refused) EXPECT_FALSE(parse(text).has_value()) << text;

    const auto settled = parse(R"({"kind":"settled","frame":{"main":true,"origin":"https://a.test"},"url":"sms:1"})");
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(std::get<HintSettled>(settled->what).url, "sms:1");

    const auto window = parse(R"({"kind":"navigation","frame":{"main":false,"origin":"https://a.test"},
        "url":"https://a.test/x","targetMain":false,"window":true,"form":false})");
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(std::get<NavigationHint>(window->what).opensWindow);
    EXPECT_FALSE(std::get<NavigationHint>(link->what).opensWindow);

    for (const bool active : {true, false}) {
        const auto call =
            parse(active ? R"({"kind":"call","frame":{"main":false,"origin":"https://b.test"},"active":true})"
                         : R"({"kind":"call","frame":{"main":false,"origin":"https://b.test"},"active":false})");
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(std::get<CallHint>(call->what).active, active);
        EXPECT_EQ(call->frame.securityOrigin, originOfUrl("https://b.test/"));
    }
}

// Any script can hand the bridge a text. One nested past the bound is refused
// before it is parsed, with one line naming the frame's origin; the body at the
// bound arrives whole.
TEST(BridgeReports, MessagesNestedPastTheBoundAreRefusedUnparsed) {
    const auto report = [](std::size_t bodyDepth) {
        const std::string data =
            "[\"tarnwickInterface\"," + std::string(bodyDepth, '[') + std::string(bodyDepth, ']') + "]";
        return nlohmann::json{
            {"kind", "message"}, {"frame", {{"main", false}, {"origin", "http://localhost:8080"}}}, {"data", data}};
    };
    std::string refusal;
    const auto atBound = parseBridgeReport(report(kMaxJsonDepth), &refusal);
    ASSERT_TRUE(atBound.has_value());
    EXPECT_TRUE(refusal.empty());
    EXPECT_TRUE(jsonDepthWithin(std::get<PageMessage>(atBound->what).body, kMaxJsonDepth));

    for (std::size_t depth : {kMaxJsonDepth + 1, std::size_t{200000}}) {
        refusal.clear();
        EXPECT_FALSE(parseBridgeReport(report(depth), &refusal).has_value()) << depth;
        EXPECT_EQ(refusal, "page message: dropped a message nested deeper than 256 levels from http://localhost:8080");
        EXPECT_FALSE(parseBridgeReport(report(depth)).has_value()) << "the line is optional";
    }
}

// A message of more values than the bound is refused before it is parsed,
// however short its text, with one line naming the frame's origin; a body of
// as many values as the bound arrives whole.
TEST(BridgeReports, MessagesOfMoreValuesThanTheBoundAreRefusedUnparsed) {
    const auto report = [](const std::string& item, std::size_t count) {
        std::string data = "[\"tarnwickInterface\",[";
        for (std::size_t i = 0; i < count; ++i) data += (i > 0 ? "," : "") + item;
        data += "]]";
        return nlohmann::json{
            {"kind", "message"}, {"frame", {{"main", false}, {"origin", "http://localhost:8080"}}}, {"data", data}};
    };
    std::string refusal;
    // The list and its items.
    const auto atBound = parseBridgeReport(report("0", kMaxPageMessageValues - 1), &refusal);
    ASSERT_TRUE(atBound.has_value());
    EXPECT_TRUE(refusal.empty()) << refusal;
    EXPECT_EQ(std::get<PageMessage>(atBound->what).body.size(), kMaxPageMessageValues - 1);

    for (const std::string item : {"0", "{}", "[]", "\"\""}) {
        refusal.clear();
        EXPECT_FALSE(parseBridgeReport(report(item, kMaxPageMessageValues), &refusal).has_value()) << item;
        EXPECT_EQ(refusal, "page message: dropped a message of more than 1000000 values from http://localhost:8080")
            << item;
    }
}

// A message longer than the bound is refused before its text is parsed, with
// one line naming its size and the frame's origin: sent whole, or cut by the
// bridge world to its length alone.
TEST(BridgeReports, MessagesLongerThanTheBoundAreRefusedUnparsed) {
    const nlohmann::json frame = {{"main", true}, {"origin", "https://site.test"}};
    const std::string over = "[\"tarnwickInterface\",{\"action\":\"downloadBlob\",\"data\":\"" +
                             std::string(kMaxPageMessageBytes, 'A') + "\"}]";
    struct Case {
        nlohmann::json report;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{{"kind", "message"}, {"frame", frame}, {"data", over}},
         "page message: dropped a message of " + std::to_string(over.size()) +
             " bytes (more than 67108864) from "
             "https://site.test"},
        {{{"kind", "tooLarge"}, {"frame", frame}, {"length", 209715200}},
         "page message: dropped a message of 209715200 bytes (more than 67108864) from https://site.test"},
    };
    for (const auto& c : cases) {
        std::string refusal;
        EXPECT_FALSE(parseBridgeReport(c.report, &refusal).has_value());
        EXPECT_EQ(refusal, c.line);
    }
    // The bridge world sends only the length of such a message, by the same bound.
    EXPECT_NE(bridgeWorldScript().find("data.length > 67108864"), std::string::npos);
    EXPECT_GE(maxBridgeReportBytes(), 2 * kMaxPageMessageBytes);
}

TEST(BridgeScripts, PageApiNamesAreScriptLiterals) {
    const auto script = pageApiScript({"tarnwickInterface", "it's \"quoted\"", "line\xE2\x80\xA8sep"});
    EXPECT_NE(script.find(R"(["tarnwickInterface","it's \"quoted\"","line\u2028sep"])"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_NE(bridgeWorldScript().find(kPageMessageEvent), std::string::npos);
    EXPECT_NE(script.find(kPageMessageEvent), std::string::npos) << "both worlds use the same event";
}

// Each value the adapter writes into its page scripts is written in: a name
// between dollar signs left in one would be a script's undefined variable or
// a wrong event's name.
TEST(BridgeScripts, EveryValueIsWrittenIn) {
    const std::regex left(R"(\$[A-Z_]+\$)");
    for (const auto& script : {bridgeWorldScript(), callerHintScript(), focusGuardScript(), pageApiScript({"a"})}) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(script, found, left)) << found.str();
    }
    EXPECT_NE(focusGuardScript().find(kFrameFocusEvent), std::string::npos);
    EXPECT_NE(callerHintScript().find(kCallEvent), std::string::npos);
}

}  // namespace
