// The GTK host of the view runtime, on a real display (run under xvfb-run:
// the ctest entry labelled e2e). Without a display every test here skips.
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"
#include "CommonUIComponents/ButtonWithText.h"
#include "CommonUIComponents/CircularProgressBar.h"
#include "CommonUIComponents/CustomDivider.h"
#include "CommonUIComponents/CustomTextView.h"
#include "CommonUIComponents/PageLoadingIndicator.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "CommonUIComponents/Toast.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/PngFixtures.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/headless/Doubles.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/Ui.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostAnimation.h"
#include "ui/gtk/HostVectorAnimation.h"
#include "ui/gtk/HostWidgets.h"
#include "ui/gtk/ToastOverlay.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {
namespace {

template <int N = 0>
struct Fn : ui::View {
    explicit Fn(std::function<ui::Node(ui::Context&)> build) : build(std::move(build)) {}
    ui::Node body(ui::Context& context) const override { return build(context); }
    std::function<ui::Node(ui::Context&)> build;
};

struct Model : ui::ObservableObject {
    ui::Published<int> count{*this, 0};
    ui::Published<std::vector<std::string>> items{*this};
    ui::Published<bool> flag{*this, false};
    ui::Published<bool> sheet{*this, false};
};

using desktop_test::haveDisplay;
using desktop_test::spinUntil;

class DisplayGtkHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display; the e2e ctest entry runs these under xvfb-run";
        scope_.emplace(desktop_test::hostServices());
    }
    void TearDown() override {
        host_.reset();
        if (window_) gtk_window_destroy(window_);
        window_ = nullptr;
        if (haveDisplay()) {
            drain();
            scope_.reset();
        }
    }

    // Shows `root` in a window of the given size with these safe-area insets
    // and waits until it is laid out.
    GtkHost& show(ui::Node root, Size size = {390, 844}, EdgeInsets safeArea = {}, GtkHostOptions options = {}) {
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_default_size(window_, static_cast<int>(size.width), static_cast<int>(size.height));
        options.safeArea = safeArea;
        host_ = std::make_unique<GtkHost>(window_, std::move(root), std::move(options));
        gtk_window_present(window_);
        spinUntil([&] { return gtk_widget_get_width(host_->widget()) == static_cast<int>(size.width); });
        settle();
        return *host_;
    }

    static void drain() {
        for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
    // Runs pending rebuilds, then waits for a few frames so layout is done.
    void settle() {
        drain();
        int frames = 0;
        GtkWidget* w = host_->widget();
        const guint id = gtk_widget_add_tick_callback(
            w,
            +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                ++*static_cast<int*>(data);
                return G_SOURCE_CONTINUE;
            },
            &frames, nullptr);
        // Generous: on a loaded machine three frames can take seconds, and a
        // snapshot taken before them shows the layout half done.
        spinUntil([&] { return frames >= 3; }, 15);
        gtk_widget_remove_tick_callback(w, id);
        drain();
    }

    graphene_rect_t bounds(GtkWidget* w) const {
        graphene_rect_t r;
        EXPECT_TRUE(gtk_widget_compute_bounds(w, host_->widget(), &r));
        return r;
    }
    GtkWidget* byId(const std::string& id) const {
        GtkWidget* w = host_->widgetById(id);
        EXPECT_NE(w, nullptr) << "no widget named " << id;
        return w;
    }

    std::optional<app::testing::AppServicesScope> scope_;
    GtkWindow* window_ = nullptr;
    std::unique_ptr<GtkHost> host_;
};

using desktop_test::controllerOf;
using desktop_test::labelText;

std::string identityOf(GtkHost& host, ui::NodeKind kind, std::size_t nth = 0) {
    std::string found;
    ui::forEachNode(host.runtime().tree(), [&](const ui::Node& n, const std::vector<const ui::Node*>&) {
        if (n.kind() != kind || nth-- > 0) return true;
        found = n.identity();
        return false;
    });
    return found;
}

