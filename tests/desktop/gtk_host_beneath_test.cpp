// A platform view drawn beneath the root view before its screen comes (the
// main web view under the splash), with the real web engine, on a display
// (the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "desktop/GtkHostFixture.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

struct SitePage {};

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
    // The splash (a full red cover) until the flag is set, then a screen with
    // a bar over the web view.
    auto& host = show(ui::Node(Fn<7>([page, model](ui::Context& cx) -> ui::Node {
                          if (!cx.observe(*model).flag.get()) return ui::ColorView(ui::Color{1, 0, 0, 1});
                          return ui::VStack({.spacing = 0}, ui::ColorView(ui::colors::gray).frame({.height = 44}),
                                            ui::PlatformView("WebView", page));
                      })),
                      {390, 844}, {}, options);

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
    ASSERT_TRUE(spinUntil([&] { return host.contentFor(identityOf(host, ui::NodeKind::platformView)) == web; }));
    ASSERT_TRUE(spinUntil([&] { return !host.holdingFrame() && drawsContent(web) && frames.drawn > 0; }, 30));
    g_signal_handler_disconnect(clock, watch);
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

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
