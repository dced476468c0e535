// A platform view drawn beneath the root view before its screen comes (the
// main web view under the splash), with the real web engine, on a display
// (the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "desktop/GtkHostFixture.h"
#include "desktop/XInput.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

struct SitePage {};

// The splash (a full red cover) until the model's flag is set, then a screen
// with a bar over the platform view of `type` showing `page`.
ui::Node splashThenScreen(std::shared_ptr<SitePage> page, std::shared_ptr<Model> model, const std::string& type) {
    return ui::Node(Fn<7>([page, model, type](ui::Context& cx) -> ui::Node {
        if (!cx.observe(*model).flag.get()) return ui::ColorView(ui::Color{1, 0, 0, 1});
        return ui::VStack({.spacing = 0}, ui::ColorView(ui::colors::gray).frame({.height = 44}),
                          ui::PlatformView(type, page));
    }));
}

TEST_F(DisplayGtkHost, AWebViewDrawnBeneathIsPaintedBeforeItsScreenAndNeverSeenEmptyThere) {
    auto page = std::make_shared<SitePage>();
    auto model = std::make_shared<Model>();
    GtkWidget* web = nullptr;
    bool loaded = false;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&web, &loaded](const ui::PlatformViewArgs&) {
        web = webkit_web_view_new();
        gtk_widget_set_focusable(web, TRUE);
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                         }),
                         &loaded);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(web),
                                  "<body style='margin:0;background:#20C040'>"
                                  "<div style='width:200px;height:100px;background:#2040C0'></div></body>",
                                  nullptr);
        return web;
    };
    auto& host = show(splashThenScreen(page, model, "WebView"), {390, 844}, {}, options);

    host.drawBeneath(ui::PlatformViewArgs{"WebView", page, typeid(SitePage)});
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(gtk_widget_get_can_target(web)) << "covered: takes no input";
    EXPECT_NE(gtk_widget_pick(host.widget(), 195, 400, GTK_PICK_DEFAULT), web);
    // A web view outside the window never paints: this one does, under the splash.
    EXPECT_FALSE(gtk_widget_get_focusable(web));
    ASSERT_TRUE(spinUntil([&] { return loaded && gtk_widget_get_mapped(web) && drawsContent(web); }, 30))
        << "the page is loaded and drawn while the splash covers it";
    // The page painted: a frame or two after the load.
    ASSERT_TRUE(desktop_test::waitForPaint(host.widget(), 3));

    // From the flag on, every frame shows either the frame held from before
    // or the web view drawing the page in its place: never an empty place.
    struct Frames {
        GtkHost* host;
        GtkWidget* web;
        int drawn = 0, empty = 0;
    } frames{&host, web};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(host.widget());
    const gulong watch = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                              auto* f = static_cast<Frames*>(data);
                                              ++f->drawn;
                                              if (!f->host->holdingFrame() && !drawsContent(f->web)) ++f->empty;
                                          }),
                                          &frames);
    model->flag = true;
    // The handler goes before either wait is judged: it writes into this frame.
    const bool placed = spinUntil([&] { return host.contentFor(identityOf(host, ui::NodeKind::platformView)) == web; });
    const bool drawn =
        placed && spinUntil([&] { return !host.holdingFrame() && drawsContent(web) && frames.drawn > 0; }, 30);
    g_signal_handler_disconnect(clock, watch);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(frames.empty, 0) << "frames with the web view's place empty, of " << frames.drawn;
    EXPECT_EQ(gtk_widget_pick(host.widget(), 195, 400, GTK_PICK_DEFAULT), web) << "in its place it takes input";
    EXPECT_TRUE(gtk_widget_get_focusable(web));

    settle();
    desktop_test::TempFolder folder;
    const std::string file = (folder.path() / "screen.png").string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), file));
    const Pixels px = readPng(file);
    ASSERT_GT(px.height, 400);
    EXPECT_EQ(px.at(100, 94), (std::array<int, 4>{0x20, 0x40, 0xC0, 255})) << "the page's block below the bar";
    EXPECT_EQ(px.at(195, 400), (std::array<int, 4>{0x20, 0xC0, 0x40, 255})) << "the page's background";
}

// A platform widget that, like the web engine after its view moved, draws a
// picture beneath the root view and nothing once it is mapped again in its
// new place, so that the window holds its frame over it. It counts the
// presses and keys that reach it.
struct Blanking {
    GtkWidget* widget = nullptr;
    int maps = 0, presses = 0, keys = 0;
};

