// The GTK host's animations on the window's frame clock: toasts fading,
// a bottom sheet sliding and following a drag, a motion retargeted by a
// rebuild (on a real display, under xvfb-run; without one they skip).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"
#include "CommonUIComponents/Toast.h"
#include "desktop/GtkHostFixture.h"
#include "ui/gtk/HostAnimation.h"
#include "ui/gtk/HostWidgets.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

// ---- Animations -----------------------------------------------------------------------

// A value read at each frame, with the frame clock's time in seconds.
struct Sample {
    double time = 0;
    double value = 0;
};

// Reads `read` after every frame of `w`'s window, when the frame's
// animations have stepped, until `done` holds (or a generous time-out).
std::vector<Sample> sampleFrames(GtkWidget* w, const std::function<double()>& read, const std::function<bool()>& done,
                                 double limitSeconds = 10) {
    struct Sampler {
        const std::function<double()>* read;
        std::vector<Sample> samples;
    } sampler{&read, {}};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
    if (!clock) return {};
    g_object_ref(clock);
    const gulong painted = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
            auto* s = static_cast<Sampler*>(data);
            s->samples.push_back(
                {static_cast<double>(gdk_frame_clock_get_frame_time(c)) / G_USEC_PER_SEC, (*s->read)()});
        }),
        &sampler);
    // Frames keep coming while the sampler waits.
    const guint tick = gtk_widget_add_tick_callback(
        w, +[](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * G_USEC_PER_SEC);
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    gtk_widget_remove_tick_callback(w, tick);
    g_signal_handler_disconnect(clock, painted);
    g_object_unref(clock);
    return sampler.samples;
}

// A frame time for tests that count the frames of a motion: each frame is a
// sixtieth of a second after the one before, however late it is drawn, so a
// starved machine draws the same steps as an idle one.
double frameStepTime(GdkFrameClock* clock) {
    return static_cast<double>(gdk_frame_clock_get_frame_counter(clock)) / 60;
}

// The fastest change between two frames, in units per second.
double fastestPace(const std::vector<Sample>& samples) {
    double pace = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double dt = samples[i].time - samples[i - 1].time;
        if (dt > 0) pace = std::max(pace, std::abs(samples[i].value - samples[i - 1].value) / dt);
    }
    return pace;
}

// The opacity a widget is drawn with: its own times its ancestors' up to `top`.
double drawnOpacity(GtkWidget* w, GtkWidget* top) {
    double opacity = 1;
    for (; w; w = gtk_widget_get_parent(w)) {
        opacity *= gtk_widget_get_opacity(w);
        if (w == top) break;
    }
    return opacity;
}

// The first layer at or under `w` that moves its children vertically.
GtkWidget* movedLayer(GtkWidget* w) {
    if (!w) return nullptr;
    if (hostwidgets::isLayer(w) && hostwidgets::layerLayout(w).offsetY != 0) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = movedLayer(c)) return found;
    return nullptr;
}

GtkWidget* firstLabelWidget(GtkWidget* w) {
    if (!w || GTK_IS_LABEL(w)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = firstLabelWidget(c)) return found;
    return nullptr;
}

// The samples of one move: from the last frame that still showed `from` to
// the first that showed `to`.
std::vector<Sample> course(const std::vector<Sample>& samples, double from, double to) {
    std::size_t begin = 0, end = samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].value == from) begin = i;
        if (samples[i].value == to && i > begin) {
            end = i + 1;
            break;
        }
    }
    return {samples.begin() + static_cast<long>(std::min(begin, end)), samples.begin() + static_cast<long>(end)};
}

