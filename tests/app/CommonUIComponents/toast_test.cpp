/*
 * Drives toasts through their whole life on the headless platform's clock and checks both the
 * host's list and what the overlay draws from it. Showing a toast adds an entry to a toast host at
 * once; timed steps on the main queue then move it through fading in, shown and fading out, and
 * finally remove it. The overlay reads the same host, so the list and the drawn boxes should
 * agree. Time moves when a test advances it, which makes the limits at 0.5, 2.0 and 2.5 seconds
 * exact to check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommonUIComponents/Toast.h"
#include "app/support/AppServicesScope.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using app::Toast;
using app::ToastHost;
using Phase = ToastHost::Phase;

namespace {

// A screen that carries toasts over its content.
struct ToastScreen : ui::View {
    struct Args {
        // Shared with the test, which adds toasts through its own pointer while the overlay draws
        // from this one.
        std::shared_ptr<ToastHost> toasts{};
    };
    explicit ToastScreen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context&) const override {
        return ui::ZStack(ui::Text("page"), app::ToastOverlay({.host = args.toasts}));
    }
    Args args;
};

class ToastTest : public ::testing::Test {
protected:
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& p = scope.platform();
    // A new host for each test, kept alive by the fixture so that pending steps still find it
    // while time is advanced.
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
};

TEST_F(ToastTest, FadesInWaitsFadesOutAndRemovesItselfOnTheMainQueuesClock) {
    ui::HeadlessHost host(p, ToastScreen({.toasts = toasts}));
    Toast::show("File Downloaded in App Directory", toasts);
    ASSERT_EQ(toasts->toasts().size(), 1u) << "added within the call";
    EXPECT_EQ(toasts->toasts()[0].alpha, 0) << "transparent until the fade-in starts";
    EXPECT_EQ(toasts->toasts()[0].phase, Phase::added);

    struct Step {
        double at;  // seconds since the call
        bool present;
        Phase phase;
        double alpha;
    };
    // Rows sit on both sides of each change: 0.49 is still fading in and 0.5 is shown, 1.99 is
    // shown and 2.0 is fading out, 2.49 is present and 2.5 is gone. The phase and alpha in the
    // last row are placeholders, since the loop moves on before reading them.
    const std::vector<Step> steps = {
        {0, true, Phase::fadingIn, 1}, {0.49, true, Phase::fadingIn, 1}, {0.5, true, Phase::shown, 1},
        {1.99, true, Phase::shown, 1}, {2.0, true, Phase::fadingOut, 0}, {2.49, true, Phase::fadingOut, 0},
        {2.5, false, Phase::added, 0},
    };
    double now = 0;
    host.settle();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        // Step times count from the call but the clock takes differences, so going from 0.5 to
        // 1.99 advances by 1.49.
        host.advance(s.at - now);
        now = s.at;
        ASSERT_EQ(host.exists(ui::byId(app::kToastId)), s.present) << host.dump();
        if (!s.present) {
            EXPECT_TRUE(toasts->toasts().empty());
            continue;
        }
        const auto& box = host.find(ui::byId(app::kToastId));
        EXPECT_EQ(toasts->toasts()[0].phase, s.phase);
        // This is the value the fade is heading for, not a point along it: it is already 1 at time
        // 0, while the attached animation carries the half-second transition.
        EXPECT_EQ(box.modifier<ui::Opacity>()->value, s.alpha);
        const auto& fade = box.modifier<ui::Animated>()->animation;
        // The shown phase keeps the ease-in curve; the curve switches when the fade-out begins.
        const bool out = s.phase == Phase::fadingOut;
        EXPECT_EQ(fade.curve, out ? ui::Animation::Curve::easeOut : ui::Animation::Curve::easeIn);
        EXPECT_EQ(fade.duration, 0.5);
    }
}

TEST_F(ToastTest, BoxHasItsLookAndPlace) {
    ui::HeadlessHost host(p, ToastScreen({.toasts = toasts}));
    Toast::show("Please check your network connection", toasts);
    host.settle();

    const auto& text = host.find(ui::byText("Please check your network connection"));
    EXPECT_EQ(text.modifier<ui::ForegroundColor>()->color, ui::colors::white);
    EXPECT_EQ(text.modifier<ui::MultilineTextAlignment>()->alignment, ui::TextAlignment::center);
    EXPECT_EQ(text.modifier<ui::Font>()->size, 10);
    EXPECT_EQ(text.modifier<ui::Font>()->weight, ui::FontWeight::regular);
    ASSERT_TRUE(text.modifier<ui::FixedSize>());
    EXPECT_FALSE(text.modifier<ui::FixedSize>()->horizontal) << "it wraps at the screen's width";
    EXPECT_TRUE(text.modifier<ui::FixedSize>()->vertical);

    // The two paddings do different jobs, so their order matters: the first lies inside the
    // background and enlarges the box, the second lies outside it and lifts the box off the bottom
    // edge.
    const auto paddings = text.all<ui::Padding>();
    ASSERT_EQ(paddings.size(), 2u);
    EXPECT_EQ(*paddings[0], (ui::Padding{ui::allEdges, 15})) << "insets around the label";
    EXPECT_EQ(*paddings[1], (ui::Padding{ui::EdgeSet{ui::Edge::bottom}, 40})) << "distance from the bottom edge";
    EXPECT_EQ(text.modifier<ui::Background>()->content->args<ui::ColorArgs>().color, (ui::Color{0, 0, 0, 0.8}));
    EXPECT_EQ(text.modifier<ui::CornerRadius>()->radius, 25);

    // Bottom-centred over the whole screen, safe area included.
    const auto& layer = host.find(ui::byView<app::ToastOverlay>()).children().at(0);
    EXPECT_EQ(layer.args<ui::ZStackArgs>().alignment, ui::Alignment::bottom);
    EXPECT_EQ(layer.modifier<ui::Frame>()->alignment, ui::Alignment::bottom);
    EXPECT_EQ(layer.modifier<ui::Frame>()->maxWidth, ui::infinity);
    EXPECT_EQ(layer.modifier<ui::Frame>()->maxHeight, ui::infinity);
    EXPECT_EQ(layer.modifier<ui::IgnoresSafeArea>()->edges, ui::allEdges);
}

// Each toast counts from its own call. The second starts at 0.3 s, so it begins to fade at 2.3 s
// and leaves at 2.8 s, while the first leaves at 2.5 s.
TEST_F(ToastTest, TwoToastsStackLaterAboveAndLeaveOnTheirOwnSchedules) {
    ui::HeadlessHost host(p, ToastScreen({.toasts = toasts}));
    Toast::show("first", toasts);
    host.advance(0.3);
    Toast::show("second", toasts);
    host.settle();
    ASSERT_EQ(host.count(ui::byId(app::kToastId)), 2u);
    // The index counts from 0, so this is the second match, drawn after the first.
    EXPECT_EQ(host.find(ui::byId(app::kToastId).nth(1)).text(), "second") << "the later box is drawn above";

    host.advance(2.2);  // 2.5 s after the first
    EXPECT_FALSE(host.exists(ui::byText("first")));
    ASSERT_TRUE(host.exists(ui::byText("second")));
    EXPECT_EQ(host.find(ui::byText("second")).modifier<ui::Opacity>()->value, 0) << "fading out since 2.3 s";
    // Brings the clock to 2.8 s, which is 2.5 s after the second call.
    host.advance(0.3);
    EXPECT_FALSE(host.exists(ui::byId(app::kToastId)));
}

TEST_F(ToastTest, EmptyMessageStillShowsTheInsetBoxOnTheSameSchedule) {
    ui::HeadlessHost host(p, ToastScreen({.toasts = toasts}));
    Toast::show("", toasts);
    host.settle();
    const auto& box = host.find(ui::byId(app::kToastId));
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(*box.all<ui::Padding>()[0], (ui::Padding{ui::allEdges, 15}));
    // Stops just short of the removal time, so the next 0.01 s shows that an empty message does
    // not shorten the schedule.
    host.advance(2.49);
    EXPECT_TRUE(host.exists(ui::byId(app::kToastId)));
    host.advance(0.01);
    EXPECT_FALSE(host.exists(ui::byId(app::kToastId)));
}

TEST_F(ToastTest, UndrawnHostsNullControllersAndDepartedScreensAreSafe) {
    Toast::show("unseen", toasts);  // nothing draws this host
    // No host view exists here, so the platform's clock is advanced directly. The entry is still
    // listed after 1 s and gone after 2.5 s, which shows that removal does not depend on drawing.
    p.advance(1);
    ASSERT_EQ(toasts->toasts().size(), 1u);
    p.advance(1.5);
    EXPECT_TRUE(toasts->toasts().empty()) << "removed on the same schedule";

    Toast::show("nowhere", nullptr);
    // Runs past the full 2.5 s schedule, so a step queued for the null host would come due here.
    p.advance(3);

    auto gone = std::make_shared<ToastHost>();
    Toast::show("left", gone);
    // Drops the test's reference while the toast's steps are still queued.
    gone.reset();
    p.advance(3);  // the pending steps find no host and do nothing
    // An empty queue shows that the steps ran out instead of rescheduling themselves while waiting
    // for the host to return.
    EXPECT_EQ(p.queue->pendingCount(), 0u);
}

}  // namespace

namespace {

TEST_F(ToastTest, InstalledAsTheAppsToastServiceItShowsOverItsHost) {
    ui::HeadlessHost host(p, ToastScreen({.toasts = toasts}));
    // The service wraps the same toast host that the screen draws, so a message sent through the
    // app-wide accessor has to appear on this screen. The empty console then shows that nothing
    // was logged on the way.
    app::appServices().toast = std::make_shared<app::HostToastService>(toasts);
    app::toastService().show("Please wait downloading file to share..");
    host.settle();
    EXPECT_TRUE(host.exists(ui::byText("Please wait downloading file to share..")));
    EXPECT_TRUE(p.console->lines().empty());
}

}  // namespace