// Weak pointers on widgets: null once the widget is finalised.
struct Watch {
    GtkWidget* widget = nullptr;
    explicit Watch(GtkWidget* w) : widget(w) {
        if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
    ~Watch() {
        if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

// ---- Identity -----------------------------------------------------------------

TEST_F(DisplayGtkHost, WidgetsFollowNodeIdentityAcrossRebuilds) {
    auto model = std::make_shared<Model>();
    model->items = {"a", "b", "c"};
    auto& host = show(ui::Node(Fn<1>([model](ui::Context& cx) {
        auto& m = cx.observe(*model);
        return ui::VStack({.spacing = 0}, ui::Text("Count " + std::to_string(m.count.get())).accessibilityId("count"),
                          ui::ForEach(
                              m.items.get(), [](const std::string& s) { return s; },
                              [](const std::string& s) { return ui::Text(s).accessibilityId("row-" + s); }));
    })));

    GtkWidget* count = byId("count");
    GtkWidget* a = byId("row-a");
    Watch b(byId("row-b"));
    GtkWidget* c = byId("row-c");
    ASSERT_TRUE(count && a && b.widget && c);
    EXPECT_EQ(labelText(count), "Count 0");
    const auto before = host.counts();

    model->count = 1;
    model->items = {"c", "a", "d"};
    settle();

    EXPECT_EQ(byId("count"), count) << "a stable identity keeps its widget";
    EXPECT_EQ(labelText(count), "Count 1") << "and the widget shows the new state";
    EXPECT_EQ(byId("row-a"), a);
    EXPECT_EQ(byId("row-c"), c) << "a reordered row keeps its widget";
    GtkWidget* d = byId("row-d");
    EXPECT_TRUE(d && d != a && d != c) << "a new identity gets a new widget";
    EXPECT_EQ(b.widget, nullptr) << "the widget of an identity that left is destroyed";
    EXPECT_EQ(host.widgetById("row-b"), nullptr);
    EXPECT_EQ(host.counts().created - before.created, 1u);
    EXPECT_EQ(host.counts().destroyed - before.destroyed, 1u);

    // The box shows the rows in the new order.
    GtkWidget* box = gtk_widget_get_parent(a);
    std::vector<std::string> order;
    for (GtkWidget* w = gtk_widget_get_first_child(box); w; w = gtk_widget_get_next_sibling(w))
        order.push_back(labelText(w));
    EXPECT_EQ(order, (std::vector<std::string>{"Count 1", "c", "a", "d"}));

    // The host takes its widgets with it.
    Watch label(count), rows(box);
    host_.reset();
    EXPECT_EQ(label.widget, nullptr);
    EXPECT_EQ(rows.widget, nullptr);
}

// ---- Handlers -----------------------------------------------------------------

TEST_F(DisplayGtkHost, ButtonsAndGesturesRunTheHandlersOfTheLatestRebuild) {
    std::vector<std::string> log;
    auto& host = show(ui::Node(Fn<2>([&log](ui::Context& cx) {
        auto taps = cx.state("taps", 0);
        return ui::VStack(ui::Text("Taps " + std::to_string(taps.get())).accessibilityId("taps"),
                          ui::Button([taps] { taps.set(taps.get() + 1); }, ui::Text("Add")).accessibilityId("add"),
                          ui::Text("Row")
                              .accessibilityId("row")
                              .onTap([&log, n = taps.get()] { log.push_back("tap after " + std::to_string(n)); })
                              .onLongPress({.minimumDuration = 0.8, .action = [&log] { log.push_back("long press"); }}),
                          ui::ColorView(ui::colors::blue)
                              .frame({.width = 100, .height = 100})
                              .accessibilityId("panel")
                              .onDrag({.minimumDistance = 10,
                                       .onChanged =
                                           [&log](const ui::DragValue& v) {
                                               log.push_back("changed " + std::to_string(int(v.translation.width)) +
                                                             "," + std::to_string(int(v.translation.height)));
                                           },
                                       .onEnded =
                                           [&log](const ui::DragValue& v) {
                                               log.push_back("ended " + std::to_string(int(v.translation.width)) + "," +
                                                             std::to_string(int(v.translation.height)));
                                           }}));
    })));

    GtkWidget* button = byId("add");
    ASSERT_TRUE(GTK_IS_BUTTON(button));
    g_signal_emit_by_name(button, "clicked");
    settle();
    EXPECT_EQ(labelText(byId("taps")), "Taps 1");
    gtk_widget_activate(button);  // the keyboard's way: clicked after the press animation
    spinUntil([&] { return labelText(byId("taps")) == "Taps 2"; });
    EXPECT_EQ(labelText(byId("taps")), "Taps 2");

    GtkWidget* row = byId("row");
    auto* click = controllerOf(row, GTK_TYPE_GESTURE_CLICK);
    ASSERT_NE(click, nullptr);
    g_signal_emit_by_name(click, "released", 1, 5.0, 5.0);
    EXPECT_EQ(log, (std::vector<std::string>{"tap after 2"})) << "the handler of the latest rebuild runs";

    auto* press = controllerOf(row, GTK_TYPE_GESTURE_LONG_PRESS);
    ASSERT_NE(press, nullptr);
    EXPECT_DOUBLE_EQ(gtk_gesture_long_press_get_delay_factor(GTK_GESTURE_LONG_PRESS(press)), 0.8 / 0.5)
        << "0.8 s at GTK's default long-press time of 500 ms";
    g_signal_emit_by_name(press, "pressed", 5.0, 5.0);
    EXPECT_EQ(log.back(), "long press");

    log.clear();
    auto* drag = controllerOf(byId("panel"), GTK_TYPE_GESTURE_DRAG);
    ASSERT_NE(drag, nullptr);
    g_signal_emit_by_name(drag, "drag-begin", 10.0, 10.0);
    g_signal_emit_by_name(drag, "drag-update", 3.0, 4.0);  // 5 points: not yet a drag
    g_signal_emit_by_name(drag, "drag-update", 0.0, 40.0);
    g_signal_emit_by_name(drag, "drag-update", 0.0, 91.0);
    g_signal_emit_by_name(drag, "drag-end", 0.0, 91.0);
    EXPECT_EQ(log, (std::vector<std::string>{"changed 0,40", "changed 0,91", "ended 0,91"}));

    log.clear();
    g_signal_emit_by_name(drag, "drag-begin", 10.0, 10.0);
    g_signal_emit_by_name(drag, "drag-update", 2.0, 2.0);
    g_signal_emit_by_name(drag, "drag-end", 2.0, 2.0);
    EXPECT_TRUE(log.empty()) << "a move shorter than the minimum distance is no drag";
    (void)host;
}

// ---- Platform views -------------------------------------------------------------

struct FakeEngineView {
    std::string name = "engine";
};

TEST_F(DisplayGtkHost, PlatformViewWidgetIsMadeOnceAndLetsTouchesThroughTheChromeAboveIt) {
    auto engine = std::make_shared<FakeEngineView>();
    auto model = std::make_shared<Model>();
    int made = 0;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&made](const ui::PlatformViewArgs& args) {
        EXPECT_TRUE(args.as<FakeEngineView>());
        ++made;
        GtkWidget* w = gtk_drawing_area_new();
        gtk_widget_set_name(w, "engine");
        return w;
    };
    auto& host =
        show(ui::Node(Fn<3>([engine, model](ui::Context& cx) {
                 auto& m = cx.observe(*model);
                 auto web = ui::PlatformView("WebView", engine);
                 return ui::ZStack(m.flag.get() ? std::move(web).padding(ui::Edge::top, 20) : std::move(web),
                                   ui::VStack({.spacing = 0},
                                              ui::Text("Title " + std::to_string(m.count.get()))
                                                  .frame({.height = 44, .maxWidth = ui::infinity})
                                                  .background(ui::colors::white),
                                              ui::Spacer(), ui::ColorView(ui::colors::gray).frame({.height = 50})));
             })),
             {390, 844}, {}, options);

    const std::string id = identityOf(host, ui::NodeKind::platformView);
    GtkWidget* web = host.contentFor(id);
    ASSERT_NE(web, nullptr) << ui::dump(host.runtime().tree());
    EXPECT_STREQ(gtk_widget_get_name(web), "engine");
    GtkWidget* parent = gtk_widget_get_parent(web);
    for (int i = 1; i <= 3; ++i) {
        model->count = i;
        settle();
    }
    model->flag = true;  // the view is now wrapped differently: same widget
    settle();
    EXPECT_EQ(host.contentFor(id), web);
    model->flag = false;
    settle();
    EXPECT_EQ(made, 1) << "the platform view's widget is made once";
    EXPECT_EQ(host.contentFor(id), web);
    EXPECT_EQ(gtk_widget_get_parent(web), parent) << "and stays where it was";
    EXPECT_EQ(labelText(host.widgetFor(identityOf(host, ui::NodeKind::text))), "Title 3");

    // The chrome's empty middle lets pointer events reach the web view; the
    // bars themselves take them.
    GtkWidget* root = host.widget();
    EXPECT_EQ(gtk_widget_pick(root, 195, 400, GTK_PICK_DEFAULT), web);
    EXPECT_NE(gtk_widget_pick(root, 195, 20, GTK_PICK_DEFAULT), web);
    EXPECT_NE(gtk_widget_pick(root, 195, 820, GTK_PICK_DEFAULT), web);

    Watch gone(web);
    host_.reset();
    EXPECT_EQ(gone.widget, nullptr) << "nothing else held the platform widget";
}

// ---- Layout -----------------------------------------------------------------------

TEST_F(DisplayGtkHost, FramesPaddingsSafeAreaAndOffsetsPlaceWidgets) {
    // A 390 x 844 window with a 47-point top band and a 34-point bottom band.
    const EdgeInsets safe{47, 0, 34, 0};
    struct Case {
        const char* name;
        std::function<ui::Node()> node;
        graphene_rect_t expected;
    };
    const std::vector<Case> cases = {
        {"fixed frame, centred in the safe area",
         [] { return ui::ColorView(ui::colors::red).frame({.width = 100, .height = 50}).accessibilityId("x"); },
         GRAPHENE_RECT_INIT(145, 47 + (763 - 50) / 2.f, 100, 50)},
        {"flexible colour fills the safe area", [] { return ui::ColorView(ui::colors::red).accessibilityId("x"); },
         GRAPHENE_RECT_INIT(0, 47, 390, 763)},
        {"ignoring the safe area reaches the window's edges",
         [] { return ui::ColorView(ui::colors::red).ignoresSafeArea().accessibilityId("x"); },
         GRAPHENE_RECT_INIT(0, 0, 390, 844)},
        {"ignoring the top only",
         [] { return ui::ColorView(ui::colors::red).ignoresSafeArea({ui::Edge::top}).accessibilityId("x"); },
         GRAPHENE_RECT_INIT(0, 0, 390, 810)},
        {"padding then a fixed frame: the frame holds the padding",
         [] {
             return ui::VStack(
                 ui::ColorView(ui::colors::red).padding(10).frame({.width = 100, .height = 60}).accessibilityId("x"),
                 ui::Spacer());
         },
         GRAPHENE_RECT_INIT(155, 57, 80, 40)},
        {"a frame then padding: the padding is outside",
         [] {
             return ui::VStack(
                 ui::ColorView(ui::colors::red).frame({.width = 100, .height = 60}).accessibilityId("x").padding(10),
                 ui::Spacer());
         },
         GRAPHENE_RECT_INIT(145, 57, 100, 60)},
        {"leading alignment in a full-width frame",
         [] {
             return ui::VStack(ui::ColorView(ui::colors::red)
                                   .frame({.width = 40, .height = 40})
                                   .accessibilityId("x")
                                   .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading}),
                               ui::Spacer());
         },
         GRAPHENE_RECT_INIT(0, 47, 40, 40)},
        {"offset moves the drawing, not the slot",
         [] {
             return ui::VStack(
                 ui::ColorView(ui::colors::red).frame({.width = 40, .height = 40}).offset(10, 20).accessibilityId("x"),
                 ui::Spacer());
         },
         GRAPHENE_RECT_INIT(175 + 10, 47 + 20, 40, 40)},
        {"bottom of an HStack with a spacer",
         [] {
             return ui::VStack(
                 ui::Spacer(),
                 ui::HStack(ui::Spacer(),
                            ui::ColorView(ui::colors::red).frame({.width = 30, .height = 30}).accessibilityId("x")));
         },
         GRAPHENE_RECT_INIT(360, 810 - 30, 30, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.node(), {390, 844}, safe);
        GtkWidget* w = byId("x");
        ASSERT_NE(w, nullptr);
        // The node's own widget (the colour), under whatever layers it got.
        GtkWidget* colour = w;
        while (gtk_widget_get_first_child(colour)) colour = gtk_widget_get_last_child(colour);
        const graphene_rect_t got = bounds(colour);
        EXPECT_NEAR(got.origin.x, c.expected.origin.x, 1);
        EXPECT_NEAR(got.origin.y, c.expected.origin.y, 1);
        EXPECT_NEAR(got.size.width, c.expected.size.width, 1);
        EXPECT_NEAR(got.size.height, c.expected.size.height, 1);
        host_.reset();
        gtk_window_destroy(window_);
        window_ = nullptr;
        drain();
    }
}

TEST_F(DisplayGtkHost, ReportsTheWindowAndMeasuredSizes) {
    std::vector<Size> sizes, windowSizes;
    GtkHostOptions options;
    options.onSizeChange = [&windowSizes](Size s) { windowSizes.push_back(s); };
    auto& host = show(
        ui::Node(Fn<4>([&sizes](ui::Context& cx) {
            const auto g = cx.geometry();
            return ui::VStack(
                ui::Text(std::to_string(int(g.size.width)) + "x" + std::to_string(int(g.size.height)) + " top " +
                         std::to_string(int(g.safeAreaInsets.top)))
                    .accessibilityId("geometry"),
                ui::ColorView(ui::colors::green).frame({.width = 120, .height = 30}).onSizeChange([&sizes](Size s) {
                    sizes.push_back(s);
                }));
        })),
        {300, 500}, {20, 0, 10, 0}, options);
    EXPECT_EQ(labelText(byId("geometry")), "300x470 top 20");
    EXPECT_EQ(windowSizes, (std::vector<Size>{{300, 500}}));
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), (Size{120, 30}));

    host.setSafeArea({40, 0, 0, 0});
    settle();
    EXPECT_EQ(labelText(byId("geometry")), "300x460 top 40");
    EXPECT_EQ(sizes.size(), 1u) << "an unchanged size is reported once";
}