TEST_F(DisplayGtkHost, ToastFadesInStaysAndFadesOutOnTheFrameClock) {
    auto toasts = std::make_shared<app::ToastHost>();
    auto& host = show(
        ui::ZStack(ui::ColorView(ui::colors::white).ignoresSafeArea(), ui::Node(app::ToastOverlay({.host = toasts}))),
        {390, 844}, {47, 0, 34, 0});
    app::Toast::show("File Downloaded in App Directory", toasts);
    spinUntil([&] { return host.widgetById(app::kToastId) != nullptr; });
    GtkWidget* box = byId(app::kToastId);
    ASSERT_NE(box, nullptr);
    GtkWidget* label = firstLabelWidget(box);
    ASSERT_NE(label, nullptr);
    Watch gone(box);
    auto opacity = [&] { return gone.widget ? drawnOpacity(label, box) : -1.0; };

    const gint64 shownAt = g_get_monotonic_time();
    auto fadeIn = sampleFrames(host.widget(), opacity, [&] { return opacity() == 1 && host.counts().animating == 0; });
    const double fadedInAfter = double(g_get_monotonic_time() - shownAt) / G_USEC_PER_SEC;
    // Fully shown: a dark box whose bottom edge is 40 points above the window's.
    const graphene_rect_t b = bounds(box);
    EXPECT_NEAR(b.origin.y + b.size.height, 844 - 40, 0.5);
    EXPECT_NEAR(b.origin.x + b.size.width / 2, 195, 1);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_gtk_host_toast-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), path));
    const Pixels px = readPng(path);
    EXPECT_NEAR(px.at(int(b.origin.x) + 4, int(b.origin.y + b.size.height / 2))[0], 51, 2) << "black at 0.8 over white";
    EXPECT_EQ(px.at(int(b.origin.x) + 1, int(b.origin.y) + 1)[0], 255) << "the 25-point corner is round";

    auto fadeOut = sampleFrames(host.widget(), opacity, [&] { return !gone.widget; });
    const double goneAfter = double(g_get_monotonic_time() - shownAt) / G_USEC_PER_SEC;
    EXPECT_EQ(host.widgetById(app::kToastId), nullptr) << "removed after fading out";
    EXPECT_EQ(host.counts().animating, 0u) << "its tick went with it";
    EXPECT_GE(goneAfter, 2.5 - 0.05) << "2.5 s on screen, on the main queue's clock";
    EXPECT_LT(fadedInAfter, 2.0);

    // Each fade follows its curve over 0.5 s of frame time.
    auto check = [](const std::vector<Sample>& samples, double from, double to, ui::Animation::Curve curve,
                    const char* what) {
        auto c = course(samples, from, to);
        ASSERT_GE(c.size(), 6u) << what << ": it fades over several frames rather than jumping";
        const double start = c.front().time;
        for (const Sample& s : c) {
            const double t = s.time - start;
            if (t >= 0.5) continue;  // the last frame may come a little late
            EXPECT_NEAR(s.value, from + (to - from) * easedProgress(curve, t / 0.5), 0.01)
                << what << " at " << t << " s";
        }
        EXPECT_NEAR(c.back().time - start, 0.5, 0.1) << what << " lasts 0.5 s";
    };
    check(fadeIn, 0, 1, ui::Animation::Curve::easeIn, "fade-in");
    // The fade-out ends with the toast's removal, on the main queue: its last
    // frames may be cut short.
    auto out = course(fadeOut, 1, -1);
    ASSERT_GE(out.size(), 6u) << "the fade-out is seen";
    for (const Sample& s : out) {
        if (s.value < 0) continue;
        const double t = s.time - out.front().time;
        EXPECT_NEAR(s.value, 1 - easedProgress(ui::Animation::Curve::easeOut, t / 0.5), 0.01) << "fade-out at " << t;
    }
}

// A toast's box is its text's width and the insets: the insets alone for an
// empty text, one line for a short one, and a text longer than the screen is
// wide goes on over more lines inside it; the window keeps its width.
TEST_F(DisplayGtkHost, AToastIsAsWideAsItsTextUpToTheScreen) {
    struct Case {
        const char* name;
        std::string message;
        double minWidth, maxWidth;
        bool oneLine;
    };
    const Case cases[] = {
        {"an empty text: the insets alone", "", 30, 30, true},
        {"a short text", "Not opened outside the app: 127.0.0.1", 60, 389, true},
        {"a text wider than the screen",
         "Not opened outside the app: a-very-long-host-name-of-an-ad-network-that-goes-on-and-on-and-on-a\xE2\x80\xA6",
         300, 390, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto toasts = std::make_shared<app::ToastHost>();
        auto& host = show(ui::Node(app::ToastOverlay({.host = toasts})), {390, 844});
        app::Toast::show(c.message, toasts);
        spinUntil([&] { return host.widgetById(app::kToastId) != nullptr; });
        settle();
        GtkWidget* box = byId(app::kToastId);
        ASSERT_NE(box, nullptr);
        const graphene_rect_t b = bounds(box);
        EXPECT_GE(b.size.width, c.minWidth);
        EXPECT_LE(b.size.width, c.maxWidth);
        EXPECT_GE(b.origin.x, 0) << "whole inside the screen";
        EXPECT_EQ(b.origin.y + b.size.height, 844 - 40);
        EXPECT_EQ(gtk_widget_get_width(host.widget()), 390) << "the window keeps its width";
        if (GtkWidget* label = firstLabelWidget(box)) {
            const int lines = pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(label)));
            EXPECT_EQ(lines == 1, c.oneLine) << lines << " lines";
        }
    }
}

// A screen with a bottom sheet whose content is `contentHeight` high.
struct SheetScreen {
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::vector<std::string> log;
    ui::Node root(double contentHeight) {
        return ui::Node(Fn<20>([this, contentHeight](ui::Context& cx) {
            cx.observe(*model);
            return app::bottomSheet(
                ui::ColorView(ui::colors::white).ignoresSafeArea().accessibilityId("screen"),
                ui::bind(model, &Model::sheet), [this] { log.push_back("onDismiss"); },
                [contentHeight, count = model->count.get()] {
                    return ui::ColorView(ui::colors::green)
                        .frame({.height = contentHeight})
                        .accessibilityId("menu-" + std::to_string(count));
                });
        }));
    }
};

