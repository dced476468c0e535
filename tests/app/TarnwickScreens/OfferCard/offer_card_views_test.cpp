/*
 * Builds offer cards from JSON on a headless UI host and checks the nodes that come out and the
 * handler calls that come back. The JSON is decoded by card(), wrapped by show() in a Host view
 * that binds the card to a shared Screen, and then driven by taps, by the media nodes' callbacks
 * or by fake players' reports. Changes made this way are brought into the node tree by settle(),
 * after which nodes have to be looked up afresh. The handlers write to Screen::calls in order,
 * which shows both what was called and how often.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommonUIComponents/CustomVideoPlayer.h"
#include "TarnwickScreens/OfferCard/Components/ActionAndDismissButtonView.h"
#include "TarnwickScreens/OfferCard/Components/FullScreenOfferCardView.h"
#include "TarnwickScreens/OfferCard/Components/SmallAndMediumOfferCardView.h"
#include "TarnwickScreens/OfferCard/OfferCardConfig.h"
#include "TarnwickScreens/OfferCard/OfferCardView.h"
#include "Utils/Colors.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/Accessibility.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using namespace twk::app;
using platform::headless::FakeMediaPlayer;

namespace {

// The main screen's side of a card: its size, whether the card is up, and
// what the card's handlers did, in order.
struct Screen : ui::ObservableObject {
    ui::Published<double> width{*this, 390};
    ui::Published<double> height{*this, 844};
    ui::Published<bool> shown{*this, true};
    std::vector<std::string> calls;
};

// body observes the Screen, so setting shown to false makes it return Empty and takes the card out
// of the tree while the Host itself lives on. Width and height are handed down as bindings, which
// lets a test resize a card that is already up; the config is a fixed value.
struct Host : ui::View {
    struct Args {
        std::shared_ptr<Screen> screen{};
        OfferCardConfig config{};
    };
    explicit Host(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        auto& s = cx.observe(*args.screen);
        if (!s.shown.get()) return ui::Empty();
        // The handlers hold a bare pointer, which stays good only while something owns the Screen:
        // args does so for as long as this view exists, and the fixture's own shared_ptr for the
        // whole test.
        Screen* screen = args.screen.get();
        return OfferCardView(
            {.screenWidth = ui::bind(args.screen, &Screen::width),
             .screenHeight = ui::bind(args.screen, &Screen::height),
             .config = args.config,
             .onDismiss = [screen] { screen->calls.push_back("dismiss"); },
             .loadActionUrl = [screen](const std::string& url) { screen->calls.push_back("load " + url); },
             .onFailedToLoad = [screen] { screen->calls.push_back("failed"); }});
    }
    Args args;
};

// A decoding failure throws with the JSON in its message, so a slip in a test's text ends that
// test instead of passing as an empty card.
OfferCardConfig card(const std::string& json) {
    auto config = getOfferCardConfig(json);
    if (!config) throw std::invalid_argument("test card does not decode: " + json);
    return *config;
}

class OfferCardViews : public ::testing::Test {
protected:
    platform::headless::HeadlessPlatform p;
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();

    // Each call builds a new host, but all of them share the fixture's platform and Screen. Sizes,
    // recorded calls and the list of players therefore carry over from one case to the next, and a
    // loop that depends on them has to clear or set them itself.
    std::unique_ptr<ui::HeadlessHost> show(const std::string& json) {
        return std::make_unique<ui::HeadlessHost>(p, Host({.screen = screen, .config = card(json)}));
    }
    // -1 stands for a missing frame or side, which keeps it apart from the placeholder, whose
    // frame is present and measures 0 by 0.
    static ui::Size frameOf(const ui::Node& node) {
        const auto* f = node.modifier<ui::Frame>();
        return f ? ui::Size{f->width.value_or(-1), f->height.value_or(-1)} : ui::Size{-1, -1};
    }
};

// ---- Buttons -----------------------------------------------------------------

TEST_F(OfferCardViews, ButtonsTakeTheRecordsColoursSwappedAndShowTheActionOnlyWithText) {
    struct Case {
        const char* action;  // the description's "action"
        std::string circle;  // the dismiss circle and the label's colour
        std::string cross;   // the cross and the action button's colour
        bool actionShown;
    };
    // Colours cross over: textColor fills the circle and colours the label, bgColor paints the
    // cross and the button behind the label. A missing colour falls back to #FFFFFF or #111111,
    // but an empty textColor is expected to give #000000, so empty and missing are not the same.
    // For the text they are: both hide the button, while a single space counts as text.
    const std::vector<Case> cases = {
        {"null", "#FFFFFF", "#111111", false},
        {R"({"url": "https://x"})", "#FFFFFF", "#111111", false},
        {R"({"button": {}})", "#FFFFFF", "#111111", false},
        {R"({"button": {"text": "", "textColor": "#00FF00"}})", "#00FF00", "#111111", false},
        {R"({"button": {"text": " ", "bgColor": "#0000FF"}})", "#FFFFFF", "#0000FF", true},
        {R"({"button": {"text": "Buy", "textColor": "#123456", "bgColor": "#654321"}})", "#123456", "#654321", true},
        {R"({"button": {"text": "Buy", "textColor": ""}})", "#000000", "#111111", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto config = card(std::string(R"({"action": )") + c.action + "}");
        ui::HeadlessHost host(
            p, ActionAndDismissButtonView({.actionBtnData = config.action ? config.action->button : std::nullopt}));
        const auto& dismiss = host.find(ui::byId(kOfferCardDismissId));
        const auto& circle = host.find(ui::byKind(ui::NodeKind::shape));
        EXPECT_EQ(circle.args<ui::ShapeArgs>().fill, colorFromHexString(c.circle));
        EXPECT_EQ(frameOf(circle), (ui::Size{27, 27}));
        const auto& cross = host.find(ui::byKind(ui::NodeKind::image));
        EXPECT_EQ(cross.args<ui::ImageArgs>().name, "xmark");
        EXPECT_EQ(frameOf(cross), (ui::Size{13, 13}));
        EXPECT_EQ(cross.modifier<ui::ForegroundColor>()->color, colorFromHexString(c.cross));
        const auto* padding = dismiss.modifier<ui::Padding>();
        ASSERT_TRUE(padding);
        EXPECT_EQ(padding->edges, (ui::EdgeSet{ui::Edge::top, ui::Edge::trailing}));
        EXPECT_EQ(padding->length, 3);
        // A screen reader hears what the cross does, not the icon's name.
        EXPECT_EQ(ui::accessibleName(dismiss), "Close");
        ASSERT_EQ(host.exists(ui::byId(kOfferCardActionId)), c.actionShown) << host.dump();
        if (!c.actionShown) continue;
        const auto& label = host.find(ui::byKind(ui::NodeKind::text));
        EXPECT_EQ(label.modifier<ui::Font>()->size, 17);
        EXPECT_EQ(label.modifier<ui::ForegroundColor>()->color, colorFromHexString(c.circle));
        EXPECT_EQ(label.args<ui::TextArgs>().lineLimit, 1);
        const auto paddings = label.all<ui::Padding>();
        ASSERT_EQ(paddings.size(), 2u);
        EXPECT_EQ(*paddings[0], (ui::Padding{ui::horizontalEdges, 10}));
        EXPECT_EQ(*paddings[1], (ui::Padding{ui::verticalEdges, 5}));
        const auto& pill = label.modifier<ui::Background>()->content;
        EXPECT_EQ(pill->args<ui::ShapeArgs>().shape.cornerRadius, 6);
        EXPECT_EQ(pill->args<ui::ShapeArgs>().fill, colorFromHexString(c.cross));
        EXPECT_EQ(label.modifier<ui::ClipShape>()->shape.cornerRadius, 6);
        const auto& action = host.find(ui::byId(kOfferCardActionId));
        EXPECT_EQ(*action.modifier<ui::Padding>(), (ui::Padding{{ui::Edge::bottom}, 7}));
    }
}

TEST_F(OfferCardViews, EachButtonCallsItsOwnHandlerOnly) {
    std::vector<std::string> calls;
    const auto config = card(R"({"action": {"button": {"text": "Buy", "url": "https://button.example"}}})");
    // The button data has a URL of its own, yet the tap is expected to yield just "action": the
    // view reports the tap and leaves the choice of URL to whoever handles it.
    ui::HeadlessHost host(p, ActionAndDismissButtonView({.actionBtnData = config.action->button,
                                                         .onDismissButtonClick = [&] { calls.push_back("dismiss"); },
                                                         .onActionButtonClick = [&] { calls.push_back("action"); }}));
    host.tap(ui::byId(kOfferCardActionId));
    EXPECT_EQ(calls, std::vector<std::string>{"action"});
    host.tap(ui::byId(kOfferCardDismissId));
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "dismiss"}));
}

// ---- Host view -----------------------------------------------------------------

TEST_F(OfferCardViews, TheSizeChoosesTheCardViewAndHowFarTheBackdropReaches) {
    struct Case {
        const char* json;
        bool fullScreen;
    };
    const std::vector<Case> cases = {
        {R"({"card": {"size": "FULL_SCREEN"}})", true},
        {R"({"card": {"size": "FULL_WIDTH"}})", false},
        {R"({"card": {"size": "SMALL"}})", false},
        {R"({"card": {}})", false},
        {"{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // None of these cards has content, so each show() reports a failure at once. Without
        // clearing, the second row would find two entries.
        screen->calls.clear();
        auto host = show(c.json);
        const auto& backdrop = host->find(ui::byId(kOfferCardBackdropId));
        EXPECT_EQ(backdrop.args<ui::ColorArgs>().color, (platform::Color{0, 0, 0, 0.5}));
        EXPECT_EQ(backdrop.modifier<ui::IgnoresSafeArea>()->edges,
                  c.fullScreen ? ui::allEdges : ui::EdgeSet{ui::Edge::bottom});
        EXPECT_FALSE(backdrop.modifier<ui::OnTap>()) << "a tap on the backdrop closes nothing";
        EXPECT_EQ(host->exists(ui::byView<FullScreenOfferCardView>()), c.fullScreen);
        EXPECT_EQ(host->exists(ui::byView<SmallAndMediumOfferCardView>()), !c.fullScreen);
        EXPECT_EQ(screen->calls, std::vector<std::string>{"failed"}) << "no content URL: reported once";
    }
}

TEST_F(OfferCardViews, AnActionTapClosesTheCardThenOpensTheActionsOwnUrl) {
    struct Case {
        const char* action;
        std::vector<std::string> calls;
    };
    // The action's url is the one loaded, even when the button has its own. An empty url still
    // reaches the handler, giving "load " with nothing after it, while a missing one leads to a
    // dismissal and no load.
    const std::vector<Case> cases = {
        {R"({"url": "https://shop.example/a", "button": {"text": "Go", "url": "https://other"}})",
         {"dismiss", "load https://shop.example/a"}},
        {R"({"url": "", "button": {"text": "Go"}})", {"dismiss", "load "}},
        {R"({"button": {"text": "Go", "url": "https://button.example"}})", {"dismiss"}},
    };
    for (const auto& c : cases) {
        for (const char* size : {"SMALL", "FULL_SCREEN"}) {
            SCOPED_TRACE(std::string(c.action) + " " + size);
            auto host = show(std::string(R"({"card": {"size": ")") + size +
                             R"(", "content": {"type": "IMAGE", "url": "https://img.example/a.png"}}, "action": )" +
                             c.action + "}");
            screen->calls.clear();
            host->find(ui::byId(kOfferCardMediaId)).args<ui::ImageArgs>().onLoaded({100, 50});
            host->settle();
            host->tap(ui::byId(kOfferCardActionId));
            EXPECT_EQ(screen->calls, c.calls);
        }
    }
}

// ---- Small and full-width card --------------------------------------------------

TEST_F(OfferCardViews, MediaThatCannotBeHadIsReportedOnceOnAppearAndNothingIsDrawn) {
    // The rows run from no content at all, through content without a URL, to URLs that are present
    // but refused: a space in the host, no scheme, or a scheme of file, data or ftp. Both media
    // types and both card views are covered.
    const std::vector<std::string> cards = {
        R"({})",
        R"({"card": {"size": "SMALL"}})",
        R"({"card": {"content": {"type": "IMAGE"}}})",
        R"({"card": {"content": {"type": "IMAGE", "url": "https://bad host/a.png"}}})",
        R"({"card": {"content": {"type": "IMAGE", "url": "file:///etc/passwd"}}})",
        R"({"card": {"content": {"type": "VIDEO", "url": "data:video/webm;base64,AAAA"}}})",
        R"({"card": {"content": {"type": "VIDEO", "url": "/relative/clip.webm"}}})",
        R"({"card": {"size": "FULL_SCREEN", "content": {"type": "VIDEO", "url": "ftp://x.example/a"}}})",
    };
    for (const auto& json : cards) {
        SCOPED_TRACE(json);
        screen->calls.clear();
        auto host = show(json);
        EXPECT_EQ(screen->calls, std::vector<std::string>{"failed"});
        EXPECT_FALSE(host->exists(ui::byId(kOfferCardMediaId))) << host->dump();
        // Written as an implication: if the full-screen view is up, the dismiss button must be
        // too. For the small and medium view the condition holds either way, so nothing is claimed
        // about its buttons.
        EXPECT_TRUE(host->exists(ui::byId(kOfferCardDismissId)) || !host->exists(ui::byView<FullScreenOfferCardView>()))
            << "a full-screen card keeps its buttons";
    }
    // Checked after the loop because the platform is shared by every case, so a player made for
    // any of the cards would still be listed.
    EXPECT_TRUE(p.media->players().empty()) << "no player is made for a URL that is refused";
}

TEST_F(OfferCardViews, AnImageCardIsAPlaceholderUntilTheImageArrivesThenTakesTheRulesSize) {
    auto host =
        show(R"({"card": {"size": "SMALL", "content": {"type": "IMAGE", "url": "https://img.example/a.png"}}})");
    const auto* media = &host->find(ui::byId(kOfferCardMediaId));
    EXPECT_EQ(media->args<ui::ImageArgs>().name, "https://img.example/a.png");
    EXPECT_EQ(frameOf(*media), (ui::Size{0, 0}));
    EXPECT_EQ(media->modifier<ui::CornerRadius>()->radius, 20);
    ASSERT_TRUE(media->modifier<ui::Background>());
    EXPECT_EQ(media->modifier<ui::Background>()->content->args<ui::ColorArgs>().color, colorFromHexString("#111111"));
    EXPECT_TRUE(host->exists(ui::byId(kOfferCardDismissId))) << "the buttons lie over the media";

    media->args<ui::ImageArgs>().onLoaded({800, 400});
    host->settle();
    media = &host->find(ui::byId(kOfferCardMediaId));
    EXPECT_NEAR(frameOf(*media).width, 337.6, 1e-9);
    EXPECT_NEAR(frameOf(*media).height, 168.8, 1e-9);

    // A rotation (the height changes) refits from the image's own size.
    screen->width = 844;
    screen->height = 390;
    host->settle();
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{390, 195}));
    // A change of the width alone keeps the frame; the padding follows at once.
    screen->width = 300;
    host->settle();
    // Had the width triggered a refit, a 300x390 screen would have given 156x78: half the width
    // makes 150x75, and 75 is raised to a fifth of the height. The image therefore stays at the
    // size worked out for the last height.
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{390, 195}));
    EXPECT_TRUE(screen->calls.empty());

    host->find(ui::byId(kOfferCardMediaId)).args<ui::ImageArgs>().onFailed();
    host->settle();
    EXPECT_EQ(screen->calls, std::vector<std::string>{"failed"});
}

TEST_F(OfferCardViews, ASmallCardSitsOnItsSideAndOtherCardsInTheMiddle) {
    struct Case {
        const char* card;
        int spacerBefore;  // -1: none; else whether the row starts (0) or ends (1) with a spacer
    };
    // Position counts only together with SMALL. RIGHT puts the spacer first, so it pushes the card
    // to the right, LEFT puts it last, and the remaining rows have no spacer at either end.
    const std::vector<Case> cases = {
        {R"("size": "SMALL", "position": "RIGHT")", 0},
        {R"("size": "SMALL", "position": "LEFT")", 1},
        {R"("size": "SMALL")", -1},
        {R"("size": "FULL_WIDTH", "position": "LEFT")", -1},
        {R"("position": "RIGHT")", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        auto host = show(std::string(R"({"card": {)") + c.card +
                         R"(, "content": {"type": "IMAGE", "url": "https://img.example/a.png"}}})");
        const auto& row = host->find(ui::byKind(ui::NodeKind::hstack));
        ASSERT_EQ(row.children().size(), 4u);
        EXPECT_EQ(row.children()[0].kind() == ui::NodeKind::spacer, c.spacerBefore == 0) << host->dump();
        EXPECT_EQ(row.children()[3].kind() == ui::NodeKind::spacer, c.spacerBefore == 1) << host->dump();
    }
}

TEST_F(OfferCardViews, TheRowsSidePaddingIsTenOnlyWhenTheScreenIsWiderThanHigh) {
    // Width comes first here, the opposite of getOfferCardSize, which takes the height first. The
    // comparison is strict, so a square 600x600 screen gets the narrow padding of 3.
    EXPECT_EQ(smallCardHorizontalPadding(844, 390), 10);
    EXPECT_EQ(smallCardHorizontalPadding(390, 844), 3);
    EXPECT_EQ(smallCardHorizontalPadding(600, 600), 3);
    auto host = show(R"({"card": {"content": {"type": "IMAGE", "url": "https://img.example/a.png"}}})");
    EXPECT_EQ(*host->find(ui::byKind(ui::NodeKind::hstack)).modifier<ui::Padding>(),
              (ui::Padding{ui::horizontalEdges, 3}));
    screen->width = 1000;  // the width alone: the padding still follows
    host->settle();
    EXPECT_EQ(*host->find(ui::byKind(ui::NodeKind::hstack)).modifier<ui::Padding>(),
              (ui::Padding{ui::horizontalEdges, 10}));
}

// ---- Video ----------------------------------------------------------------------

TEST_F(OfferCardViews, AVideoCardPlaysWithSoundAndTakesItsSizeFromItsOwnPlayerOnly) {
    auto host = show(R"({"card": {"size": "FULL_WIDTH", "bgColor": "#334455",
                                  "content": {"type": "VIDEO", "url": "https://cdn.example/a.webm"}}})");
    ASSERT_EQ(p.media->players().size(), 1u);
    auto player = p.media->players()[0];
    EXPECT_EQ(player->url(), "https://cdn.example/a.webm");
    EXPECT_EQ(player->plays(), 1);
    EXPECT_FALSE(player->muted());
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{0, 0})) << "the placeholder until known";
    const auto& video = host->find(ui::byKind(ui::NodeKind::platformView));
    EXPECT_EQ(video.args<ui::PlatformViewArgs>().type, platform::kVideoPlayerViewType);
    EXPECT_EQ(video.modifier<ui::Background>()->content->args<ui::ColorArgs>().color, colorFromHexString("#334455"));

    // Built directly, not through p.media, so it is not the player of any card. It sends the same
    // kinds of report as the card's own: a listener that ignored the sender would take 100x100 as
    // the size or record a failure.
    FakeMediaPlayer stranger("https://cdn.example/other.webm");
    stranger.reportNaturalSize(100, 100);
    stranger.fail();
    host->settle();
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{0, 0}));
    EXPECT_TRUE(screen->calls.empty()) << "another player's news is not this card's";

    player->reportNaturalSize(800, 400);
    host->settle();
    // The rule's 390 × 195, shrunk into the row (390 less 3 points a side).
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{384, 192}));
    EXPECT_EQ(p.media->players().size(), 1u) << "rebuilds keep the first player";

    player->fail();
    host->settle();
    EXPECT_EQ(screen->calls, std::vector<std::string>{"failed"});
}

TEST_F(OfferCardViews, AVideoCardIsShrunkIntoTheRowKeepingItsAspectRatio) {
    struct Case {
        const char* size;
        ui::Size screen;
        ui::Size video;
        ui::Size frame;
    };
    // The figures go through two steps, the size rule and then the shrinking into the row. For
    // 400x800 on a portrait screen the rule gives 195x390, and 195 is under the 384 the row
    // offers, so nothing changes. In the first row 877.5 is over 824, so the width becomes 824 and
    // the height 824 / 4.5, about 183.1.
    const Case cases[] = {
        // The rule makes it 877.5 × 195 on a landscape screen; the row offers 844 less 10 a side.
        {"FULL_WIDTH", {844, 390}, {900, 200}, {824, 824 / 4.5}},
        {"FULL_WIDTH", {390, 844}, {800, 400}, {384, 192}},
        {"SMALL", {844, 390}, {800, 400}, {390, 195}},  // fits: kept as the rule has it
        {"SMALL", {390, 844}, {400, 800}, {195, 390}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " on " + std::to_string(c.screen.width));
        screen->width = c.screen.width;
        screen->height = c.screen.height;
        auto host = show(std::string(R"({"card": {"size": ")") + c.size +
                         R"(", "content": {"type": "VIDEO", "url": "https://cdn.example/a.webm"}}})");
        ASSERT_FALSE(p.media->players().empty());
        // The shared platform's list still holds the players of earlier rows, so the newest one,
        // at the back, belongs to the card just shown.
        p.media->players().back()->reportNaturalSize(c.video.width, c.video.height);
        host->settle();
        const auto frame = frameOf(host->find(ui::byId(kOfferCardMediaId)));
        EXPECT_NEAR(frame.width, c.frame.width, 1e-9);
        EXPECT_NEAR(frame.height, c.frame.height, 1e-9);
    }
    EXPECT_EQ(fitIntoOfferedSpace({0, 0}, {824, 374}), (ui::Size{0, 0})) << "the placeholder stays";
    EXPECT_EQ(fitIntoOfferedSpace({300, 100}, {0, -5}), (ui::Size{300, 100})) << "no usable room: no limit";
    // The sides allow factors of 150 / 300 = 0.5 and 30 / 100 = 0.3; the smaller one is used for
    // both, giving 90x30, so the ratio is kept.
    EXPECT_EQ(fitIntoOfferedSpace({300, 100}, {150, 30}), (ui::Size{90, 30})) << "the tighter side wins";
}

TEST_F(OfferCardViews, TheLoopRestartsOnlyOnTheEndOfItsOwnClip) {
    auto host = show(R"({"card": {"content": {"type": "VIDEO", "url": "https://cdn.example/a.webm"}}})");
    auto player = p.media->players().at(0);
    FakeMediaPlayer other("https://cdn.example/a.webm");  // even the same clip, in another player
    other.finishClip();
    host->settle();
    EXPECT_EQ(player->seeks(), 0);
    EXPECT_EQ(player->plays(), 1);
    // The first play came when the card appeared, so after i ends there are i seeks and i + 1
    // plays. Three rounds show that the listener survives its own restart and is not used up by
    // the first end.
    for (int i = 1; i <= 3; ++i) {
        player->finishClip();
        host->settle();
        EXPECT_EQ(player->seeks(), i);
        EXPECT_EQ(player->plays(), i + 1);
        EXPECT_TRUE(player->playing());
    }
}

TEST_F(OfferCardViews, ReleasingACardStopsItsPlayerAndItsListeners) {
    // The counts are taken before the card is shown and serve as a baseline, so listeners that
    // have nothing to do with the card do not disturb the result.
    const auto endListeners = p.notifications->observerCount(platform::kMediaPlayerDidPlayToEnd);
    const auto sizeListeners = p.notifications->observerCount(platform::kMediaPlayerNaturalSize);
    auto host =
        show(R"({"card": {"size": "FULL_SCREEN", "content": {"type": "VIDEO", "url": "https://cdn.example/a.webm"}}})");
    auto player = p.media->players().at(0);
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{390, 844}))
        << "a full-screen video fills the screen";
    // This check gives the later ones their meaning: had the card added no listener, an unchanged
    // count after its release would prove nothing.
    EXPECT_GT(p.notifications->observerCount(platform::kMediaPlayerDidPlayToEnd), endListeners);

    // Host::body now returns Empty, so the card leaves the tree though the host is still alive;
    // stopping the player has to come from the card's release, not from the end of the host.
    screen->shown = false;
    host->settle();
    EXPECT_TRUE(player->stopped());
    EXPECT_EQ(p.notifications->observerCount(platform::kMediaPlayerDidPlayToEnd), endListeners);
    EXPECT_EQ(p.notifications->observerCount(platform::kMediaPlayerNaturalSize), sizeListeners);
    player->finishClip();  // a stopped player tells nothing; nothing would listen anyway
    EXPECT_EQ(player->seeks(), 0);
}

TEST_F(OfferCardViews, AVideoLoopWithoutAPlayerListensToNothing) {
    const auto before = p.notifications->observerCount(platform::kMediaPlayerDidPlayToEnd);
    {
        // The inner block ends the loop's life before the last count, so the final check covers
        // start() and the destructor as well as creation with a null player.
        VideoLoop loop(nullptr, "#000000");
        EXPECT_EQ(p.notifications->observerCount(platform::kMediaPlayerDidPlayToEnd), before)
            << "a listener without a sender filter would hear every clip's end";
        loop.start();
    }
    EXPECT_EQ(p.notifications->observerCount(platform::kMediaPlayerDidPlayToEnd), before);
}

// ---- Full-screen card -------------------------------------------------------------

TEST_F(OfferCardViews, AFullScreenImageIsFittedInsideTheScreenOnTheCardColour) {
    auto host =
        show(R"({"card": {"size": "FULL_SCREEN", "content": {"type": "IMAGE", "url": "https://img.example/a.png"}}})");
    // The backdrop is a colour node too, but it has an accessibility id; asking for one without an
    // id picks the card's own fill.
    const auto& fill = host->find(ui::where("card colour", [](const ui::Node& n) {
        return n.kind() == ui::NodeKind::color && !n.accessibilityId().size();
    }));
    EXPECT_EQ(fill.args<ui::ColorArgs>().color, colorFromHexString("#000000"));
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{0, 0}));
    host->find(ui::byId(kOfferCardMediaId)).args<ui::ImageArgs>().onLoaded({1000, 500});
    host->settle();
    // Fitting 1000x500 into 390x844 is limited by the width, 390 / 1000 = 0.39, hence 195 high.
    // After the rotation the height is the limit, 390 / 500 = 0.78, hence 780 wide.
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{390, 195}));
    screen->width = 844;
    screen->height = 390;
    host->settle();
    EXPECT_EQ(frameOf(host->find(ui::byId(kOfferCardMediaId))), (ui::Size{780, 390}));
    // The buttons are given the whole screen as their maximum size, not the image's 780x390, and
    // these limits have followed the rotation as well.
    const auto& buttons = host->find(ui::byView<ActionAndDismissButtonView>());
    const auto* frame = buttons.modifier<ui::Frame>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->maxWidth, 844);
    EXPECT_EQ(frame->maxHeight, 390);
}

}  // namespace