// ---- Drawing ------------------------------------------------------------------------

struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> data;  // BGRA premultiplied, as GDK downloads it
    std::array<int, 4> at(int x, int y) const {
        const guchar* p = &data[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
};

Pixels readPng(const std::string& path) {
    Pixels px;
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
    if (!texture) return px;
    px.width = gdk_texture_get_width(texture);
    px.height = gdk_texture_get_height(texture);
    px.data.resize(static_cast<std::size_t>(px.width) * px.height * 4);
    gdk_texture_download(texture, px.data.data(), static_cast<gsize>(px.width) * 4);
    g_object_unref(texture);
    return px;
}

TEST_F(DisplayGtkHost, SnapshotOfTheWindowShowsColoursShapesAndText) {
    auto& host = show(
        ui::ZStack(
            ui::ColorView(ui::colors::red).ignoresSafeArea(),
            ui::VStack(
                {.spacing = 20},
                ui::Text("Hello").font({.size = 30, .weight = ui::FontWeight::bold}).foregroundColor(ui::colors::white),
                ui::ColorView(ui::colors::blue).frame({.width = 100, .height = 100}).cornerRadius(20),
                ui::Circle().fill(ui::colors::green).frame({.width = 60, .height = 60}),
                ui::ColorView(ui::colors::black).frame({.width = 50, .height = 50}).rotation(45).opacity(0.5))),
        {200, 400}, {20, 0, 20, 0});
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_gtk_host_snapshot-" + std::to_string(::getpid()) + ".png"))
            .string();
    // The picture and the positions read below must be of one layout: a late
    // font or size change between them is waited out.
    GtkWidget* shape = host.widgetFor("/ZStack/1.VStack/2.Shape");
    ASSERT_NE(shape, nullptr);
    // The toolkit's GL renderer now and then pictures a drawn shape with the
    // pixels of one drawn before it (it keeps drawn content keyed by node), so
    // a picture that shows the circle as anything but a circle is taken again.
    auto circleDrawn = [&](const Pixels& p) {
        const graphene_rect_t c = bounds(shape);
        return p.width == 200 &&
               p.at(int(c.origin.x + 30), int(c.origin.y + 30)) == std::array<int, 4>{0, 255, 0, 255} &&
               p.at(int(c.origin.x + 2), int(c.origin.y + 2)) == std::array<int, 4>{255, 0, 0, 255};
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        const graphene_rect_t before = bounds(shape);
        ASSERT_TRUE(saveWidgetPng(host.widget(), path));
        const graphene_rect_t after = bounds(shape);
        if (graphene_rect_equal(&before, &after) && circleDrawn(readPng(path))) break;
        settle();
    }
    const Pixels px = readPng(path);
    ASSERT_EQ(px.width, 200);
    ASSERT_EQ(px.height, 400);

    std::set<std::array<int, 4>> colours;
    for (int y = 0; y < px.height; y += 3)
        for (int x = 0; x < px.width; x += 3) colours.insert(px.at(x, y));
    EXPECT_GT(colours.size(), 5u) << "not blank: " << path;

    EXPECT_EQ(px.at(2, 2), (std::array<int, 4>{255, 0, 0, 255})) << "the red ignores the safe area";
    // The blue square's centre, and its rounded corner showing the red.
    GtkWidget* blue = host.widgetFor("/ZStack/1.VStack/1.Color");
    ASSERT_NE(blue, nullptr);
    const graphene_rect_t b = bounds(blue);
    EXPECT_EQ(px.at(int(b.origin.x + 50), int(b.origin.y + 50)), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(px.at(int(b.origin.x + 1), int(b.origin.y + 1)), (std::array<int, 4>{255, 0, 0, 255}));
    const graphene_rect_t c = bounds(host.widgetFor("/ZStack/1.VStack/2.Shape"));
    EXPECT_EQ(px.at(int(c.origin.x + 30), int(c.origin.y + 30)), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(px.at(int(c.origin.x + 2), int(c.origin.y + 2)), (std::array<int, 4>{255, 0, 0, 255}))
        << "outside the circle";
    // The half-transparent black over red.
    const graphene_rect_t k = bounds(host.widgetFor("/ZStack/1.VStack/3.Color"));
    const auto mid = px.at(int(k.origin.x + k.size.width / 2), int(k.origin.y + k.size.height / 2));
    EXPECT_NEAR(mid[0], 128, 3);
    EXPECT_EQ(mid[1], 0);
    // The white text over red.
    const graphene_rect_t t = bounds(host.widgetFor("/ZStack/1.VStack/0.Text"));
    int white = 0;
    for (int y = int(t.origin.y); y < int(t.origin.y + t.size.height); ++y)
        for (int x = int(t.origin.x); x < int(t.origin.x + t.size.width); ++x)
            if (px.at(x, y)[1] > 200) ++white;
    EXPECT_GT(white, 50) << "the text was drawn in white";
}

// ---- Presentations ----------------------------------------------------------------

TEST_F(DisplayGtkHost, AlertsAreMessageDialogsBoundToTheirFlag) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> log;
    auto& host = show(ui::Node(Fn<5>([model, &log](ui::Context& cx) {
        auto& m = cx.observe(*model);
        return ui::Text("Body")
            .alert(ui::bind(model, &Model::flag),
                   {.title = "Delete Item",
                    .message = "Are you sure?",
                    .buttons = {{.label = "Delete",
                                 .role = ui::AlertButton::Role::destructive,
                                 .action = [&log] { log.push_back("deleted"); }},
                                ui::AlertButton::cancel([&log] { log.push_back("cancelled"); })}})
            .onChange(m.count.get(), [](int) {});
    })));
    EXPECT_EQ(host.alertDialog(), nullptr);

    model->flag = true;
    settle();
    GtkWidget* dialog = host.alertDialog();
    ASSERT_TRUE(dialog && GTK_IS_MESSAGE_DIALOG(dialog));
    gchar* title = nullptr;
    gchar* message = nullptr;
    g_object_get(dialog, "text", &title, "secondary-text", &message, nullptr);
    EXPECT_STREQ(title, "Delete Item");
    EXPECT_STREQ(message, "Are you sure?");
    g_free(title);
    g_free(message);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
    model->count = 1;  // a rebuild while shown keeps the same dialog
    settle();
    EXPECT_EQ(host.alertDialog(), dialog);

    ASSERT_TRUE(host.answerAlert("Delete"));
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"deleted"}));
    EXPECT_FALSE(model->flag.get()) << "a button closes the alert";
    EXPECT_EQ(host.alertDialog(), nullptr);

    model->flag = true;
    settle();
    Watch shown(host.alertDialog());
    ASSERT_NE(shown.widget, nullptr);
    gtk_dialog_response(GTK_DIALOG(shown.widget), GTK_RESPONSE_DELETE_EVENT);  // Escape
    settle();
    EXPECT_EQ(log.back(), "cancelled") << "closing it counts as the cancel button";
    EXPECT_FALSE(model->flag.get());

    model->flag = true;
    settle();
    Watch again(host.alertDialog());
    model->flag = false;  // the app takes it down itself
    settle();
    EXPECT_EQ(again.widget, nullptr);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(DisplayGtkHost, SheetsAndCoversAreLayersOverTheScreen) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> log;
    auto& host =
        show(ui::Node(Fn<6>([model, &log](ui::Context& cx) {
                 cx.observe(*model);
                 return ui::Text("Screen")
                     .accessibilityId("screen")
                     .sheet(ui::bind(model, &Model::sheet),
                            [] { return ui::ColorView(ui::colors::green).accessibilityId("sheet"); })
                     .fullScreenCover(ui::bind(model, &Model::flag),
                                      [] { return ui::Text("Cover").accessibilityId("cover"); },
                                      {.onDismiss = [&log] { log.push_back("dismissed"); }, .clearBackground = true});
             })),
             {390, 844}, {47, 0, 34, 0});
    EXPECT_EQ(host.widgetById("cover"), nullptr);
    model->flag = true;
    settle();
    GtkWidget* cover = host.widgetById("cover");
    ASSERT_NE(cover, nullptr);
    EXPECT_NE(gtk_widget_get_ancestor(cover, GTK_TYPE_OVERLAY), nullptr);
    // Over the screen: a pick in the middle lands in the cover's layer, not the screen.
    GtkWidget* picked = gtk_widget_pick(host.widget(), 10, 400, GTK_PICK_DEFAULT);
    EXPECT_FALSE(picked && gtk_widget_is_ancestor(byId("screen"), picked));
    const graphene_rect_t r = bounds(cover);
    EXPECT_NEAR(r.origin.y + r.size.height / 2, 47 + 763 / 2.0, 2) << "centred in the safe area";

    ASSERT_TRUE(host.dismissPresentation());
    settle();
    EXPECT_EQ(host.widgetById("cover"), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"dismissed"}));
    EXPECT_FALSE(host.dismissPresentation());

    // A sheet: a panel from just under the top band to the window's bottom,
    // its content inside the bottom band; Escape pulls it down.
    model->sheet = true;
    settle();
    GtkWidget* sheet = host.widgetById("sheet");
    ASSERT_NE(sheet, nullptr);
    const graphene_rect_t s = bounds(sheet);
    EXPECT_NEAR(s.origin.y, 47 + 10, 1);
    EXPECT_NEAR(s.origin.y + s.size.height, 844 - 34, 1);
    EXPECT_NEAR(s.size.width, 390, 1);
    auto* keys = controllerOf(GTK_WIDGET(window_), GTK_TYPE_EVENT_CONTROLLER_KEY);
    ASSERT_NE(keys, nullptr);
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 9u, GdkModifierType(0), &handled);
    EXPECT_TRUE(handled);
    settle();
    EXPECT_FALSE(model->sheet.get());
    EXPECT_EQ(host.widgetById("sheet"), nullptr);
}