TEST_F(DisplayGtkHost, BottomSheetSlidesUpFollowsADragSpringsBackAndSlidesOut) {
    SheetScreen screen;
    auto& host = show(screen.root(300), {390, 844}, {47, 0, 34, 0}, {.frameTime = frameStepTime});
    screen.model->sheet = true;
    spinUntil([&] { return host.widgetById(app::kBottomSheetPanelId) != nullptr; });
    GtkWidget* panel = byId(app::kBottomSheetPanelId);
    GtkWidget* dim = byId(app::kBottomSheetDimId);
    ASSERT_TRUE(panel && dim);
    GtkWidget* mover = nullptr;
    auto offset = [&] {
        if (!mover) mover = movedLayer(panel);
        return mover ? hostwidgets::layerLayout(mover).offsetY : 0.0;
    };
    // Indicator 32, content 300, spacer 100: hidden at 532, at rest at 100.
    auto entry = sampleFrames(host.widget(), offset, [&] {
        return offset() == 100 && drawnOpacity(innermost(dim), dim) == 1 && host.counts().animating == 0;
    });
    ASSERT_EQ(offset(), 100);
    EXPECT_GT(std::count_if(entry.begin(), entry.end(), [](const Sample& s) { return s.value > 150; }), 1)
        << "it slid up from below";
    EXPECT_EQ(drawnOpacity(innermost(dim), dim), 1) << "the dim layer faded in";
    GtkWidget* content = byId("menu-0");
    const graphene_rect_t c = bounds(content);
    EXPECT_NEAR(c.origin.y + c.size.height, 844 - 34, 1)
        << "at rest the content ends at the safe area's bottom edge, the spacer below it";
    EXPECT_NEAR(c.size.height, 300, 1);
    // Drawn over the screen, which shows through the dim layer (black at
    // 0.3 over white); the grey grab handle, 64 x 4, 12 points above the
    // content's top edge less 16; the white background behind the spacer
    // down to the window's edge.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_gtk_host_sheet-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), path));
    const Pixels px = readPng(path);
    using RGBA = std::array<int, 4>;
    EXPECT_NEAR(px.at(195, 100)[0], 179, 2) << path;
    EXPECT_EQ(px.at(195, 100)[0], px.at(195, 100)[2]);
    const int handleY = int(c.origin.y) - 16 - 2;
    const RGBA handle = px.at(195, handleY);
    EXPECT_LT(handle[0], 200) << "grey handle at y " << handleY;
    EXPECT_EQ(handle[0], handle[1]);
    EXPECT_EQ(px.at(195 + 33, handleY), (RGBA{255, 255, 255, 255})) << "64 wide";
    EXPECT_EQ(px.at(195, handleY - 3), (RGBA{255, 255, 255, 255})) << "4 high";
    EXPECT_EQ(px.at(195, 830), (RGBA{255, 255, 255, 255})) << "background below the content";
    EXPECT_NEAR(px.at(1, int(c.origin.y) - 31)[0], 179, 2) << "the background's round top corner";

    auto* drag = controllerOf(panel, GTK_TYPE_GESTURE_DRAG);
    ASSERT_NE(drag, nullptr);
    // Pulled down 90 points (the threshold is 0.3 of 332 visible points): the
    // panel follows with the spring, then springs back and stays.
    g_signal_emit_by_name(drag, "drag-begin", 100.0, 10.0);
    g_signal_emit_by_name(drag, "drag-update", 0.0, 90.0);
    auto follow = sampleFrames(host.widget(), offset, [&] { return offset() == 190 && host.counts().animating == 0; });
    ASSERT_EQ(offset(), 190);
    EXPECT_GT(
        std::count_if(follow.begin(), follow.end(), [](const Sample& s) { return s.value > 100 && s.value < 185; }), 1)
        << "it moved there over several frames";
    // A rebuild mid-drag (the screen's state changes) changes nothing of it.
    screen.model->count = 1;
    settle();
    EXPECT_EQ(offset(), 190);
    EXPECT_EQ(byId(app::kBottomSheetPanelId), panel) << "the same sheet, its content refreshed";
    EXPECT_NE(host.widgetById("menu-1"), nullptr);

    g_signal_emit_by_name(drag, "drag-end", 0.0, 90.0);
    auto back = sampleFrames(host.widget(), offset, [&] { return offset() == 100 && host.counts().animating == 0; });
    ASSERT_EQ(offset(), 100);
    EXPECT_TRUE(screen.model->sheet.get()) << "released at 90: the sheet stays";
    EXPECT_GT(std::count_if(back.begin(), back.end(), [](const Sample& s) { return s.value > 101 && s.value < 185; }),
              1);
    EXPECT_LT(std::min_element(back.begin(), back.end(), [](auto& a, auto& b) { return a.value < b.value; })->value,
              100)
        << "the spring passes its rest a little before settling";

    // Pulled 150 down and let go: it slides out, and 0.15 s later it is gone.
    g_signal_emit_by_name(drag, "drag-begin", 100.0, 10.0);
    g_signal_emit_by_name(drag, "drag-update", 0.0, 150.0);
    g_signal_emit_by_name(drag, "drag-end", 0.0, 150.0);
    Watch gone(panel);
    auto out = sampleFrames(
        host.widget(), [&] { return gone.widget ? offset() : -1.0; }, [&] { return !gone.widget; });
    EXPECT_FALSE(screen.model->sheet.get());
    EXPECT_EQ(screen.log, (std::vector<std::string>{"onDismiss"}));
    EXPECT_EQ(host.widgetById(app::kBottomSheetPanelId), nullptr);
    // It goes 0.15 s after the release by the main queue's clock, which a
    // starved machine may fill with a single frame: each frame drawn shows it
    // further down than the one before, below its rest.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Sample& s) { return s.value < 0; }), out.end());
    for (std::size_t i = 1; i < out.size(); ++i) {
        EXPECT_GT(out[i].value, 100) << "frame " << i;
        EXPECT_GE(out[i].value, out[i - 1].value) << "frame " << i;
    }
    if (out.size() > 2) {
        EXPECT_GT(out.back().value, 110) << "it was seen sliding down before it went";
    }
    EXPECT_EQ(host.counts().animating, 0u) << "no tick outlives the sheet";
}

