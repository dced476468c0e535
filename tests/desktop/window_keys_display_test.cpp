// The window's keys and mouse buttons, driven by real X events under Xvfb:
// Escape and Ctrl+W end the screen in front by its own way, Alt+Left and the
// mouse's back button go back where the web view allows the back gesture,
// Ctrl+Q and a close of the window quit whatever is up, and a tapped node takes focus and activates from the keyboard.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/GtkHostFixture.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/WindowShortcuts.h"
#include "desktop/XInput.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {

namespace {

struct Covers : ui::ObservableObject {
    ui::Published<bool> layer{*this, false};  // a screen of the root's stack that dismisses itself
    ui::Published<bool> sheet{*this, false};  // a sheet, ended by its flag
    ui::Published<bool> cover{*this, false};  // a cover whose content dismisses itself
};

}  // namespace

TEST_F(DisplayGtkHost, EscapeAndCtrlWEndTheScreenInFrontByItsOwnWay) {
    auto covers = std::make_shared<Covers>();
    std::vector<std::string> log;
    show(ui::Node(Fn<40>([covers, &log](ui::Context& cx) {
        cx.observe(*covers);
        return ui::ZStack(ui::Text("Main"), covers->layer.get()
                                                ? ui::Node(ui::Text("Layer").onExitCommand([covers, &log] {
                                                      log.push_back("layer");
                                                      covers->layer = false;
                                                  }))
                                                : ui::Empty())
            .sheet(ui::bind(covers, &Covers::sheet), [] { return ui::Text("Sheet"); })
            .fullScreenCover(ui::bind(covers, &Covers::cover),
                             [covers, &log] {
                                 return ui::ColorView(ui::colors::clear).onExitCommand([covers, &log] {
                                     log.push_back("cover's own");
                                     covers->cover = false;
                                 });
                             },
                             {.clearBackground = true});
    })));

    struct Case {
        const char* name;
        bool layer, sheet, cover;
        guint key;
        std::vector<guint> modifiers;
        std::vector<std::string> log;  // what ran
        bool layerAfter, sheetAfter, coverAfter;
    };
    const Case cases[] = {
        {"a screen of the root's stack", true, false, false, GDK_KEY_Escape, {}, {"layer"}, false, false, false},
        {"a sheet over it, by Ctrl+W", true, true, false, GDK_KEY_w, {GDK_KEY_Control_L}, {}, true, false, false},
        {"a cover over it, by its own way", true, false, true, GDK_KEY_Escape, {}, {"cover's own"}, true, false, false},
        {"a cover over a sheet",
         false,
         true,
         true,
         GDK_KEY_w,
         {GDK_KEY_Control_L},
         {"cover's own"},
         false,
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        covers->layer = c.layer;
        covers->sheet = c.sheet;
        covers->cover = c.cover;
        settle();
        ASSERT_TRUE(desktop_test::sendKey(window_, c.key, c.modifiers));
        EXPECT_TRUE(spinUntil([&] {
            return covers->layer.get() == c.layerAfter && covers->sheet.get() == c.sheetAfter &&
                   covers->cover.get() == c.coverAfter;
        })) << "layer "
            << covers->layer.get() << ", sheet " << covers->sheet.get() << ", cover " << covers->cover.get();
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(DisplayGtkHost, ControlsHaveRolesAndNamesAndTappedOnesActivateFromTheKeyboard) {
    int saved = 0, closed = 0, tabbed = 0;
    auto& host = show(ui::Node(Fn<41>([&](ui::Context&) {
        return ui::VStack(ui::Button([&] { ++saved; }, ui::Text("Save")).accessibilityId("save"),
                          ui::HStack(ui::SystemImage("xmark")).onTap([&] { ++closed; }).accessibilityId("close"),
                          ui::VStack(ui::Spacer(), ui::Text("Home"))
                              .onTap([&] { ++tabbed; })
                              .accessibility({.role = ui::AccessibilityRole::tab, .selected = true})
                              .accessibilityId("tab"),
                          ui::Text("Only catches taps")
                              .onTap([] {})
                              .accessibility({.role = ui::AccessibilityRole::none})
                              .accessibilityId("catcher"));
    })));
    GtkWidget* save = host.contentFor(identityOf(host, ui::NodeKind::button));
    ASSERT_TRUE(save && GTK_IS_BUTTON(save));
    struct Named {
        GtkWidget* widget;
        GtkAccessibleRole role;
        const char* name;
    };
    const Named named[] = {{save, GTK_ACCESSIBLE_ROLE_BUTTON, "Save"},
                           {byId("close"), GTK_ACCESSIBLE_ROLE_BUTTON, "xmark"},
                           {byId("tab"), GTK_ACCESSIBLE_ROLE_TAB, "Home"}};
    for (const auto& n : named) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(n.widget)), n.role);
        char* mismatch =
            gtk_test_accessible_check_property(GTK_ACCESSIBLE(n.widget), GTK_ACCESSIBLE_PROPERTY_LABEL, n.name);
        EXPECT_EQ(mismatch, nullptr) << mismatch;
        g_free(mismatch);
        EXPECT_TRUE(gtk_widget_get_focusable(n.widget));
    }
    char* selected = gtk_test_accessible_check_state(GTK_ACCESSIBLE(byId("tab")), GTK_ACCESSIBLE_STATE_SELECTED, TRUE);
    EXPECT_EQ(selected, nullptr) << selected;
    g_free(selected);
    EXPECT_NE(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(byId("catcher"))), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_FALSE(gtk_widget_get_focusable(byId("catcher")));

    // Enter and Space on the focused control run its action.
    struct Press {
        GtkWidget* widget;
        guint key;
        int* count;
    };
    const Press presses[] = {
        {byId("close"), GDK_KEY_Return, &closed}, {byId("tab"), GDK_KEY_space, &tabbed}, {save, GDK_KEY_space, &saved}};
    for (const auto& p : presses) {
        ASSERT_TRUE(gtk_widget_grab_focus(p.widget));
        const int before = *p.count;
        ASSERT_TRUE(desktop_test::sendKey(window_, p.key));
        EXPECT_TRUE(spinUntil([&] { return *p.count == before + 1; })) << gtk_widget_get_name(p.widget);
    }

    // The control the keyboard is on shows a ring inside its edge; the others do not.
    desktop_test::TempFolder dir;
    const std::string png = (dir.path() / "focus.png").string();
    for (GtkWidget* focused : {byId("tab"), save}) {
        SCOPED_TRACE(focused == save ? "save" : "tab");
        ASSERT_TRUE(gtk_widget_grab_focus(focused));
        gtk_window_set_focus_visible(window_, TRUE);
        settle();
        ASSERT_TRUE(saveWidgetPng(host.widget(), png));
        const Pixels px = readPng(png);
        for (GtkWidget* control : {byId("tab"), save}) {
            const graphene_rect_t b = bounds(control);
            const auto edge = px.at(static_cast<int>(b.origin.x) + 1, static_cast<int>(b.origin.y + b.size.height / 2));
            const bool ring = edge[2] > 180 && edge[0] < 120;
            EXPECT_EQ(ring, control == focused) << "edge pixel " << edge[0] << "," << edge[1] << "," << edge[2];
        }
    }
}