TEST_F(DisplayGtkHost, PagerShowsTheSelectedPageAndSwipesChangeTheSelection) {
    auto& host = show(ui::Node(Fn<7>([](ui::Context& cx) {
        auto page = cx.state("page", 20);
        return ui::VStack(ui::Text("Page " + std::to_string(page.get())).accessibilityId("current"),
                          ui::Pager({.selection = page.binding(), .showsIndexDots = true},
                                    ui::ForEach(
                                        std::vector<int>{10, 20, 30}, [](int i) { return i; },
                                        [](int i) { return ui::Text("Content " + std::to_string(i)).tag(i); }))
                              .accessibilityId("pager"));
    })));
    GtkWidget* pager = host.contentFor(identityOf(host, ui::NodeKind::pager));
    ASSERT_NE(pager, nullptr);
    GtkWidget* stack = gtk_widget_get_first_child(pager);
    ASSERT_TRUE(GTK_IS_STACK(stack));
    EXPECT_EQ(labelText(gtk_stack_get_visible_child(GTK_STACK(stack))), "Content 20") << "the page tagged 20";

    auto* swipe = controllerOf(stack, GTK_TYPE_GESTURE_SWIPE);
    ASSERT_NE(swipe, nullptr);
    g_signal_emit_by_name(swipe, "swipe", -800.0, 10.0);  // towards the left: the next page
    settle();
    EXPECT_EQ(labelText(byId("current")), "Page 30");
    EXPECT_EQ(labelText(gtk_stack_get_visible_child(GTK_STACK(stack))), "Content 30");
    g_signal_emit_by_name(swipe, "swipe", -800.0, 0.0);  // no page after the last
    g_signal_emit_by_name(swipe, "swipe", 20.0, 600.0);  // mostly vertical: not a page swipe
    settle();
    EXPECT_EQ(labelText(byId("current")), "Page 30");
    for (int i = 0; i < 2; ++i) {
        g_signal_emit_by_name(swipe, "swipe", 800.0, 0.0);
        settle();
    }
    EXPECT_EQ(labelText(byId("current")), "Page 10");
}

