// The GTK host of the view runtime, on a real display (run under xvfb-run:
// the ctest entry labelled e2e): widgets by node identity, handlers,
// platform views and layout. Without a display every test here skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/GtkHostFixture.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

// ---- Identity -----------------------------------------------------------------

TEST_F(DisplayGtkHost, WidgetsFollowNodeIdentityAcrossRebuilds) {
    auto model = std::make_shared<Model>();
    // Rows are keyed by their own string, not by their position, so a row can move in the list and
    // still be the same row.
    model->items = {"a", "b", "c"};
    auto& host = show(ui::Node(Fn<1>([model](ui::Context& cx) {
        auto& m = cx.observe(*model);
        return ui::VStack({.spacing = 0}, ui::Text("Count " + std::to_string(m.count.get())).accessibilityId("count"),
                          ui::ForEach(
                              m.items.get(), [](const std::string& s) { return s; },
                              [](const std::string& s) { return ui::Text(s).accessibilityId("row-" + s); }));
    })));

    // The widgets expected to survive are kept as plain pointers for comparison. Row b is expected
    // to be destroyed, so it is held through a Watch, whose pointer is cleared when that happens.
    GtkWidget* count = byId("count");
    GtkWidget* a = byId("row-a");
    Watch b(byId("row-b"));
    GtkWidget* c = byId("row-c");
    ASSERT_TRUE(count && a && b.widget && c);
    EXPECT_EQ(labelText(count), "Count 0");
    // A copy of the running totals, taken after the first build so that the differences below
    // cover the update alone.
    const auto before = host.counts();

    model->count = 1;
    // One update that does three things at once: it drops b, swaps the order of a and c, and adds
    // d. Both writes are made before settling.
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
    // Exactly one widget made, for d, and one destroyed, for b. Rebuilding the whole list would
    // pass the order check below but fail here.
    EXPECT_EQ(host.counts().created - before.created, 1u);
    EXPECT_EQ(host.counts().destroyed - before.destroyed, 1u);

    // The box shows the rows in the new order.
    GtkWidget* box = gtk_widget_get_parent(a);
    // Walking the siblings reads the order GTK really holds, which the lookups by id cannot show.
    // The count label shares the box with the rows, so it comes first.
    std::vector<std::string> order;
    for (GtkWidget* w = gtk_widget_get_first_child(box); w; w = gtk_widget_get_next_sibling(w))
        order.push_back(labelText(w));
    EXPECT_EQ(order, (std::vector<std::string>{"Count 1", "c", "a", "d"}));

    // The host takes its widgets with it.
    Watch label(count), rows(box);
    // The reference named host is dead from here on; the remaining checks go through the two
    // Watches.
    host_.reset();
    EXPECT_EQ(label.widget, nullptr);
    EXPECT_EQ(rows.widget, nullptr);
}

// ---- Handlers -----------------------------------------------------------------