// A window holding one web view, with the app window's keys.
class DisplayWindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop_test::haveDisplay()) GTEST_SKIP() << "no display; the e2e ctest entry runs these under xvfb-run";
    }
    void TearDown() override {
        if (window_) gtk_window_destroy(window_);
        for (const char* page : {"a", "b", "c"}) g_remove(url(page).substr(7).c_str());
        if (!folder_.empty()) g_rmdir(folder_.c_str());
    }

    WebKitWebView* open(bool backGestureAllowed) {
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_default_size(window_, 400, 300);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_),
                                                                    backGestureAllowed);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                         }),
                         &loads_);
        gtk_window_set_child(window_, GTK_WIDGET(view_));
        installWindowShortcuts(window_, [this] { ++quits_; });
        gtk_window_present(window_);
        desktop_test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view_)); });
        return view_;
    }
    // Loads a page of its own file (pages given as HTML text leave no history).
    void load(const std::string& page) {
        if (folder_.empty()) {
            gchar* dir = g_dir_make_tmp("twk-keys-XXXXXX", nullptr);
            ASSERT_NE(dir, nullptr);
            folder_ = dir;
            g_free(dir);
        }
        const std::string file = folder_ + "/" + page + ".html";
        ASSERT_TRUE(g_file_set_contents(file.c_str(), ("<p>" + page + "</p>").c_str(), -1, nullptr));
        const int before = loads_;
        webkit_web_view_load_uri(view_, url(page).c_str());
        ASSERT_TRUE(desktop_test::spinUntil([&] { return loads_ > before; }, 30)) << page;
    }
    std::string url(const std::string& page) const { return "file://" + folder_ + "/" + page + ".html"; }
    std::string uri() const {
        const char* u = webkit_web_view_get_uri(view_);
        return u ? u : "";
    }
    std::size_t pagesBehind() const {
        GList* back = webkit_back_forward_list_get_back_list(webkit_web_view_get_back_forward_list(view_));
        const std::size_t n = g_list_length(back);
        g_list_free(back);
        return n;
    }

    std::string folder_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    int loads_ = 0;
    int quits_ = 0;
};