GtkWidget* blankingWidget(Blanking& b) {
    static const guchar two[] = {0xC0, 0x20, 0x40, 0xFF, 0x20, 0x40, 0xC0, 0xFF};
    GBytes* bytes = g_bytes_new_static(two, sizeof two);
    GdkTexture* texture = gdk_memory_texture_new(2, 1, GDK_MEMORY_R8G8B8A8, bytes, 8);
    g_bytes_unref(bytes);
    b.widget = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
    g_object_unref(texture);
    gtk_picture_set_can_shrink(GTK_PICTURE(b.widget), TRUE);
    gtk_widget_set_focusable(b.widget, TRUE);
    g_signal_connect(b.widget, "map", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         if (++static_cast<Blanking*>(data)->maps > 1)
                             gtk_picture_set_paintable(GTK_PICTURE(w), nullptr);
                     }),
                     &b);
    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect_swapped(click, "pressed", G_CALLBACK(+[](Blanking* b) { ++b->presses; }), &b);
    gtk_widget_add_controller(b.widget, GTK_EVENT_CONTROLLER(click));
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect_swapped(keys, "key-pressed", G_CALLBACK(+[](Blanking* b) -> gboolean {
                                 ++b->keys;
                                 return TRUE;
                             }),
                             &b);
    gtk_widget_add_controller(b.widget, keys);
    return b.widget;
}

TEST_F(DisplayGtkHost, InputDuringTheHeldFrameEndsTheHoldAndNeverReachesTheScreenBeneath) {
    struct Case {
        const char* what;
        // Sends the input at the widget's centre (window coordinates).
        std::function<bool(GtkWindow*, double, double)> send;
        int Blanking::*reached;
    };
    const std::vector<Case> cases = {
        {"a click", [](GtkWindow* w, double x, double y) { return desktop_test::sendClick(w, x, y, 1); },
         &Blanking::presses},
        {"a key", [](GtkWindow* w, double, double) { return desktop_test::sendKey(w, GDK_KEY_Return); },
         &Blanking::keys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = std::make_shared<SitePage>();
        auto model = std::make_shared<Model>();
        Blanking blanking;
        GtkHostOptions options;
        options.platformViews["Blanking"] = [&blanking](const ui::PlatformViewArgs&) {
            return blankingWidget(blanking);
        };
        // Long enough that the input is sure to come during the hold.
        options.frameHoldLimitSeconds = 120;
        auto& host = show(splashThenScreen(page, model, "Blanking"), {390, 844}, {}, options);
        host.drawBeneath(ui::PlatformViewArgs{"Blanking", page, typeid(SitePage)});
        ASSERT_NE(blanking.widget, nullptr);
        ASSERT_TRUE(spinUntil([&] { return drawsContent(blanking.widget); })) << "drawn beneath the splash";
        ASSERT_TRUE(desktop_test::waitForPaint(host.widget(), 3));

        model->flag = true;
        ASSERT_TRUE(spinUntil([&] { return blanking.maps > 1 && host.holdingFrame(); }, 30));
        ASSERT_TRUE(desktop_test::waitForPaint(host.widget(), 3));
        gtk_widget_grab_focus(blanking.widget);
        const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(blanking.widget) / 2.0f,
                                                            gtk_widget_get_height(blanking.widget) / 2.0f);
        graphene_point_t centre;
        ASSERT_TRUE(gtk_widget_compute_point(blanking.widget, GTK_WIDGET(window_), &middle, &centre));
        ASSERT_TRUE(c.send(window_, centre.x, centre.y));
        EXPECT_TRUE(spinUntil([&] { return blanking.*c.reached > 0 || !host.holdingFrame(); }, 30))
            << "the input came to nothing";
        EXPECT_EQ(blanking.*c.reached, 0) << "reached the screen beneath the held frame";
        EXPECT_FALSE(host.holdingFrame()) << "the input ended the hold";

        // The same input once the screen is in sight reaches it.
        ASSERT_TRUE(desktop_test::waitForPaint(host.widget(), 3));
        ASSERT_TRUE(c.send(window_, centre.x, centre.y));
        EXPECT_TRUE(spinUntil([&] { return blanking.*c.reached > 0; }, 30)) << "never reached the screen in front";

        host_.reset();
        gtk_window_destroy(window_);
        window_ = nullptr;
        drain();
    }
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