// ---- Toasts ---------------------------------------------------------------------------

TEST_F(DisplayGtkHost, ToastIsADarkBoxFortyPointsAboveTheBottom) {
    auto& host = show(ui::ColorView(ui::colors::white), {390, 844}, {47, 0, 34, 0});
    GtkWidget* empty = addToast(host.layers(), "");
    GtkWidget* toast = addToast(host.layers(), "File Downloaded in App Directory");
    EXPECT_TRUE(isToast(toast));
    EXPECT_EQ(gtk_widget_get_opacity(toast), 0) << "the caller fades it in";
    settle();
    const graphene_rect_t e = bounds(empty);
    EXPECT_EQ(e.size.width, 30) << "an empty message: the insets alone";
    EXPECT_EQ(e.size.height, 30);
    const graphene_rect_t t = bounds(toast);
    EXPECT_NEAR(t.origin.y + t.size.height, 844 - 40, 0.5) << "the window's edge, not the safe area";
    EXPECT_NEAR(t.origin.x + t.size.width / 2, 195, 1);
    EXPECT_GT(t.size.width, 30);
    EXPECT_LT(t.size.height, 60) << "one line";

    gtk_widget_set_opacity(toast, 1);
    Watch gone(toast);
    removeToast(empty);
    removeToast(toast);
    settle();
    EXPECT_EQ(gone.widget, nullptr) << "a removed toast is destroyed";
}

// ---- Images ---------------------------------------------------------------------------

std::string pngBytes(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0.5, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        +[](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

// Serves one body to every request on a loopback port.
class OneFileServer {
public:
    explicit OneFileServer(std::string body) : body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] {
            while (true) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) close(c);
                    return;
                }
                char buffer[4096];
                (void)!read(c, buffer, sizeof buffer);
                const std::string head =
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body_.size()) +
                    "\r\nConnection: close\r\n\r\n";
                (void)!write(c, head.data(), head.size());
                (void)!write(c, body_.data(), body_.size());
                close(c);
                ++served_;
            }
        });
    }
    ~OneFileServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int served() const { return served_; }

private:
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

TEST_F(DisplayGtkHost, ImagesFromResourcesTheWebAndTheIconPort) {
    const auto dir = std::filesystem::temp_directory_path() / "twk_gtk_host_resources";
    std::filesystem::create_directories(dir);
    {
        const std::string png = pngBytes(40, 20);
        FILE* f = std::fopen((dir / "logo@2x.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    OneFileServer server(pngBytes(12, 6));
    platform::services().urlLoader = std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{});
    Image rendered;
    rendered.width = rendered.height = 16;
    rendered.pixelWidth = rendered.pixelHeight = 32;
    rendered.rgba = std::make_shared<std::vector<std::uint8_t>>(32 * 32 * 4, 200);

    GtkHostOptions options;
    options.resources = dir;
    auto& host = show(
        ui::VStack(ui::NamedImage("logo").accessibilityId("named"),
                   ui::RemoteImage(server.url("/pic.png")).accessibilityId("remote"),
                   ui::RemoteImage(server.url("/same.png")).resizable().frame({.width = 50, .height = 50}),
                   ui::RenderedImage(rendered).accessibilityId("rendered"),
                   ui::SystemImage("xmark").resizable().frame({.width = 13, .height = 13}).accessibilityId("symbol"),
                   ui::NamedImage("missing").accessibilityId("missing")),
        {390, 844}, {}, options);

    auto sizeOf = [&](const char* id) {
        const graphene_rect_t r = bounds(byId(id));
        return std::make_pair(int(r.size.width), int(r.size.height));
    };
    EXPECT_EQ(sizeOf("named"), std::make_pair(20, 10)) << "a @2x image shows at half its pixels";
    EXPECT_EQ(sizeOf("rendered"), std::make_pair(16, 16)) << "a rendered image at its point size";
    EXPECT_EQ(sizeOf("missing"), std::make_pair(0, 0)) << "a missing image takes no room";
    GtkWidget* symbol = host.contentFor("/VStack/4.Image");
    ASSERT_TRUE(symbol && GTK_IS_IMAGE(symbol));
    EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(symbol)), "window-close-symbolic");
    EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(symbol)), 13);

    spinUntil([&] { return sizeOf("remote").first == 12; });
    settle();
    EXPECT_EQ(sizeOf("remote"), std::make_pair(12, 6)) << "the remote image arrived";
    EXPECT_EQ(server.served(), 2);
}