TEST_F(DisplayWindowKeys, AltLeftAndTheBackButtonGoBackOnlyWhereTheBackGestureIsAllowed) {
    struct Case {
        const char* name;
        bool allowed;
        bool mouse;  // the back button, else Alt+Left
    };
    const Case cases[] = {{"Alt+Left, allowed", true, false},
                          {"back button, allowed", true, true},
                          {"Alt+Left, not allowed", false, false},
                          {"back button, not allowed", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (window_) gtk_window_destroy(window_);
        loads_ = 0;
        open(c.allowed);
        load("a");
        load("b");
        ASSERT_EQ(uri(), url("b"));
        const bool sent = c.mouse ? desktop_test::sendClick(window_, 200, 150, 8)
                                  : desktop_test::sendKey(window_, GDK_KEY_Left, {GDK_KEY_Alt_L});
        ASSERT_TRUE(sent);
        if (c.allowed) {
            EXPECT_TRUE(desktop_test::spinUntil([&] { return uri() == url("a"); }, 30)) << uri();
        } else {
            // A page loaded after the input ends up after b: had the input
            // gone back, b would have left the history.
            load("c");
            EXPECT_EQ(pagesBehind(), 2u) << "the history kept a and b";
            EXPECT_EQ(uri(), url("c"));
        }
    }
}

// Ctrl+Q and a close of the window quit whatever is up over the window: a
// modal dialog keeps the keyboard, and GTK drops a close of the window under
// it, and hands it the keys pressed in the window under it (which a window
// manager gives the keyboard when it is clicked). The keys are pressed into
// whatever window has the keyboard, as a person presses them; the close
// comes as a window manager sends it.
TEST_F(DisplayWindowKeys, CtrlQAndACloseOfTheWindowQuitWhateverIsUp) {
    struct Case {
        const char* name;
        bool alert;             // a page's alert up over the window, with the keyboard
        bool close;             // a close of the window, else Ctrl+Q
        bool inWindow = false;  // the keyboard given to the window under the alert
    };
    const Case cases[] = {{"Ctrl+Q", false, false},
                          {"Ctrl+Q, an alert up", true, false},
                          {"Ctrl+Q in the window under an alert", true, false, true},
                          {"a close", false, true},
                          {"a close, an alert up", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (window_) gtk_window_destroy(window_);
        quits_ = 0;
        open(true);
        GtkPresenter presenter(GtkPresenter::Options{.mainWindow = [this] { return window_; }});
        if (c.alert) {
            Alert alert;
            alert.message = "Keep me signed in?";
            alert.actions.push_back({"OK", AlertAction::Style::defaultStyle, nullptr});
            alert.actions.push_back({"Cancel", AlertAction::Style::cancel, nullptr});
            presenter.presentAlert(PresentationHost::mainWebView, std::move(alert), true);
            ASSERT_TRUE(
                desktop_test::spinUntil([] { return desktop_test::windowsShownNamed("twk-alert").size() == 1; }));
            ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(desktop_test::windowsShownNamed("twk-alert")[0])));
        } else {
            ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_)));
        }
        // Ctrl+Q into the dialog that has the keyboard, or into the window.
        ASSERT_TRUE(c.close                  ? desktop_test::closeOnScreen(window_)
                    : c.alert && !c.inWindow ? desktop_test::pressOnScreen(GDK_KEY_q, {GDK_KEY_Control_L})
                                             : desktop_test::sendKey(window_, GDK_KEY_q, {GDK_KEY_Control_L}));
        EXPECT_TRUE(desktop_test::spinUntil([&] { return quits_ >= 1; })) << "the app did not end";
        for (GtkWindow* dialog : desktop_test::windowsShownNamed("twk-alert")) gtk_window_destroy(dialog);
    }
}

}  // namespace twk::platform::desktop::gtk_host_test
