// The window the desktop app shows instead of a blank one when it has no site
// to show: in-process for what it holds, and the real program for what a
// person who starts it with a broken configuration gets.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkHostFixture.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/LaunchProblemWindow.h"
#include "desktop/PointerClick.h"
#include "desktop/XInput.h"

namespace {

using namespace twk::desktop_test;
namespace fs = std::filesystem;

TEST(DisplayLaunchProblem, WindowHoldsTheReasonToCopyAndAQuitButton) {
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    const std::string reason =
        "Configuration not loaded from /home/someone/a folder with a long name/config.json: "
        "$.stickyFooter.data[1].tabs[0].icon: expected a string, found the number 5";
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 390, 844);
    int quits = 0;
    twk::desktop_app::showLaunchProblem(window, reason, [&quits] { ++quits; });
    gtk_window_present(window);
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));

    GtkWidget* label = findWidget(GTK_WIDGET(window), [&](GtkWidget* w) {
        return GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == reason;
    });
    ASSERT_TRUE(label) << "no label holds the reason";
    EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(label)));
    EXPECT_TRUE(gtk_widget_get_mapped(label));
    EXPECT_LE(gtk_widget_get_width(label), gtk_widget_get_width(GTK_WIDGET(window))) << "the long line wraps";

    GtkWidget* button = findWidget(GTK_WIDGET(window), [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), "Quit") == 0;
    });
    ASSERT_TRUE(button) << "no Quit button";
    ASSERT_TRUE(twk::desktop_test::waitForPaint(button));
    ASSERT_TRUE(twk::desktop_app::clickCentreOf(button)) << "a real click of the pointer";
    EXPECT_TRUE(twk::desktop_test::spinUntil([&] { return quits == 1; }));
    EXPECT_EQ(quits, 1);
    // Closing asks to quit too; the window stays until the application ends.
    gtk_window_close(window);
    EXPECT_EQ(quits, 2);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
    gtk_window_destroy(window);
}

// The keys that close a window close this one too, pressed as a person
// presses them (real X key events).
TEST(DisplayLaunchProblem, ReturnEscapeCtrlWAndCtrlQQuit) {
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        const char* name;
        guint key;
        std::vector<guint> modifiers;
    };
    const Case cases[] = {{"Return", GDK_KEY_Return, {}},
                          {"Escape", GDK_KEY_Escape, {}},
                          {"Ctrl+W", GDK_KEY_w, {GDK_KEY_Control_L}},
                          {"Ctrl+Q", GDK_KEY_q, {GDK_KEY_Control_L}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 400);
        int quits = 0;
        twk::desktop_app::showLaunchProblem(window, "Configuration not loaded", [&quits] { ++quits; });
        gtk_window_present(window);
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
        ASSERT_TRUE(sendKey(window, c.key, c.modifiers)) << "not on an X display";
        EXPECT_TRUE(spinUntil([&] { return quits > 0; }, 10));
        EXPECT_EQ(quits, 1);
        gtk_window_destroy(window);
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
    // A plain letter does nothing.
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    int quits = 0;
    twk::desktop_app::showLaunchProblem(window, "Configuration not loaded", [&quits] { ++quits; });
    gtk_window_present(window);
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
    ASSERT_TRUE(sendKey(window, GDK_KEY_w));
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
    EXPECT_EQ(quits, 0);
    gtk_window_destroy(window);
}

// The reason quotes the configuration's keys and values. Whatever direction
// controls and line separators they hold, the window shows the line in the
// order it was written, on one line: the letters of the line stand from left
// to right as they come, read back from the label's own layout.
TEST(DisplayLaunchProblem, AValueCannotReorderTheLineOrAddLines) {
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        const char* what;
        std::string value;  // between the markers BQ and DQ, with CQ inside
    };
    const std::vector<Case> cases = {
        {"right-to-left override", "BQ \u202ECQ xx DQ"},
        {"right-to-left embedding", "BQ \u202BCQ xx DQ\u202C"},
        {"right-to-left isolate", "BQ \u2067CQ xx DQ"},
        {"paragraph separator", "BQ\u2029CQ DQ"},
        {"line separator", "BQ\u2028CQ DQ"},
        {"next line", "BQ\u0085CQ DQ"},
        {"right-to-left text and marks", "BQ \u05D0\u05D1\u200F CQ \u061C DQ"},
    };
    const std::vector<std::string> markers = {"AQ", "BQ", "CQ", "DQ", "ZQ"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = "Configuration AQ: found the string \"" + c.value + "\" ZQ";
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 1000, 300);
        twk::desktop_app::showLaunchProblem(window, reason, [] {});
        gtk_window_present(window);
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
        GtkWidget* label = findWidget(GTK_WIDGET(window), [](GtkWidget* w) {
            return g_strcmp0(gtk_widget_get_name(w), "launch-problem-reason") == 0;
        });
        ASSERT_TRUE(label);
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
        const std::string shown = pango_layout_get_text(layout);
        EXPECT_EQ(pango_layout_get_line_count(layout), 1) << shown;
        int previous = -1;
        for (const auto& marker : markers) {
            const auto at = shown.find(marker);
            ASSERT_NE(at, std::string::npos) << marker;
            PangoRectangle place;
            pango_layout_index_to_pos(layout, static_cast<int>(at), &place);
            const int left = std::min(place.x, place.x + place.width);
            EXPECT_GT(left, previous) << marker << " in " << shown;
            previous = left;
        }
        gtk_window_destroy(window);
    }
}