// Remote images from a loopback server, through the app's URL loader with one
// transfer at a time (a transfer that never ends holds it).
class DisplayGtkHostRemote : public DisplayGtkHost {
protected:
    void SetUp() override {
        DisplayGtkHost::SetUp();
        if (IsSkipped()) return;
        desktop_test::writeFile(site / "wide.png", desktop_test::blackPng(3000, 1500));
        desktop_test::writeFile(site / "huge.png", desktop_test::blackPng(5000, 4000));
        desktop_test::writeFile(site / "small.png", desktop_test::blackPng(40, 20));
        ASSERT_TRUE(server.start(site.path()));
        platform::services().urlLoader = std::make_shared<net::CurlUrlLoader>(
            net::CurlUrlLoader::Options{.temporaryDirectory = temporary.path(), .maxConcurrentTransfers = 1});
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    GdkPaintable* shownImage(GtkHost& host, const char* id) {
        GtkWidget* picture =
            desktop_test::findWidget(host.widgetById(id), [](GtkWidget* w) { return GTK_IS_PICTURE(w); });
        return picture ? gtk_picture_get_paintable(GTK_PICTURE(picture)) : nullptr;
    }

    desktop_test::TempFolder site;
    desktop_test::TempFolder temporary;
    test_support::FixtureServer server;
};

TEST_F(DisplayGtkHostRemote, AnImageIsDecodedNoLargerThanTheWindowAndAHugeOneFailsWithoutAPicture) {
    std::optional<ui::Size> loaded;
    std::vector<std::string> failed;
    auto wide =
        ui::RemoteImage(url("/wide.png")).resizable().frame({.width = 300, .height = 150}).accessibilityId("wide");
    wide.args<ui::ImageArgs>().onLoaded = [&](ui::Size pixels) { loaded = pixels; };
    wide.args<ui::ImageArgs>().onFailed = [&] { failed.push_back("wide"); };
    auto huge = ui::RemoteImage(url("/huge.png")).accessibilityId("huge");
    huge.args<ui::ImageArgs>().onLoaded = [&](ui::Size) { failed.push_back("huge shown"); };
    huge.args<ui::ImageArgs>().onFailed = [&] { failed.push_back("huge"); };
    auto& host = show(ui::VStack(std::move(wide), std::move(huge)));

    ASSERT_TRUE(spinUntil([&] { return loaded && !failed.empty(); }, 30));
    EXPECT_EQ(failed, std::vector<std::string>{"huge"}) << "a 20-megapixel image fails as a failed download";
    EXPECT_EQ(shownImage(host, "huge"), nullptr);
    EXPECT_EQ(*loaded, (ui::Size{3000, 1500})) << "the view learns the size the file announced";
    GdkPaintable* shown = shownImage(host, "wide");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(shown), 844) << "decoded at most at the window's longer side";
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 1688);
}

TEST_F(DisplayGtkHostRemote, AnImageWhoseViewLeftIsNoLongerFetched) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> told;
    show(ui::Node(Fn<40>([this, model, &told](ui::Context& cx) {
        auto& m = cx.observe(*model);
        // First an image whose body never ends, then, in its place, another one.
        auto image = ui::RemoteImage(url(m.flag.get() ? "/small.png" : "/files/endless?chunk=64&interval_ms=50"));
        image.args<ui::ImageArgs>().onLoaded = [&told](ui::Size) { told.push_back("loaded"); };
        image.args<ui::ImageArgs>().onFailed = [&told] { told.push_back("failed"); };
        return m.count.get() == 0 ? std::move(image) : ui::Text("gone");
    })));
    model->count = 1;  // the endless image's view leaves
    settle();
    model->count = 0;
    model->flag = true;  // another image comes: it needs the loader's only slot
    ASSERT_TRUE(spinUntil([&] { return !told.empty(); }, 30)) << "the left view's transfer still holds the loader";
    EXPECT_EQ(told, std::vector<std::string>{"loaded"});
}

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

