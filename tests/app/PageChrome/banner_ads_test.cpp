/*
 * Checks two users of the same advertising rules: the relay, which turns a page URL into hide and
 * show notifications, and the banner view, which turns a URL into a place on the screen. BannerAds
 * records the relay's posts as text, so those tests read as a list of messages over simulated
 * time. BannerSlot builds on it, renders the view in a headless host and reduces the tree to short
 * strings. The tests set the rules before they call loadAd or build a host.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdMobHandler.h"
#include "TarnwickScreens/Components/BannerAdView.h"
#include "app/PageChrome/PageChromeFixture.h"
#include "core/TarnwickCore.h"

namespace twk::app::testing {
namespace {

core::AdMobData rule(std::string regex, std::optional<std::string> type, std::optional<core::AdPosition> position = {},
                     std::optional<std::int64_t> delay = {}, std::optional<std::string> adId = {}) {
    core::AdMobData r;
    r.regex = std::move(regex);
    if (type) r.adType = core::AdType{*type};
    r.position = position;
    r.initialShowDelay = delay;
    r.adId = std::move(adId);
    return r;
}

class BannerAds : public PageChromeTest {
protected:
    // Payloads are kept as dumped JSON, so the expected strings below must also match in key order
    // and spacing.
    BannerAds() {
        p.notifications->addObserver(kLoadAdsNotification,
                                     [this](const platform::Notification& n) { posts.push_back(n.userInfo.dump()); });
    }
    void setRules(std::vector<core::AdMobData> rules) {
        core::AdMobAds ads;
        ads.data = std::move(rules);
        config().admobAds = ads;
    }
    std::vector<std::string> posts;
};

const std::string hide = R"({"action":"hide"})";

TEST_F(BannerAds, TheRelayPostsHideThenTheLastMatchingRulesShow) {
    // The list mixes overlapping and awkward rules: the site.test page matches both "site" and
    // "test", the pattern "(" is not a valid regular expression and must not disturb the others,
    // and "odd" has a position outside the named ones.
    setRules({rule("site", "banner", core::AdPosition::top, {}, "first"), rule("cart", std::nullopt),
              rule("test", "interstitial", std::nullopt, {}, std::nullopt), rule("(", "broken"),
              rule("odd", "banner", core::AdPosition::unlisted, {}, "u")});
    auto& relay = AdMobHandler::shared();

    relay.loadAd("https://other.example/", true);
    EXPECT_EQ(posts, std::vector<std::string>{hide}) << "no rule: the hide request alone";

    posts.clear();
    // "site" and "test" both match here and the later one decides. Nothing is borrowed from the
    // earlier rule: position and adId come out as "bottom" and an empty string, not as top and
    // "first".
    relay.loadAd("https://site.test/", false);
    EXPECT_EQ(posts, std::vector<std::string>{hide}) << "the show waits for the next turn";
    p.runUntilIdle();
    EXPECT_EQ(
        posts,
        (std::vector<std::string>{
            hide,
            R"({"action":"show","adId":"","isBottomBarVisible":false,"position":"bottom","type":"interstitial"})"}));

    posts.clear();
    // "site" matches too and has a type, but there is no falling back to it: the last match
    // decides even when it yields no show request.
    relay.loadAd("https://site.example/cart", true);  // the later matching rule has no type
    p.runUntilIdle();
    EXPECT_EQ(posts, std::vector<std::string>{hide});

    posts.clear();
    relay.loadAd("https://odd.example/", true);  // a position the app does not name is not "bottom"
    p.runUntilIdle();
    EXPECT_EQ(posts,
              (std::vector<std::string>{
                  hide, R"({"action":"show","adId":"u","isBottomBarVisible":true,"position":"","type":"banner"})"}));
}

TEST_F(BannerAds, ANewerUrlCancelsThePendingShowRequest) {
    setRules({rule("slow", "banner", core::AdPosition::top, 5, "a"), rule("fast", "banner", {}, 1, "b")});
    auto& relay = AdMobHandler::shared();
    // The slow show is due at 5 seconds. At 2 seconds the fast URL replaces it with one due at 3,
    // and the clock then runs to 12, so a slow request that survived would appear in the list.
    relay.loadAd("https://site.test/slow", true);
    p.queue->advance(2);
    relay.loadAd("https://site.test/fast", true);
    p.queue->advance(10);
    EXPECT_EQ(posts,
              (std::vector<std::string>{
                  hide, hide,
                  R"({"action":"show","adId":"b","isBottomBarVisible":true,"position":"bottom","type":"banner"})"}));

    // The same URL twice: the second call's show alone.
    posts.clear();
    relay.loadAd("https://site.test/fast", false);
    relay.loadAd("https://site.test/fast", true);
    p.queue->advance(2);
    // Two hides and one show: each call sends its hide, while the first call's pending show is
    // dropped. The flag tells which call survived, as the first passed false and the second true.
    EXPECT_EQ(posts.size(), 3u);
    EXPECT_NE(posts.back().find(R"("isBottomBarVisible":true)"), std::string::npos);
}

TEST_F(BannerAds, ANegativeDelayShowsOnTheNextTurnAndAHugeOneIsBounded) {
    // The delay is a signed 64-bit number of seconds, so both ends are tried: -30 acts as no
    // delay, and 2^60 is limited so that the show has arrived one second after
    // kMaxShowDelaySeconds.
    setRules({rule("now", "banner", {}, -30), rule("later", "banner", {}, std::int64_t{1} << 60)});
    auto& relay = AdMobHandler::shared();
    relay.loadAd("https://site.test/now", true);
    p.runUntilIdle();
    EXPECT_EQ(posts.size(), 2u);
    relay.loadAd("https://site.test/later", true);
    p.queue->advance(static_cast<double>(AdMobHandler::kMaxShowDelaySeconds) + 1);
    EXPECT_EQ(posts.size(), 4u);
}

struct PlainView {};

class BannerSlot : public BannerAds {
protected:
    // The binding reads and writes the fixture's flag, so a test can see a dismissal made inside
    // the view.
    ui::Node slot(std::string url) {
        return BannerAdView(
            {.url = std::move(url),
             .showBannerAd = ui::Binding<bool>([this] { return shown; }, [this](bool v) { shown = v; })});
    }
    // The slot's children: "S" a spacer, "B" the banner block, "-" nothing.
    static std::string layout(const ui::HeadlessHost& host) {
        std::string out;
        for (const auto& child : host.find(ui::byKind(ui::NodeKind::vstack)).children())
            out += child.kind() == ui::NodeKind::spacer ? "S" : child.accessibilityId() == kBannerBlockId ? "B" : "-";
        return out;
    }
    static std::vector<std::string> paddings(const ui::Node& block) {
        std::vector<std::string> out;
        for (const auto* pad : block.all<ui::Padding>())
            out.push_back((pad->edges == ui::EdgeSet{ui::Edge::top} ? "top " : "all ") +
                          std::to_string(int(*pad->length)));
        return out;
    }
    bool shown = true;
};

TEST_F(BannerSlot, PlacesTheBannerByTheMatchingRule) {
    setRules({rule("top", "b", core::AdPosition::top), rule("bottom", "b", core::AdPosition::bottom),
              rule("nowhere", "b"), rule("both", "b", core::AdPosition::top),
              rule("both", "b", core::AdPosition::bottom), rule("elsewhere", "b", core::AdPosition::unlisted)});
    struct Case {
        const char* url;
        std::optional<bool> fullScreen;
        std::string layout;
        std::vector<std::string> paddings;
    };
    // The 20 point top padding needs both a top banner and full screen set to true; a bottom
    // banner in full screen keeps 0. A single spacer pushes the banner to the opposite side, so
    // "-BS" sits at the top and "SB-" at the bottom. For "both", the later rule wins, as in the
    // relay.
    for (const auto& c : std::vector<Case>{
             {"https://s.test/none", {}, "-B-", {"top 0", "all 15"}},
             {"https://s.test/bottom", {}, "SB-", {"top 0", "all 15"}},
             {"https://s.test/bottom", true, "SB-", {"top 0", "all 15"}},
             {"https://s.test/top", false, "-BS", {"top 0", "all 15"}},
             {"https://s.test/top", true, "-BS", {"top 20", "all 15"}},
             {"https://s.test/nowhere", true, "-B-", {"top 0", "all 15"}},
             {"https://s.test/elsewhere", true, "-B-", {"top 0", "all 15"}},
             {"https://s.test/both", {}, "SB-", {"top 0", "all 15"}},
         }) {
        config().enableFullScreen = c.fullScreen;
        ui::HeadlessHost host(p, slot(c.url));
        EXPECT_EQ(layout(host), c.layout) << c.url;
        EXPECT_EQ(paddings(host.find(ui::byId(kBannerBlockId))), c.paddings) << c.url;
        const auto* frame = host.find(ui::byId(kBannerFrameId)).modifier<ui::Frame>();
        EXPECT_EQ(frame->width, 320);
        EXPECT_EQ(frame->height, 50);
    }
    // This has to come after the loop: config() dereferences the shared record, which is empty
    // from here on. With no rules to read, the view takes the paddings of an unplaced banner.
    core::TarnwickConfig::sharedConfig.reset();
    ui::HeadlessHost noConfig(p, slot("https://s.test/top"));
    EXPECT_EQ(paddings(noConfig.find(ui::byId(kBannerBlockId))), (std::vector<std::string>{"top 0", "all 15"}));
}

TEST_F(BannerSlot, HostsTheCoresBannerViewAndShowsTheDismissButtonOnRequest) {
    auto banner = std::make_shared<PlainView>();
    core::TarnwickCore::bannerAdView = banner;
    {
        ui::HeadlessHost host(p, slot("https://s.test/"));
        const auto& hosted = host.find(ui::byId(kBannerFrameId));
        ASSERT_EQ(hosted.kind(), ui::NodeKind::platformView);
        EXPECT_EQ(hosted.args<ui::PlatformViewArgs>().object, banner) << "the very object";
        EXPECT_FALSE(host.exists(ui::byId(kBannerDismissButtonId)));

        // Posted twice to show that the notification turns the button on and does not toggle it: a
        // toggle would have hidden it again by the second settle.
        p.notifications->post(core::NotificationNames::showBannerDismissBtn);
        host.settle();
        p.notifications->post(core::NotificationNames::showBannerDismissBtn);
        host.settle();
        const auto& layer = host.find(ui::byId(kBannerDismissLayerId));
        EXPECT_EQ(layer.modifier<ui::Offset>()->x, 10);
        EXPECT_EQ(layer.modifier<ui::Offset>()->y, -7);
        EXPECT_EQ(layer.modifier<ui::Frame>()->width, 320);
        const auto& button = host.find(ui::byId(kBannerDismissButtonId));
        EXPECT_EQ(button.args<ui::ImageArgs>().name, "dismiss");
        EXPECT_EQ(button.modifier<ui::Frame>()->width, 24);
        EXPECT_EQ(button.modifier<ui::Frame>()->height, 24);

        host.tap(ui::byId(kBannerDismissButtonId));
        EXPECT_FALSE(shown);
        EXPECT_TRUE(posts.empty()) << "the dismiss tap posts nothing";
    }
    // Without a banner view: an empty area, kept even when one arrives later.
    core::TarnwickCore::bannerAdView.reset();
    ui::HeadlessHost empty(p, slot("https://s.test/"));
    core::TarnwickCore::bannerAdView = banner;
    auto window = empty.runtime().window();
    window.size.width += 1;  // any change rebuilds
    empty.runtime().setWindow(window);
    empty.settle();
    // Without this check the last expectation could pass simply because no second build took
    // place.
    ASSERT_GT(empty.runtime().rebuildCount(), 1u);
    EXPECT_EQ(empty.find(ui::byId(kBannerFrameId)).kind(), ui::NodeKind::color);
}

}  // namespace
}  // namespace twk::app::testing