TEST_F(DisplayGtkHost, ButtonsAndGesturesRunTheHandlersOfTheLatestRebuild) {
    std::vector<std::string> log;
    auto& host = show(ui::Node(Fn<2>([&log](ui::Context& cx) {
        // The counter lives in the view's own state, and the button's handler holds a handle to
        // it. The tap handler on the row instead copies the number as n when the body runs, so its
        // log entry tells which rebuild it came from.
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
                                               // Translations are cut to whole numbers to give log
                                               // entries that compare exactly.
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
    // Emitting the signal calls the handler at once, so one settle is enough to see the new label.
    g_signal_emit_by_name(button, "clicked");
    settle();
    EXPECT_EQ(labelText(byId("taps")), "Taps 1");
    gtk_widget_activate(button);  // the keyboard's way: clicked after the press animation
    // Activation does not emit clicked right away, so the test waits for the label to change; the
    // comparison after it reports a failure if it never does.
    spinUntil([&] { return labelText(byId("taps")) == "Taps 2"; });
    EXPECT_EQ(labelText(byId("taps")), "Taps 2");

    GtkWidget* row = byId("row");
    auto* click = controllerOf(row, GTK_TYPE_GESTURE_CLICK);
    ASSERT_NE(click, nullptr);
    // The arguments are the press count and the position. Two taps on the button came first, so a
    // handler left over from the first build would log "tap after 0".
    g_signal_emit_by_name(click, "released", 1, 5.0, 5.0);
    EXPECT_EQ(log, (std::vector<std::string>{"tap after 2"})) << "the handler of the latest rebuild runs";

    auto* press = controllerOf(row, GTK_TYPE_GESTURE_LONG_PRESS);
    ASSERT_NE(press, nullptr);
    // GTK takes the delay as a factor of its default time, here 0.8 / 0.5 = 1.6.
    EXPECT_DOUBLE_EQ(gtk_gesture_long_press_get_delay_factor(GTK_GESTURE_LONG_PRESS(press)), 0.8 / 0.5)
        << "0.8 s at GTK's default long-press time of 500 ms";
    g_signal_emit_by_name(press, "pressed", 5.0, 5.0);
    EXPECT_EQ(log.back(), "long press");

    log.clear();
    auto* drag = controllerOf(byId("panel"), GTK_TYPE_GESTURE_DRAG);
    ASSERT_NE(drag, nullptr);
    // drag-begin gives the starting point; the updates and the end give offsets from that point,
    // not positions and not steps since the last update.
    g_signal_emit_by_name(drag, "drag-begin", 10.0, 10.0);
    g_signal_emit_by_name(drag, "drag-update", 3.0, 4.0);  // 5 points: not yet a drag
    // An offset of 40 passes the minimum of 10, so reporting starts here with the full offset from
    // the start. The earlier move of (3, 4) leaves no entry.
    g_signal_emit_by_name(drag, "drag-update", 0.0, 40.0);
    g_signal_emit_by_name(drag, "drag-update", 0.0, 91.0);
    g_signal_emit_by_name(drag, "drag-end", 0.0, 91.0);
    EXPECT_EQ(log, (std::vector<std::string>{"changed 0,40", "changed 0,91", "ended 0,91"}));

    log.clear();
    g_signal_emit_by_name(drag, "drag-begin", 10.0, 10.0);
    // The offset (2, 2) is about 2.8 points long, below the minimum of 10. The end must stay
    // silent too: no onEnded without an onChanged before it.
    g_signal_emit_by_name(drag, "drag-update", 2.0, 2.0);
    g_signal_emit_by_name(drag, "drag-end", 2.0, 2.0);
    EXPECT_TRUE(log.empty()) << "a move shorter than the minimum distance is no drag";
    (void)host;
}

// ---- Platform views -------------------------------------------------------------

struct FakeEngineView {
    // This struct plays the app's own view object: it goes into the platform view as a shared
    // pointer, and the factory asks for it back by type.
    std::string name = "engine";
};

TEST_F(DisplayGtkHost, PlatformViewWidgetIsMadeOnceAndLetsTouchesThroughTheChromeAboveIt) {
    auto engine = std::make_shared<FakeEngineView>();
    auto model = std::make_shared<Model>();
    int made = 0;
    GtkHostOptions options;
    // The key must equal the name given to ui::PlatformView below, since that is how the host
    // finds the factory. The counter records how often a widget is asked for.
    options.platformViews["WebView"] = [&made](const ui::PlatformViewArgs& args) {
        // Checks that the object handed to the platform view reaches the factory with its type
        // intact.
        EXPECT_TRUE(args.as<FakeEngineView>());
        ++made;
        GtkWidget* w = gtk_drawing_area_new();
        gtk_widget_set_name(w, "engine");
        return w;
    };
    auto& host =
        show(ui::Node(Fn<3>([engine, model](ui::Context& cx) {
                 auto& m = cx.observe(*model);
                 // The same engine object is passed on each run of the body, so a rebuild gives no
                 // reason for a new widget.
                 auto web = ui::PlatformView("WebView", engine);
                 // The web view comes first and so lies at the bottom of the stack, under a column
                 // with a 44-point title bar, a spacer and a 50-point bar. The flag puts a padding
                 // around the web view, which changes its wrapping but must not change its
                 // identity.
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
    // On failure the node tree is printed, to show which nodes the runtime had.
    ASSERT_NE(web, nullptr) << ui::dump(host.runtime().tree());
    EXPECT_STREQ(gtk_widget_get_name(web), "engine");
    // Remembered to show later that the widget was not taken out and put under another parent. For
    // a native view that could mean losing its surface.
    GtkWidget* parent = gtk_widget_get_parent(web);
    // Three plain rebuilds first, which change the title and nothing about the web view.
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
    // The title did follow the model, so the rebuilds really took place while the web view stayed
    // put.
    EXPECT_EQ(labelText(host.widgetFor(identityOf(host, ui::NodeKind::text))), "Title 3");

    // The chrome's empty middle lets pointer events reach the web view; the
    // bars themselves take them.
    GtkWidget* root = host.widget();
    // In this 844-point window the title bar ends at y = 44 and the bottom bar starts at 794. So y
    // = 400 lies in the spacer, 20 in the upper bar and 820 in the lower one.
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
    // The node is given as a function, so it is built when its case is shown. The expected
    // rectangle is in window coordinates and includes the safe area's offset.
    struct Case {
        const char* name;
        std::function<ui::Node()> node;
        graphene_rect_t expected;
    };
    // The safe area is 390 x 763 points, starting at y = 47. A 100 x 50 view centred in it is at x
    // = (390 - 100) / 2 = 145 and y = 47 + 356.5 = 403.5.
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
             // The spacer takes the remaining height and pushes the view to the top. The frame is
             // at (145, 47); a padding of 10 inside it moves the colour to (155, 57) and leaves 80
             // x 40 of the 100 x 60.
             return ui::VStack(
                 ui::ColorView(ui::colors::red).padding(10).frame({.width = 100, .height = 60}).accessibilityId("x"),
                 ui::Spacer());
         },
         GRAPHENE_RECT_INIT(155, 57, 80, 40)},
        {"a frame then padding: the padding is outside",
         [] {
             // Here the colour keeps its full 100 x 60, centred at x = 145, and the padding moves
             // it down from 47 to 57.
             return ui::VStack(
                 ui::ColorView(ui::colors::red).frame({.width = 100, .height = 60}).accessibilityId("x").padding(10),
                 ui::Spacer());
         },
         GRAPHENE_RECT_INIT(145, 57, 100, 60)},
        {"leading alignment in a full-width frame",
         [] {
             // The outer frame widens to 390 points, so the 40-point view goes to its leading edge
             // at x = 0 instead of the centred 175.
             return ui::VStack(ui::ColorView(ui::colors::red)
                                   .frame({.width = 40, .height = 40})
                                   .accessibilityId("x")
                                   .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading}),
                               ui::Spacer());
         },
         GRAPHENE_RECT_INIT(0, 47, 40, 40)},
        {"offset moves the drawing, not the slot",
         [] {
             // The slot is at x = (390 - 40) / 2 = 175 and y = 47; the offset is added to that,
             // giving (185, 67).
             return ui::VStack(
                 ui::ColorView(ui::colors::red).frame({.width = 40, .height = 40}).offset(10, 20).accessibilityId("x"),
                 ui::Spacer());
         },
         GRAPHENE_RECT_INIT(175 + 10, 47 + 20, 40, 40)},
        {"bottom of an HStack with a spacer",
         [] {
             // One spacer pushes the row down and the other pushes the view right: x = 390 - 30 =
             // 360, and y = 810 - 30 = 780, as the safe area ends at 844 - 34 = 810.
             return ui::VStack(
                 ui::Spacer(),
                 ui::HStack(ui::Spacer(),
                            ui::ColorView(ui::colors::red).frame({.width = 30, .height = 30}).accessibilityId("x")));
         },
         GRAPHENE_RECT_INIT(360, 810 - 30, 30, 30)},
        {"two views keep the default spacing between them",
         [] {
             // The default spacing is 8, so the row is 30 + 8 + 30 = 68 wide and starts at 195 -
             // 34 = 161. The second view begins 38 points further, at 199.
             return ui::HStack(ui::ColorView(ui::colors::gray).frame({.width = 30, .height = 30}),
                               ui::ColorView(ui::colors::red).frame({.width = 30, .height = 30}).accessibilityId("x"));
         },
         GRAPHENE_RECT_INIT(195 - 34 + 38, 47 + (763 - 30) / 2.f, 30, 30)},
        {"no spacing beside a spacer: the flexible view of a 117-point row after two spacers capped at 4 and a "
         "picture has the 79 left",
         [] {
             // The row starts at x = (390 - 117) / 2 = 136.5. Spacer, picture and spacer take 4 +
             // 30 + 4 = 38, which leaves 117 - 38 = 79. Each gap here touches a spacer; a spacing
             // of 8 in any of them would make the last view narrower.
             return ui::HStack(ui::Spacer().frame({.maxWidth = 4}),
                               ui::ColorView(ui::colors::gray).frame({.width = 30, .height = 30}),
                               ui::Spacer().frame({.maxWidth = 4}),
                               ui::ColorView(ui::colors::red).frame({.height = 30}).accessibilityId("x"))
                 .frame({.width = 117, .height = 50});
         },
         GRAPHENE_RECT_INIT(136.5f + 38, 47 + (763 - 30) / 2.f, 79, 30)},
    };
    for (const auto& c : cases) {
        // Adds the case's name to failure messages, since all cases share the checks below.
        SCOPED_TRACE(c.name);
        show(c.node(), {390, 844}, safe);
        GtkWidget* w = byId("x");
        ASSERT_NE(w, nullptr);
        // The node's own widget (the colour), under whatever layers it got.
        GtkWidget* colour = w;
        while (gtk_widget_get_first_child(colour)) colour = gtk_widget_get_last_child(colour);
        // Frames and paddings may add widgets around the colour, so the loop above went down to
        // the innermost one. Measuring the outer widget would give the frame's size in the padding
        // case, 100 x 60 instead of 80 x 40.
        const graphene_rect_t got = bounds(colour);
        // One point of tolerance leaves room for rounding positions that fall on halves, such as
        // 136.5 or 403.5.
        EXPECT_NEAR(got.origin.x, c.expected.origin.x, 1);
        EXPECT_NEAR(got.origin.y, c.expected.origin.y, 1);
        EXPECT_NEAR(got.size.width, c.expected.size.width, 1);
        EXPECT_NEAR(got.size.height, c.expected.size.height, 1);
        // The host goes before the window that shows it, and the pointer is cleared because the
        // window is gone. Draining then handles what is still pending, so the next case starts
        // with a new host and window.
        host_.reset();
        gtk_window_destroy(window_);
        window_ = nullptr;
        drain();
    }
}

TEST_F(DisplayGtkHost, ReportsTheWindowAndMeasuredSizes) {
    std::vector<Size> sizes, windowSizes;
    GtkHostOptions options;
    // This reports the size of the whole window, unlike the onSizeChange on the colour below,
    // which reports that view's measured size.
    options.onSizeChange = [&windowSizes](Size s) { windowSizes.push_back(s); };
    auto& host = show(
        ui::Node(Fn<4>([&sizes](ui::Context& cx) {
            // The geometry's size leaves out the safe area: 500 - 20 - 10 = 470 points of height
            // at first, with the top inset given separately.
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
    // A single report with the full 300 x 500, insets included.
    EXPECT_EQ(windowSizes, (std::vector<Size>{{300, 500}}));
    // Asserted because back() on an empty vector is undefined.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), (Size{120, 30}));

    // The insets change while the window keeps its size. The body reads the geometry, so its text
    // must follow: 500 - 40 = 460.
    host.setSafeArea({40, 0, 0, 0});
    settle();
    EXPECT_EQ(labelText(byId("geometry")), "300x460 top 40");
    // The new insets move the colour view, but its fixed frame keeps it at 120 x 30, so there is
    // nothing new to report.
    EXPECT_EQ(sizes.size(), 1u) << "an unchanged size is reported once";
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