// A view that moves by its state, with a linear animation of a second.
struct Mover {
    std::shared_ptr<Model> model = std::make_shared<Model>();
    ui::Node root() {
        return ui::Node(Fn<21>([this](ui::Context& cx) {
            auto& m = cx.observe(*model);
            const double y = m.flag.get() ? 200 : 0;
            return ui::VStack(ui::Text("Rebuilt " + std::to_string(m.count.get())).accessibilityId("label"),
                              m.sheet.get() ? ui::Empty()
                                            : ui::ColorView(ui::colors::blue)
                                                  .frame({.width = 50, .height = 50})
                                                  .offset(0, y)
                                                  .animation(ui::Animation::linear(1.0), y)
                                                  .accessibilityId("mover"));
        }));
    }
};

TEST_F(DisplayGtkHost, ARebuildDuringAnAnimationRetargetsItSmoothly) {
    Mover mover;
    auto& host = show(mover.root());
    GtkWidget* square = byId("mover");
    ASSERT_NE(square, nullptr);
    GtkWidget* layer = nullptr;
    auto offset = [&] {
        if (!layer) layer = movedLayer(square);
        return layer ? hostwidgets::layerLayout(layer).offsetY : 0.0;
    };

    mover.model->flag = true;
    auto first = sampleFrames(host.widget(), offset, [&] { return offset() > 60; });
    ASSERT_GT(offset(), 60);
    // An unrelated rebuild mid-move (it comes before the next frame): the
    // move goes on from where it is.
    mover.model->count = 1;
    auto more = sampleFrames(host.widget(), offset, [&] { return offset() > 100; });
    EXPECT_EQ(labelText(byId("label")), "Rebuilt 1");
    EXPECT_EQ(byId("mover"), square) << "kept by identity";
    EXPECT_EQ(host.counts().animating, 1u);

    // Turned back halfway: it heads for 0 from where it is, with one tick still.
    const double turn = offset();
    ASSERT_LT(turn, 200);
    mover.model->flag = false;
    auto home = sampleFrames(host.widget(), offset, [&] {
        EXPECT_LE(host.counts().animating, 1u) << "the running tick is reused";
        return offset() == 0 && host.counts().animating == 0;
    });
    ASSERT_EQ(offset(), 0);
    // Linear: 200 points a second out, and back from the turn in a second;
    // a jump anywhere would show as a faster step.
    first.insert(first.end(), more.begin(), more.end());
    EXPECT_NEAR(fastestPace(first), 200, 200 * 0.05);
    EXPECT_NEAR(fastestPace(home), turn, turn * 0.05);
    EXPECT_EQ(host.counts().animating, 0u);

    // Removed mid-move: its tick goes with its widget.
    mover.model->flag = true;
    sampleFrames(host.widget(), offset, [&] { return offset() > 10; });
    EXPECT_EQ(host.counts().animating, 1u);
    Watch gone(square);
    mover.model->sheet = true;
    settle();
    EXPECT_EQ(gone.widget, nullptr);
    EXPECT_EQ(host.counts().animating, 0u);
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