GtkWidget* innermost(GtkWidget* w) {
    while (w && gtk_widget_get_first_child(w)) w = gtk_widget_get_first_child(w);
    return w;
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
    const graphene_rect_t b = bounds(gtk_widget_get_parent(label));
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

TEST_F(DisplayGtkHost, AnEmptyToastIsTheInsetsAlone) {
    auto toasts = std::make_shared<app::ToastHost>();
    auto& host = show(ui::Node(app::ToastOverlay({.host = toasts})), {390, 844});
    app::Toast::show("", toasts);
    spinUntil([&] { return host.widgetById(app::kToastId) != nullptr; });
    settle();
    GtkWidget* box = byId(app::kToastId);
    ASSERT_NE(box, nullptr);
    const graphene_rect_t b = bounds(box);
    EXPECT_EQ(b.size.width, 30);
    EXPECT_EQ(b.size.height, 30);
    EXPECT_EQ(b.origin.y + b.size.height, 844 - 40);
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

// ---- Common components as the desktop draws them -------------------------------------

TEST_F(DisplayGtkHost, BandsTextPillButtonAndDividerKeepTheirMeasures) {
    // The first window's insets decide whether the bands show at all.
    auto windows = std::make_shared<PreviewWindowEnvironment>(Size{600, 800}, EdgeInsets{47, 0, 34, 0}, 2.0);
    Services s = services();
    s.windows = windows;
    installServices(s);
    int taps = 0;
    auto& host =
        show(ui::ZStack(
                 ui::ColorView(ui::colors::white).ignoresSafeArea(),
                 ui::VStack({.spacing = 10},
                            ui::Node(app::CustomTextView(
                                         {.textColor = "#FF0000", .text = "Styled", .fontWeight = 700, .fontSize = 30}))
                                .accessibilityId("text"),
                            ui::Node(app::ButtonWithText({.text = "Go",
                                                          .textColor = "#FFFFFF",
                                                          .roundedCornerPercent = 50,
                                                          .btnBGColor = "#0000FF",
                                                          .borderColor = "#00FF00",
                                                          .borderWidth = 4,
                                                          .screenWidth = 600,
                                                          .action = [&taps] { ++taps; }}))
                                .accessibilityId("button"),
                            ui::Node(app::CustomDivider()).accessibilityId("divider"), ui::Spacer()),
                 ui::Node(app::StatusBarAndBottomNotch({.showStatusBar = true,
                                                        .showBottomNotchBar = true,
                                                        .statusBarColor = ui::Binding<std::string>::constant("#00FF00"),
                                                        .bottomNotchColor = "#FF00FF"}))),
             {600, 800}, {47, 0, 34, 0});

    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_gtk_host_components-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), path));
    const Pixels px = readPng(path);
    using RGBA = std::array<int, 4>;

    // The bands cover exactly the status-bar and home-indicator areas.
    const graphene_rect_t top = bounds(innermost(byId(app::kStatusBarBandId)));
    EXPECT_EQ(top.origin.y, 0);
    EXPECT_EQ(top.size.height, 47);
    EXPECT_EQ(top.size.width, 600);
    const graphene_rect_t bottom = bounds(innermost(byId(app::kBottomNotchBandId)));
    EXPECT_EQ(bottom.origin.y, 800 - 34);
    EXPECT_EQ(bottom.size.height, 34);
    EXPECT_EQ(px.at(300, 2), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(px.at(300, 46), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(px.at(300, 48), (RGBA{255, 255, 255, 255})) << "nothing of the band below the status bar";
    EXPECT_EQ(px.at(300, 797), (RGBA{255, 0, 255, 255}));
    EXPECT_EQ(px.at(300, 764), (RGBA{255, 255, 255, 255}));

    // The text: 30 points, bold, in red.
    const graphene_rect_t t = bounds(byId("text"));
    EXPECT_GE(t.size.height, 30);
    EXPECT_LT(t.size.height, 45);
    int red = 0;
    for (int y = int(t.origin.y); y < int(t.origin.y + t.size.height); ++y)
        for (int x = int(t.origin.x); x < int(t.origin.x + t.size.width); ++x)
            if (px.at(x, y) == RGBA{255, 0, 0, 255}) ++red;
    EXPECT_GT(red, 60) << "solid red strokes of a bold face";

    // The pill: 400 wide on a 600-point screen, 45 high, corners of 22.5
    // points, a 4-point green outline over the blue.
    const graphene_rect_t b = bounds(byId("button"));
    EXPECT_EQ(b.size.width, 400);
    EXPECT_EQ(b.size.height, 45);
    EXPECT_NEAR(b.origin.x + b.size.width / 2, 300, 1) << "centred";
    const int bx = int(b.origin.x), by = int(b.origin.y);
    EXPECT_EQ(px.at(bx + 30, by + 10), (RGBA{0, 0, 255, 255})) << "the fill";
    EXPECT_EQ(px.at(bx + 200, by), (RGBA{0, 255, 0, 255})) << "the outline along the top edge";
    EXPECT_EQ(px.at(bx + 2, by + 2), (RGBA{255, 255, 255, 255})) << "outside the round corner";
    std::function<GtkWidget*(GtkWidget*)> findButton = [&](GtkWidget* w) -> GtkWidget* {
        if (GTK_IS_BUTTON(w)) return w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* found = findButton(c)) return found;
        return nullptr;
    };
    GtkWidget* button = findButton(byId("button"));
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button, "clicked");
    EXPECT_EQ(taps, 1);

    // The divider: the thinnest line the display has, across the stack,
    // translucent grey over white.
    const graphene_rect_t d = bounds(byId("divider"));
    EXPECT_EQ(d.size.height, 1);
    EXPECT_EQ(d.size.width, 600);
    // One row of translucent grey (at most half the grey's strength: the
    // software picture spreads the line's 0.4 points over its row), white on
    // either side.
    const RGBA line = px.at(300, int(d.origin.y));
    EXPECT_GE(line[0], (128 + 255) / 2 - 3);
    EXPECT_LT(line[0], 250);
    EXPECT_EQ(line[0], line[2]);
    EXPECT_EQ(px.at(300, int(d.origin.y) - 1), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(px.at(300, int(d.origin.y) + 1), (RGBA{255, 255, 255, 255}));
}

// ---- Page-load indicators ------------------------------------------------------

// The first widget at or under `w` that `is` accepts.
GtkWidget* findWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& is) {
    if (!w || is(w)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = findWidget(c, is)) return found;
    return nullptr;
}

// Installs a console that keeps the lines written to it.
std::shared_ptr<headless::RecordingConsole> recordConsole() {
    auto console = std::make_shared<headless::RecordingConsole>();
    Services s = services();
    s.console = console;
    installServices(s);
    return console;
}

