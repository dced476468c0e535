// Offer cards drawn by the GTK host on a real display (run under xvfb-run: the
// ctest entry labelled e2e), with their media served over loopback. Without a
// display the tests skip.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TarnwickScreens/OfferCard/Components/ActionAndDismissButtonView.h"
#include "TarnwickScreens/OfferCard/Components/SmallAndMediumOfferCardView.h"
#include "TarnwickScreens/OfferCard/OfferCardView.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/VideoFixtures.h"
#include "platform/Services.h"
#include "platform/desktop/media/GtkMediaPlayer.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;

// The real players, kept so the test can watch them.
class KeptPlayers final : public MediaPlayers {
public:
    std::shared_ptr<MediaPlayer> makePlayer(const std::string& url) override {
        made.push_back(real.makePlayer(url));
        return made.back();
    }
    GtkMediaPlayers real{{.loader = std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{})}};
    std::vector<std::shared_ptr<MediaPlayer>> made;
};

struct Bounds {
    double x = 0, y = 0, width = 0, height = 0;
};

Bounds boundsIn(GtkWidget* widget, GtkWidget* window) {
    graphene_rect_t r;
    if (!widget || !gtk_widget_compute_bounds(widget, window, &r)) return {};
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

class DisplayOfferCard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
        const fs::path fixtures = fs::path(TWK_SOURCE_DIR) / "tests" / "fixtures";
        fs::copy_file(fixtures / "offer-clip.webm", temp / "clip.webm");
        fs::copy_file(fixtures / "offer-image.png", temp / "image.png");
        ASSERT_TRUE(server.start(temp.path()));
        Services s;
        s.mainQueue = std::make_shared<GLibMainQueue>();
        s.notifications = std::make_shared<NotificationCenter>();
        s.console = std::make_shared<StdoutConsole>();
        s.userDefaults = std::make_shared<MemoryUserDefaults>();
        s.media = players;
        // Remote images come through the app's URL loader.
        s.urlLoader =
            std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{.temporaryDirectory = temp / "tmp"});
        scope = std::make_unique<app::testing::AppServicesScope>(s);
    }
    void TearDown() override {
        host.reset();
        if (window) gtk_window_destroy(window);
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
        scope.reset();
    }

    // Shows the card described by `json` in a 390 x 844 window.
    void show(const std::string& json) {
        auto config = app::getOfferCardConfig(json);
        ASSERT_TRUE(config) << json;
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 844);
        host = std::make_unique<GtkHost>(
            window,
            app::OfferCardView({.screenWidth = ui::Binding<double>::constant(390),
                                .screenHeight = ui::Binding<double>::constant(844),
                                .config = *config,
                                .onDismiss = [this] { calls.push_back("dismiss"); },
                                .loadActionUrl = [this](const std::string& u) { calls.push_back("load " + u); },
                                .onFailedToLoad = [this] { calls.push_back("failed"); }}),
            videoOptions());
        gtk_window_present(window);
    }

    // The host draws a card's video with the picture of its GTK media player,
    // as the desktop app has it do.
    static GtkHostOptions videoOptions() {
        GtkHostOptions options;
        options.platformViews[kVideoPlayerViewType] = [](const ui::PlatformViewArgs& args) {
            return videoPlayerWidget(args.as<MediaPlayer>());
        };
        return options;
    }

    // The media's bounds once the size rule has given it a size.
    Bounds mediaBounds() {
        desktop_test::spinUntil([&] {
            return boundsIn(host->widgetById(app::kOfferCardMediaId), GTK_WIDGET(window)).width > 1 || !calls.empty();
        });
        return boundsIn(host->widgetById(app::kOfferCardMediaId), GTK_WIDGET(window));
    }

    desktop_test::TempFolder temp;
    test_support::FixtureServer server;
    std::shared_ptr<KeptPlayers> players = std::make_shared<KeptPlayers>();
    std::unique_ptr<app::testing::AppServicesScope> scope;
    GtkWindow* window = nullptr;
    std::unique_ptr<GtkHost> host;
    std::vector<std::string> calls;
};

std::string imageCard(const std::string& size, const std::string& extra, const std::string& url) {
    return R"({"card": {"size": ")" + size + "\"" + extra + R"(, "content": {"type": "IMAGE", "url": ")" + url +
           R"("}}, "action": {"url": "https://shop.example", "button": {"text": "Shop now"}}})";
}