struct AppRun {
    int status = -1;  // the exit status; -1 when a signal ended it
    std::string output;
};

// Runs the app program to its end, as a person would start it under
// --screenshot, with folders of its own. --exit-after bounds a run that
// would otherwise wait for its window to be closed.
AppRun runApp(const TempFolder& folder, const fs::path& config) {
    std::vector<std::string> args{
        TWK_TARNWICK_BINARY, "--config", config.string(), "--screenshot", (folder / "shot.png").string(),
        "--exit-after",      "120"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char** envp = g_get_environ();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        envp = g_environ_setenv(envp, name, (folder / name).c_str(), TRUE);
    // The graphics driver's compiled shaders, though, are shared by the runs:
    // in a cache folder of its own each run compiled them again, most of its
    // second on the processor, and they are no part of what the app does.
    static const TempFolder shaders;
    envp = g_environ_setenv(envp, "MESA_SHADER_CACHE_DIR", shaders.path().c_str(), TRUE);
    const std::string id = "org.tarnwick.DisplayLaunchProblem.p" + std::to_string(getpid());
    envp = g_environ_setenv(envp, "TWK_APPLICATION_ID", id.c_str(), TRUE);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    AppRun run;
    const bool ran =
        g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &error);
    g_strfreev(envp);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    g_clear_error(&error);
    if (ran && WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
    run.output = std::string(out ? out : "") + std::string(err ? err : "");
    g_free(out);
    g_free(err);
    return run;
}

// How many pixels of the picture are dark: the reason's letters on the
// window's light background.
int darkPixels(const fs::path& png) {
    const auto pixels = twk::platform::desktop::gtk_host_test::readPng(png.string());
    int dark = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const auto [r, g, b, a] = pixels.at(x, y);
            if (a > 200 && r + g + b < 3 * 100) ++dark;
        }
    return dark;
}

TEST(DisplayLaunchProblem, ProgramWithoutASiteShowsWhyAndExitsWithStatusOne) {
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        const char* what;
        const char* text;    // null: no file at all
        std::string reason;  // after "Configuration ", with FILE for the file
    };
    const std::vector<Case> cases = {
        {"no file", nullptr, "not loaded from FILE: the file does not exist"},
        {"not JSON", R"({"launchUrl": "https://site.test/",})",
         "not loaded from FILE: malformed JSON: parse error at line 1, column 36: syntax error while parsing object "
         "key - unexpected '}'; expected string literal"},
        {"a launch URL without a scheme", R"({"launchUrl": "site.test/start"})",
         R"(FILE: $.launchUrl: expected an absolute http or https URL, found the string "site.test/start")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path config = folder / "config.json";
        if (c.text) writeFile(config, c.text);
        std::string reason = "Configuration " + c.reason;
        reason.replace(reason.find("FILE"), 4, config.string());

        const AppRun run = runApp(folder, config);
        EXPECT_EQ(run.status, 1) << run.output;
        // The line, once: on a line of its own, and nowhere else.
        std::size_t times = 0;
        for (auto at = run.output.find(reason); at != std::string::npos; at = run.output.find(reason, at + 1)) ++times;
        EXPECT_EQ(times, 1u) << run.output;
        EXPECT_NE(run.output.find(reason + "\n"), std::string::npos) << run.output;
        // Nothing of what an app with a site says at start.
        EXPECT_EQ(run.output.find("Remote notifications"), std::string::npos) << run.output;
        ASSERT_TRUE(fs::exists(folder / "shot.png")) << run.output;
        EXPECT_GT(darkPixels(folder / "shot.png"), 200) << "the window is blank";
    }
}

}  // namespace