TEST_F(DisplayGtkHost, PageLoadIndicatorsDrawTheBarATurningSpinnerAndAPlayingAnimation) {
    const auto console = recordConsole();
    core::NavigationLoader bar;
    bar.type = core::NavigationLoaderType::ProgressBar;
    bar.bgColor = "#00FF00";
    core::NavigationLoader animation;
    animation.type = core::NavigationLoaderType::VectorAnimation;
    animation.animationBgColor = "#FFFF00";
    GtkHostOptions options;
    options.resources = std::filesystem::path(TWK_SOURCE_DIR) / "tests" / "fixtures";
    auto& host = show(
        ui::ZStack(
            ui::ColorView(ui::colors::white).ignoresSafeArea(),
            ui::VStack({.spacing = 0},
                       ui::Node(app::PageLoadingIndicator({.data = bar,
                                                           .progress = ui::Binding<double>::constant(0.5),
                                                           .screenHeight = 60,
                                                           .screenWidth = 390}))
                           .frame({.height = 60}),
                       ui::Node(app::CircularProgressBar({.indicatorColor = "#FF0000", .bgColor = "#0000FF"}))
                           .frame({.height = 100}),
                       ui::Node(app::PageLoadingIndicator({.data = animation, .screenHeight = 300, .screenWidth = 390}))
                           .frame({.height = 300}),
                       ui::Spacer())),
        {390, 600}, {}, options);

    // The bar: a GTK progress bar at half, at the top edge over the 4-point track.
    GtkWidget* progress = findWidget(byId(app::kProgressBarId), [](GtkWidget* w) { return GTK_IS_PROGRESS_BAR(w); });
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)), 0.5);
    const graphene_rect_t barBounds = bounds(byId(app::kProgressBarId));
    const graphene_rect_t track = bounds(byId(app::kProgressTrackId));
    EXPECT_EQ(barBounds.origin.y, 0);
    EXPECT_EQ(barBounds.size.width, 390);
    EXPECT_EQ(track.origin.y, 0);
    EXPECT_EQ(track.size.height, 4);
    EXPECT_EQ(track.size.width, 390);

    // The spinner: the ring's layer turns on the frame clock, cycle after
    // cycle, and never rests.
    GtkWidget* turning = gtk_widget_get_first_child(byId(app::kSpinnerRingId));
    ASSERT_TRUE(hostwidgets::isLayer(turning));
    std::set<int> angles;
    // Sampled every 0.1 s until five of the twelve 30-degree sectors were
    // seen (or 6 s went by), so a busy machine's slow frames do not fail it.
    for (int i = 0; i < 60 && angles.size() < 5; ++i) {
        spinUntil([] { return false; }, 0.1);
        const double a = hostwidgets::layerLayout(turning).rotationDegrees;
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 360);
        angles.insert(static_cast<int>(a / 30));
    }
    EXPECT_GE(angles.size(), 5u) << "the ring went round";
    EXPECT_GE(host.counts().animating, 1u);
    const graphene_rect_t ring = bounds(byId(app::kSpinnerRingId));
    EXPECT_EQ(ring.size.width, 25);
    EXPECT_EQ(bounds(byId(app::kSpinnerDiscId)).size.width, 50);

    // The animation: rlottie frames at 170 x 170 on the 200-point background,
    // advancing while it plays.
    GtkWidget* player = findWidget(byId(app::kLoaderAnimationId), host::isVectorAnimation);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(host::vectorAnimationTicking(player));
    const graphene_rect_t a = bounds(byId(app::kLoaderAnimationId));
    EXPECT_EQ(a.size.width, 170);
    EXPECT_EQ(a.size.height, 170);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_page_loaders-" + std::to_string(::getpid()) + ".png")).string();
    // On a loaded machine a picture can catch a layout still being done: it
    // is taken again until the disc stands where it stood before it.
    // The toolkit's GL renderer now and then pictures a drawn shape with the
    // pixels of one drawn before it (it keeps drawn content keyed by node): a
    // picture without the blue disc is taken again.
    auto discDrawn = [&](const Pixels& p) {
        const graphene_rect_t disc = bounds(byId(app::kSpinnerDiscId));
        return p.width == 390 &&
               p.at(int(disc.origin.x + 25), int(disc.origin.y + 45)) == std::array<int, 4>{0, 0, 255, 255};
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        settle();
        const graphene_rect_t before = bounds(byId(app::kSpinnerDiscId));
        ASSERT_TRUE(saveWidgetPng(host.widget(), path));
        settle();
        const graphene_rect_t after = bounds(byId(app::kSpinnerDiscId));
        if (graphene_rect_equal(&before, &after) && discDrawn(readPng(path))) break;
    }
    const std::size_t first = host::vectorAnimationShownFrame(player);
    spinUntil([&] { return host::vectorAnimationShownFrame(player) != first; }, 2);
    EXPECT_NE(host::vectorAnimationShownFrame(player), first) << "the animation plays";
    EXPECT_TRUE(console->lines().empty());

    using RGBA = std::array<int, 4>;
    const Pixels px = readPng(path);
    ASSERT_EQ(px.width, 390);
    // The bar is 4 points high like the track and covers it: its fill in the
    // tint up to half the width, the toolkit's unfilled part after it.
    EXPECT_EQ(px.at(50, 1), (RGBA{0, 41, 255, 255})) << "the filled half";
    EXPECT_NE(px.at(300, 1), (RGBA{0, 41, 255, 255})) << "the unfilled half";
    EXPECT_NE(px.at(300, 1), (RGBA{255, 255, 255, 255})) << "the unfilled half";
    EXPECT_EQ(px.at(200, 4), (RGBA{255, 255, 255, 255})) << "nothing below the top strip";
    const graphene_rect_t disc = bounds(byId(app::kSpinnerDiscId));
    int red = 0, blue = 0;
    for (int y = int(disc.origin.y); y < int(disc.origin.y + 50); ++y)
        for (int x = int(disc.origin.x); x < int(disc.origin.x + 50); ++x) {
            if (px.at(x, y) == RGBA{255, 0, 0, 255}) ++red;
            if (px.at(x, y) == RGBA{0, 0, 255, 255}) ++blue;
        }
    EXPECT_GT(red, 60) << "the ring";
    EXPECT_GT(blue, 1000) << "the disc";
    const graphene_rect_t bg = bounds(byId(app::kLoaderBackgroundId));
    EXPECT_EQ(bg.size.width, 200);
    EXPECT_EQ(px.at(int(bg.origin.x + 100), int(bg.origin.y + 5)), (RGBA{255, 255, 0, 255})) << "the background";
    EXPECT_EQ(px.at(int(bg.origin.x + 1), int(bg.origin.y + 1)), (RGBA{255, 255, 255, 255})) << "its round corner";
    int square = 0;  // the fixture's orange-red square, somewhere along its way
    for (int y = int(a.origin.y); y < int(a.origin.y + a.size.height); ++y)
        for (int x = int(a.origin.x); x < int(a.origin.x + a.size.width); ++x)
            if (const RGBA c = px.at(x, y); c[0] > 200 && c[1] < 80 && c[2] < 60) ++square;
    EXPECT_GT(square, 1500) << path;
}

TEST_F(DisplayGtkHost, AMissingAnimationFileIsOneLineAndDrawsOnlyTheBackground) {
    const auto console = recordConsole();
    desktop_test::TempFolder empty;
    core::NavigationLoader animation;
    animation.type = core::NavigationLoaderType::VectorAnimation;
    animation.animationSize = core::NavigationLoaderAnimationSize::FIXED_SIZE;
    animation.width = 60;  // the animation's frame would be negative: it is 0
    animation.height = 60;
    GtkHostOptions options;
    options.resources = empty.path();
    auto& host = show(ui::Node(app::PageLoadingIndicator({.data = animation, .screenHeight = 600, .screenWidth = 390})),
                      {390, 600}, {}, options);
    EXPECT_EQ(console->lines(), std::vector<std::string>{"Vector animation \"pageLoader\" not found: " +
                                                         (empty.path() / "pageLoader.json").string()});
    GtkWidget* player = findWidget(byId(app::kLoaderAnimationId), host::isVectorAnimation);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(host::vectorAnimationTicking(player));
    EXPECT_EQ(bounds(byId(app::kLoaderAnimationId)).size.width, 0);
    EXPECT_EQ(bounds(byId(app::kLoaderBackgroundId)).size.width, 60);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_missing_animation-" + std::to_string(::getpid()) + ".png"))
            .string();
    EXPECT_TRUE(saveWidgetPng(host.widget(), path));
}

}  // namespace
}  // namespace twk::platform::desktop