// A 40 x 80 image on a 390 x 844 screen, by the size rule: a small card is
// 195 x 390 at its side (3 points in), a full-width card 211 x 422 in the
// middle, a full-screen card 390 x 780 in the middle of the screen.
TEST_F(DisplayOfferCard, ImageCardsDrawAtTheRulesSizeAndPlace) {
    struct Case {
        const char* size;
        const char* extra;
        double width, height, x;  // x < 0: centred
    };
    const std::vector<Case> cases = {
        {"SMALL", R"(, "position": "LEFT")", 195, 390, 3},
        {"SMALL", R"(, "position": "RIGHT")", 195, 390, 390 - 3 - 195},
        {"FULL_WIDTH", R"(, "position": "LEFT")", 211, 422, -1},
        {"FULL_SCREEN", "", 390, 780, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + c.extra);
        const int warned = desktop_test::loggedWarnings();
        show(imageCard(c.size, c.extra, server.url("/image.png")));
        const Bounds b = mediaBounds();
        EXPECT_TRUE(calls.empty());
        EXPECT_NEAR(b.width, c.width, 1.5);
        EXPECT_NEAR(b.height, c.height, 1.5);
        EXPECT_NEAR(b.x, c.x >= 0 ? c.x : (390 - c.width) / 2, 1.5);
        if (std::string(c.size) != "FULL_SCREEN") {
            EXPECT_NEAR(b.y + b.height, 844, 30) << "at the bottom";
        }
        ASSERT_NE(host->widgetById(app::kOfferCardActionId), nullptr);
        ASSERT_NE(host->widgetById(app::kOfferCardDismissId), nullptr);
        const Bounds action = boundsIn(host->widgetById(app::kOfferCardActionId), GTK_WIDGET(window));
        EXPECT_GT(action.width, 20);
        desktop_test::TempFolder shots;
        EXPECT_TRUE(saveWidgetPng(GTK_WIDGET(window), (shots / "card.png").string()));
        // Laid out without a widget given less room than its own margins.
        EXPECT_EQ(desktop_test::loggedWarnings(), warned) << "GTK warned while the card showed";
        host.reset();
        gtk_window_destroy(window);
        window = nullptr;
        calls.clear();
    }
}

TEST_F(DisplayOfferCard, AnImageThatCannotBeFetchedFailsTheCard) {
    show(imageCard("SMALL", "", server.url("/files/missing")));
    desktop_test::spinUntil([&] { return !calls.empty(); });
    EXPECT_EQ(calls, std::vector<std::string>{"failed"});
}

TEST_F(DisplayOfferCard, AVideoCardPlaysWithoutControlsAndLoops) {
    show(R"({"card": {"size": "SMALL", "content": {"type": "VIDEO", "url": ")" + server.url("/clip.webm") + R"("}}})");
    // 64 x 48 on 390 x 844: the height is raised to a fifth of the screen.
    const Bounds b = mediaBounds();
    ASSERT_TRUE(calls.empty()) << calls.front();
    EXPECT_NEAR(b.height, 168.8, 1.5);
    EXPECT_NEAR(b.width, 225.07, 1.5);
    ASSERT_EQ(players->made.size(), 1u);
    auto* player = dynamic_cast<GtkMediaPlayer*>(players->made[0].get());
    ASSERT_NE(player, nullptr);
    GtkWidget* picture = videoPlayerWidget(players->made[0]);
    EXPECT_TRUE(GTK_IS_PICTURE(picture)) << "a bare picture: no playback controls";
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(picture)), GDK_PAINTABLE(player->stream()));
    EXPECT_FALSE(gtk_media_stream_get_muted(player->stream()));
    // The half-second clip ends and starts again, more than once.
    ASSERT_TRUE(desktop_test::spinUntil([&] { return player->ends() >= 3; }, 30)) << "ends: " << player->ends();
    EXPECT_TRUE(desktop_test::spinUntil([&] { return gtk_media_stream_get_playing(player->stream()); }, 5));
    EXPECT_TRUE(calls.empty());

    // Releasing the card stops the player for good.
    host.reset();
    for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(gtk_media_stream_get_playing(player->stream()));
}

TEST_F(DisplayOfferCard, AVideoThatCannotBePlayedFailsTheCard) {
    show(R"({"card": {"size": "FULL_SCREEN", "content": {"type": "VIDEO", "url": ")" + server.url("/files/report.txt") +
         R"("}}})");
    EXPECT_TRUE(desktop_test::spinUntil([&] { return !calls.empty(); }, 20));
    EXPECT_EQ(calls, std::vector<std::string>{"failed"});
}

// A clip whose headers announce a 20000 x 20000 frame never reaches a decoder.
TEST_F(DisplayOfferCard, AVideoWithAnAbsurdFrameSizeFailsTheCard) {
    const std::string clip = desktop_test::clipAnnouncing(20000, 20000);
    ASSERT_FALSE(clip.empty());
    desktop_test::writeFile(temp / "huge.webm", clip);
    show(R"({"card": {"size": "FULL_SCREEN", "content": {"type": "VIDEO", "url": ")" + server.url("/huge.webm") +
         R"("}}})");
    EXPECT_TRUE(desktop_test::spinUntil([&] { return !calls.empty(); }, 20));
    EXPECT_EQ(calls, std::vector<std::string>{"failed"});
}

}  // namespace
}  // namespace twk::platform::desktop
