// The site on the main screen of the real app program, with the real engine,
// as a person sees it: the X server's own pixels, not the app's picture of
// itself. The page is the kind that used to stay blank there: no script, no
// animation, shorter than the window, so nothing on it ever repaints by itself.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "support/FixtureServer.h"
#include "support/PamMatrixStack.h"
#include "support/ProcessTree.h"

namespace {

namespace fs = std::filesystem;
using namespace twk::desktop_test;
using nlohmann::json;

constexpr std::uint32_t kPageColour = 0x3A7D44;
constexpr std::uint32_t kButtonColour = 0xC03070;
constexpr int kWidth = 390, kHeight = 844;

const char* const kStaticPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Static</title></head>
<body style="margin:0;padding:16px;background:#3A7D44;color:#FFFFFF;font-family:sans-serif">
<h1>A static page</h1>
<p>A heading, a paragraph and two links on a coloured background.</p>
<a href="second.html" style="color:#FFE08A">Second page</a> <a href="index.html" style="color:#FFE08A">Start</a>
</body></html>
)";

// Checks `done` now and then until it holds or the generous limit passes. The
// app is another process: nothing of this one needs to run meanwhile.
bool waitUntil(const std::function<bool()>& done, double limitSeconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The app program with folders of its own, its output in a file; it ends
// with the test.
class AppProgram {
public:
    // `environment`: variables set for the app (an empty value unsets one).
    AppProgram(const TempFolder& folder, const fs::path& config,
               const std::vector<std::pair<std::string, std::string>>& environment = {})
        : output_(folder / "output.log") {
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE);
        g_subprocess_launcher_set_stdout_file_path(launcher, output_.c_str());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            g_subprocess_launcher_setenv(launcher, name, (folder / name).c_str(), TRUE);
        for (const auto& [name, value] : environment) {
            if (value.empty()) g_subprocess_launcher_unsetenv(launcher, name.c_str());
            else g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
        }
        const std::string id = "org.tarnwick.DisplayAppSite.p" + std::to_string(getpid());
        g_subprocess_launcher_setenv(launcher, "TWK_APPLICATION_ID", id.c_str(), TRUE);
        g_subprocess_launcher_set_child_setup(
            launcher, +[](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
        // --screenshot-screens names each screen that comes in front.
        const std::string resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
        const std::string shots = folder / "screens";
        const char* argv[] = {TWK_TARNWICK_BINARY, "--config", config.c_str(), "--resources",
                              resources.c_str(),   "--size",   "390x844",      "--screenshot-screens",
                              shots.c_str(),       nullptr};
        GError* error = nullptr;
        process_ = g_subprocess_launcher_spawnv(launcher, argv, &error);
        g_object_unref(launcher);
        EXPECT_NE(process_, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
    }
    ~AppProgram() {
        if (!process_) return;
        // One that does not end on SIGTERM is killed, so that a test of it
        // ends too.
        if (!endsOn(SIGTERM, 30)) g_subprocess_force_exit(process_);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_object_unref(process_);
    }
    AppProgram(const AppProgram&) = delete;
    AppProgram& operator=(const AppProgram&) = delete;

    std::string output() const {
        std::string all;
        for (const auto& line : readLines(output_)) all += line + "\n";
        return all;
    }
    // Sends the process `signal` and waits until it has ended, up to
    // `limitSeconds`; whether it has.
    bool endsOn(int signal, double limitSeconds) {
        if (g_subprocess_get_identifier(process_)) g_subprocess_send_signal(process_, signal);
        return endsWithin(limitSeconds);
    }
    // Waits until the process has ended, up to `limitSeconds`; whether it
    // has. (The process has no identifier once GLib has seen it end.)
    bool endsWithin(double limitSeconds) {
        return waitUntil([&] { return g_subprocess_get_identifier(process_) == nullptr; }, limitSeconds);
    }
    // The process's id while it runs; 0 once it has ended.
    pid_t pid() const {
        const char* id = g_subprocess_get_identifier(process_);
        return id ? static_cast<pid_t>(std::stol(id)) : 0;
    }
    // The status the process exited with, once it has ended; -1 when it was
    // killed by a signal or has not ended.
    int exitStatus() const {
        if (g_subprocess_get_identifier(process_) || !g_subprocess_get_if_exited(process_)) return -1;
        return g_subprocess_get_exit_status(process_);
    }
    // Waits for the app's line saying that `screen` came in front.
    bool waitForScreen(const std::string& screen) const {
        return waitUntil([&] { return output().find("screen in front: " + screen + "\n") != std::string::npos; });
    }

private:
    fs::path output_;
    GSubprocess* process_ = nullptr;
};

// Whether process `pid` has ended (gone, or a zombie nobody has waited for).
bool processEnded(pid_t pid) {
    const auto stat = twk::test_support::readWhole("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    const auto close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z' ||
           (*stat)[close + 2] == 'X';
}

// The page drawn: its background fills most of the window on the screen.
bool pageOnScreen() { return findOnScreen(kPageColour).pixels > kWidth * kHeight / 2; }

class DisplayAppSite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display; the e2e ctest entry runs these under xvfb-run";
        fs::create_directories(folder_ / "site");
        writeFile(folder_ / "site" / "index.html", kStaticPage);
        ASSERT_TRUE(server_.start(folder_ / "site"));
    }

    // A configuration with the demo's splash (shown for a second) that opens
    // the static page, with these members added.
    fs::path config(const json& more) const {
        json c = {{"launchUrl", server_.url("/index.html")},
                  {"showSplashImage", true},
                  {"splashBackgroundColor", "#1E2A38"},
                  {"splashIconWidth", 100},
                  {"splashIconHeight", 200},
                  {"splashTiming", 1}};
        c.update(more);
        const fs::path file = folder_ / "config.json";
        writeFile(file, c.dump());
        return file;
    }

    TempFolder folder_;
    twk::test_support::FixtureServer server_;
};

TEST_F(DisplayAppSite, AStaticPageIsDrawnOnTheMainScreenAfterTheSplash) {
    AppProgram app(folder_, config(json::object()));
    ASSERT_TRUE(app.waitForScreen("MAIN_SCREEN")) << app.output();
    EXPECT_TRUE(waitUntil(pageOnScreen, 30))
        << "the page's background is not on the screen; pixels of it: " << findOnScreen(kPageColour).pixels << "\n"
        << app.output();
}

TEST_F(DisplayAppSite, AStaticPageIsDrawnOnTheMainScreenAfterTheOnboardingIsLeftWithAClick) {
    const json onboarding = {
        {"version", 1},
        {"bgColor", "#1E2A38"},
        {"pages", {{{"topMarginPercent", 20}, {"elements", {{{"type", "text"}, {"value", "Welcome"}}}}}}},
        {"actionButtons",
         {{{"text", "Get started"},
           {"textColor", "#FFFFFF"},
           {"btnBgColor", "#C03070"},
           {"roundedCornerPercent", 50}}}}};
    AppProgram app(folder_, config({{"onboarding", onboarding}}));
    ASSERT_TRUE(app.waitForScreen("ONBOARDING_SCREEN")) << app.output();
    // The button as a person finds it: by its colour on the screen, once it
    // has stopped moving.
    ColourOnScreen button, before;
    ASSERT_TRUE(waitUntil([&] {
        before = button;
        button = findOnScreen(kButtonColour);
        return button.pixels > 2000 && button.pixels == before.pixels && button.left == before.left &&
               button.top == before.top;
    })) << "the onboarding's button is not on the screen\n"
        << app.output();
    EXPECT_FALSE(pageOnScreen()) << "the site shows through the onboarding";
    ASSERT_TRUE(clickOnScreen(button.centreX(), button.centreY()));
    ASSERT_TRUE(app.waitForScreen("MAIN_SCREEN"))
        << "the click at (" << button.centreX() << ", " << button.centreY() << ") on the button (" << button.left
        << ".." << button.right << ", " << button.top << ".." << button.bottom << ") did not leave the onboarding\n"
        << app.output();
    EXPECT_TRUE(waitUntil(pageOnScreen, 30))
        << "the page's background is not on the screen; pixels of it: " << findOnScreen(kPageColour).pixels << "\n"
        << app.output();
}

// The first click after the start-up screens, with the pointer resting where
// it was when they went (no motion since), reaches the site drawn there: the
// page is one link over the whole window, whose address the server logs.
TEST_F(DisplayAppSite, AClickWithThePointerRestingSinceTheStartUpScreensWentReachesTheSite) {
    const fs::path report = folder_ / "requests.txt";
    twk::test_support::FixtureServer server;
    fs::create_directories(folder_ / "linked");
    writeFile(folder_ / "linked" / "index.html",
              "<!doctype html><body style='margin:0'><a href='/beacon/followed' style='display:block;height:100vh;"
              "background:#3A7D44;color:#FFFFFF'>Followed</a></body>");
    ASSERT_TRUE(server.start(folder_ / "linked", {"--report-file", report.string()}));
    const auto followed = [&] {
        const auto lines = readLines(report);
        return std::find(lines.begin(), lines.end(), "GET /beacon/followed") != lines.end();
    };
    const json onboarding = {
        {"version", 1},
        {"bgColor", "#1E2A38"},
        {"pages", {{{"topMarginPercent", 20}, {"elements", {{{"type", "text"}, {"value", "Welcome"}}}}}}},
        {"actionButtons",
         {{{"text", "Get started"},
           {"textColor", "#FFFFFF"},
           {"btnBgColor", "#C03070"},
           {"roundedCornerPercent", 50}}}}};
    struct Case {
        const char* name;
        json more;            // added to the configuration
        const char* startUp;  // the screen the pointer rests on
    };
    const Case cases[] = {
        {"after the splash", json::object(), "SPLASH_SCREEN"},
        {"after a click on the onboarding's button", {{"onboarding", onboarding}}, "ONBOARDING_SCREEN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(report);
        json more = c.more;
        more["launchUrl"] = server.url("/index.html");
        more["splashTiming"] = 2;
        fs::remove_all(folder_ / "XDG_CONFIG_HOME");
        fs::remove_all(folder_ / "XDG_DATA_HOME");
        AppProgram app(folder_, config(more));
        ASSERT_TRUE(app.waitForScreen(c.startUp)) << app.output();
        if (std::string(c.startUp) == "SPLASH_SCREEN") {
            // The pointer comes to rest over the splash, where the page will be.
            ColourOnScreen splash;
            ASSERT_TRUE(waitUntil([&] { return (splash = findOnScreen(0x1E2A38)).pixels > kWidth * kHeight / 2; }))
                << app.output();
            ASSERT_TRUE(movePointerOnScreen(splash.centreX(), splash.top + 100));
        } else {
            // A click on the button, found by its colour once it stands still;
            // the pointer rests there.
            ColourOnScreen button, before;
            ASSERT_TRUE(waitUntil([&] {
                before = button;
                button = findOnScreen(kButtonColour);
                return button.pixels > 2000 && button.pixels == before.pixels && button.left == before.left &&
                       button.top == before.top;
            })) << app.output();
            ASSERT_TRUE(clickOnScreen(button.centreX(), button.centreY()));
        }
        ASSERT_TRUE(app.waitForScreen("MAIN_SCREEN")) << app.output();
        ASSERT_TRUE(waitUntil(pageOnScreen, 30)) << app.output();
        EXPECT_FALSE(followed()) << "the link was followed before the click";
        ASSERT_TRUE(clickWherePointerRests());
        EXPECT_TRUE(waitUntil(followed, 20)) << "the click did not reach the page's link; the server saw:\n"
                                             <<
            [&] {
                std::string all;
                for (const auto& line : readLines(report)) all += line + "\n";
                return all;
            }() << app.output();
    }
}

// A session bus that came up with the display (started where no
// XDG_RUNTIME_DIR was set, so a program's runtime folder is its cache folder)
// keeps the accessibility bus it started in the runtime folder of the program
// that first asked for it, and outlives that folder once it is cleared. The
// app started beside it shows the site, whichever program's folder it was and
// whether or not the app has a runtime folder of its own, and so it does with
// an accessibility bus address whose path is relative: the engine's sandbox,
// which reaches that bus through the folder, aborted it. It says so in its
// one line, and the toolkit tries no bus where nothing listens (the web
// engine's own two warnings, which the README names, remain).
TEST_F(DisplayAppSite, TheSiteShowsBesideASessionBusWhoseAccessibilityFolderWasCleared) {
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    struct Case {
        const char* name;
        fs::path cache;  // the cache folder of the program that started the bus
        std::vector<std::pair<std::string, std::string>> environment;  // the app's
        // What the app's line names as gone: the socket the bus's address
        // names, when the app made its folder again (its own runtime folder
        // was the bus's), else that socket's folder.
        bool socketGone;
    };
    const Case cases[] = {
        {"the app's own cache folder, cleared by the user",
         folder_ / "XDG_CACHE_HOME",
         {{"XDG_RUNTIME_DIR", ""}},
         true},
        {"another program's cache folder, gone with it",
         folder_ / "another" / "cache",
         {{"XDG_RUNTIME_DIR", ""}},
         false},
        {"another program's cache folder, the app with a runtime folder",
         folder_ / "another" / "cache",
         {{"XDG_RUNTIME_DIR", runtime.string()}},
         false},
        {"an address with a relative path",
         folder_ / "another" / "cache",
         {{"XDG_RUNTIME_DIR", runtime.string()}, {"AT_SPI_BUS_ADDRESS", "unix:path=relative/at-spi/bus"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ / "XDG_CACHE_HOME");
        fs::create_directories(c.cache);
        // The bus, as the display's first program started it: no runtime
        // folder of its own.
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        g_subprocess_launcher_setenv(launcher, "XDG_CACHE_HOME", c.cache.c_str(), TRUE);
        g_subprocess_launcher_unsetenv(launcher, "XDG_RUNTIME_DIR");
        g_subprocess_launcher_unsetenv(launcher, "DBUS_SESSION_BUS_ADDRESS");
        GError* error = nullptr;
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        GSubprocess* bus = g_subprocess_launcher_spawnv(launcher, argv, &error);
        g_object_unref(launcher);
        if (!bus) {
            const std::string why = error ? error->message : "";
            g_clear_error(&error);
            GTEST_SKIP() << "no dbus-daemon: " << why;
        }
        struct Ends {
            GSubprocess* bus;
            ~Ends() {
                g_subprocess_send_signal(bus, SIGTERM);
                g_subprocess_wait(bus, nullptr, nullptr);
                g_object_unref(bus);
            }
        } ends{bus};
        GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus));
        char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
        g_object_unref(lines);
        ASSERT_NE(line, nullptr) << "the bus printed no address";
        const std::string address = line;
        g_free(line);
        // A program of the display asks for the accessibility bus: its
        // launcher starts it, its socket in that program's cache folder.
        GDBusConnection* connection =
            g_dbus_connection_new_for_address_sync(address.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        ASSERT_NE(connection, nullptr) << (error ? error->message : "");
        GVariant* reply =
            g_dbus_connection_call_sync(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
        g_object_unref(connection);
        if (!reply) {
            const std::string why = error ? error->message : "";
            g_clear_error(&error);
            GTEST_SKIP() << "no accessibility bus launcher on the session bus: " << why;
        }
        const char* busAddress = nullptr;
        g_variant_get(reply, "(&s)", &busAddress);
        std::string socket = busAddress ? busAddress : "";
        g_variant_unref(reply);
        for (const auto& [name, value] : c.environment)
            if (name == "AT_SPI_BUS_ADDRESS") socket = value;
        ASSERT_TRUE(socket.starts_with("unix:path=")) << socket;
        socket = socket.substr(10, socket.find_first_of(",;") - 10);
        if (!fs::path(socket).is_absolute()) socket = (fs::current_path() / socket).string();
        ASSERT_TRUE(fs::exists(c.cache / "at-spi")) << "the accessibility bus is not in the cache folder";
        fs::remove_all(c.cache);

        auto environment = c.environment;
        // The toolkit's accessibility on, as on a user's desktop.
        environment.insert(environment.end(),
                           {{"DBUS_SESSION_BUS_ADDRESS", address}, {"NO_AT_BRIDGE", ""}, {"GTK_A11Y", ""}});
        AppProgram app(folder_, config(json::object()), environment);
        ASSERT_TRUE(app.waitForScreen("MAIN_SCREEN")) << app.output();
        EXPECT_TRUE(waitUntil(pageOnScreen, 30))
            << "the page's background is not on the screen; pixels of it: " << findOnScreen(kPageColour).pixels << "\n"
            << app.output();
        const std::string output = app.output();
        const std::string gone =
            c.socketGone ? "socket " + socket : "folder " + fs::path(socket).parent_path().string();
        EXPECT_NE(output.find("tarnwick: the accessibility bus's " + gone +
                              " is gone, so screen readers cannot reach this app until the session bus starts again\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("Unable to connect to the accessibility bus"), std::string::npos) << output;
    }
}

// The start-up lock's password prompt, and the user who cancels it with the
// keyboard: the app ends as the lock asks, status 0, and since no window
// says why, one line of its output does.
TEST_F(DisplayAppSite, CancelAtTheStartupLockEndsTheAppAndOneLineSaysWhy) {
#ifndef TWK_PAM_WRAPPER_LIBRARY
    GTEST_SKIP() << "built without pam_wrapper (a build without the sanitizers has it)";
#else
    // The owner's password, checked by PAM's own library under pam_wrapper.
    twk::test_support::PamMatrixStack pam;
    ASSERT_FALSE(pam.folder.empty());
    pam.addService("login", TWK_PAM_WRAPPER_MODULE_DIR);
    pam.addPassword(g_get_user_name(), "lockpass7", "login");
    const std::size_t before = windowsOnScreen().size();
    // The engine's helper processes inherit the preload too, and in their
    // sandbox pam_wrapper cannot set itself up: the loopback page goes without it.
    AppProgram app(folder_, config({{"biometricAuth", {{"enable", true}, {"showOnLoad", true}}}}),
                   {{"LD_PRELOAD", TWK_PAM_WRAPPER_LIBRARY}, {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}});
    ASSERT_TRUE(app.waitForScreen("SPLASH_SCREEN")) << app.output();
    // The prompt: a window beside the app's own.
    ASSERT_TRUE(waitUntil([&] { return windowsOnScreen().size() >= before + 2; }, 30)) << app.output();
    // Escape, again while the app runs: the prompt may be on the screen
    // before it has the keyboard.
    bool ended = false;
    for (int press = 0; press < 5 && !ended; ++press) {
        ASSERT_TRUE(typeOnScreen("", GDK_KEY_Escape));
        ended = waitUntil([&] { return app.exitStatus() >= 0; }, 10);
    }
    ASSERT_TRUE(ended) << app.output();
    EXPECT_EQ(app.exitStatus(), 0) << app.output();
    EXPECT_NE(app.output().find("\nStart-up unlock not passed (userCancel), so the app ends\n"), std::string::npos)
        << app.output();
#endif
}

// A load of the main page that fails once the main screen is up leaves the
// page as it was, with no alert: one console line says where and why, so that
// the one who runs the site can tell the network from the site. The user
// clicks a link of the page to an address where nothing listens.
TEST_F(DisplayAppSite, AMainPageLoadThatFailsOnTheMainScreenSaysWhereAndWhy) {
    const std::string gone = "http://127.0.0.1:" + std::to_string(closedPort()) + "/gone";
    writeFile(folder_ / "site" / "link.html",
              "<!doctype html><body style='margin:0'><a href='" + gone +
                  "' style='display:block;height:100vh;background:#3A7D44;color:#FFFFFF'>Away</a></body>");
    const json rules = {{"rules", {{{"regex", "^http://127\\.0\\.0\\.1"}, {"type", "twkInternal"}}}}};
    AppProgram app(folder_, config({{"launchUrl", server_.url("/link.html")}, {"regexInternalExternal", rules}}));
    ASSERT_TRUE(app.waitForScreen("MAIN_SCREEN")) << app.output();
    ColourOnScreen page;
    ASSERT_TRUE(waitUntil([&] { return (page = findOnScreen(kPageColour)).pixels > kWidth * kHeight / 2; }, 30))
        << app.output();
    EXPECT_EQ(app.output().find("Main page load failed"), std::string::npos) << app.output();
    ASSERT_TRUE(clickOnScreen(page.centreX(), page.centreY()));
    const std::string line = "Main page load failed: " + gone + ": ";
    EXPECT_TRUE(waitUntil([&] { return app.output().find(line) != std::string::npos; }, 30)) << app.output();
}

// The app ends on SIGTERM, as the system ends it, whatever is up over its
// window: its print dialog, which the page's window.print() opens on the
// user's click (a dialog that runs a loop of its own), or the page's alert.
// The page counts its print() calls (a beacon each, sent after the call):
// where it asks again, the signal comes only once the further print() is
// asked for, with the dialog up.
TEST_F(DisplayAppSite, SigtermEndsTheAppWithADialogUp) {
    const fs::path report = folder_ / "requests.txt";
    ASSERT_TRUE(server_.start(folder_ / "site", {"--report-file", report.string()}));
    const auto printsAskedFor = [&] {
        int count = 0;
        for (const auto& line : readLines(report))
            if (line.starts_with("GET /beacon/print-")) count = std::max(count, std::stoi(line.substr(18)));
        return count;
    };
    struct Case {
        const char* name;
        const char* call;  // the page's button's
        int signal;
        int prints;  // the print() calls asked for before the signal comes
    };
    const Case cases[] = {
        {"the print dialog the main frame's window.print() opens", "window.print()", SIGTERM, 1},
        {"the page's alert", "alert('Saved')", SIGTERM, 0},
        // The page's next print() waits behind the dialog that is up: once the
        // app is ending, it opens nothing.
        {"a second window.print() queued behind the first", "print();print()", SIGTERM, 2},
        {"window.print() every 0.7 s", "print();setInterval(()=>print(),700)", SIGTERM, 2},
        {"window.print() every 0.7 s, on SIGINT", "print();setInterval(()=>print(),700)", SIGINT, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The app puts its print() in once the document is read: the page's
        // count wraps it at the click.
        writeFile(folder_ / "site" / "dialog.html",
                  std::string("<!doctype html><script>var calls = 0;"
                              "function counted() { if (window.print.counted) return; var appPrint = window.print;"
                              " window.print = function () { appPrint(); fetch('/beacon/print-' + ++calls); };"
                              " window.print.counted = true; }"
                              "</script><body style='margin:0'><button onclick=\"counted();") +
                      c.call +
                      "\" style='display:block;width:100vw;height:100vh;border:0;background:#3A7D44'>Go</button>");
        fs::remove_all(folder_ / "XDG_CONFIG_HOME");
        fs::remove_all(folder_ / "XDG_DATA_HOME");
        fs::remove(folder_ / "output.log");
        fs::remove(report);
        AppProgram app(folder_, config({{"launchUrl", server_.url("/dialog.html")}}));
        ASSERT_TRUE(app.waitForScreen("MAIN_SCREEN")) << app.output();
        ColourOnScreen page;
        ASSERT_TRUE(waitUntil([&] { return (page = findOnScreen(kPageColour)).pixels > kWidth * kHeight / 2; }, 30))
            << app.output();
        std::vector<unsigned long> shown;
        for (const auto& window : windowsOnScreen()) shown.push_back(window.id);
        ASSERT_TRUE(clickOnScreen(page.centreX(), page.centreY()));
        // The dialog: a window that was not on the screen before the click.
        std::optional<WindowOnScreen> dialog;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const auto& window : windowsOnScreen())
                    if (std::find(shown.begin(), shown.end(), window.id) == shown.end()) dialog = window;
                return dialog.has_value();
            },
            30))
            << "no dialog came up\n"
            << app.output();
        ASSERT_TRUE(waitUntil([&] { return printsAskedFor() >= c.prints; }, 30))
            << "the page asked for " << printsAskedFor() << " prints, not " << c.prints << "\n"
            << app.output();
        EXPECT_TRUE(app.endsOn(c.signal, 20)) << "the app did not end with its window \"" << dialog->title << "\" ("
                                              << dialog->box.width << " x " << dialog->box.height << ") up\n"
                                              << app.output();
        // As closing its window ends it: settings saved, status 0.
        EXPECT_EQ(app.exitStatus(), 0) << app.output();
    }
}

// The app's end answers no question of the page that the user never saw: a
// confirm() the start-up lock holds behind its password prompt, one that
// waits its turn behind the page's alert or one on screen, and a login
// prompt, stay unanswered as the app ends, whether a signal ends it, the
// lock's Cancel, a close of its window or Ctrl+Q, whatever dialog is up. (The engine answers a
// question of a page whose app has gone as declined, and the page's script
// went on to its server.) The page reports what its confirm() returned; the
// report is read once every engine process of the app has ended. Several
// starts: a page that got its answer reached the server in about half of them.
// The print dialog, whose loop of its own held the app's end until it was
// answered, ends with the app too, nothing printed. Every dialog is one of
// the app's window, which a window manager keeps it over.
TEST_F(DisplayAppSite, TheAppsEndAnswersNoQuestionTheUserNeverSaw) {
#if !defined(TWK_PAM_WRAPPER_LIBRARY)
    GTEST_SKIP() << "built without pam_wrapper";
#else
    const fs::path report = folder_ / "requests.txt";
    ASSERT_TRUE(server_.start(folder_ / "site", {"--report-file", report.string()}));
    const auto reported = [&](const std::string& path) {
        const auto lines = readLines(report);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(path); });
    };
    // The owner's password, checked by PAM's own library under pam_wrapper;
    // the engine's sandbox cannot start with the wrapper preloaded.
    twk::test_support::PamMatrixStack pam;
    ASSERT_FALSE(pam.folder.empty());
    pam.addService("login", TWK_PAM_WRAPPER_MODULE_DIR);
    pam.addPassword(g_get_user_name(), "lockpass7", "login");
    const std::vector<std::pair<std::string, std::string>> withPam{{"LD_PRELOAD", TWK_PAM_WRAPPER_LIBRARY},
                                                                   {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}};
    // What ends the app besides a signal: Escape at the lock's prompt, a close
    // of the app's window, Ctrl+Q into the window that has the keyboard, or
    // into the app's window once it has the keyboard (a window manager gives
    // it when it is clicked, whatever is up).
    constexpr int kCancel = 0, kCloseWindow = -1, kCtrlQ = -2, kCtrlQInWindow = -3;
    // What the page asks once it has told the server it asks; any answer it
    // gets is told to the server as "answered-...".
    const char* confirm = "told('answered-' + confirm('Keep me signed in?'));";
    const char* alertThenConfirm = "alert('Welcome back!'); told('answered-' + confirm('Keep me signed in?'));";
    const char* alertAlone = "alert('Welcome back!');";
    const char* login =
        "const image = new Image(); image.onload = () => told('answered-load');"
        "image.onerror = () => told('answered-error'); image.src = '/protected/pixel.png';";
    // The print dialog, which runs a loop of its own: print() once the app's
    // own has taken the engine's place (at the document's end).
    const char* printing =
        "(function ask() { if (/native code/.test(String(window.print))) setTimeout(ask, 100);"
        " else print(); })();";
    struct Case {
        const char* name;
        bool locked;       // the start-up lock asks for the password
        const char* asks;  // the page's script once it has told the server
        int ending;        // a signal, or what the user does
        int starts;        // runs in a row
    };
    const Case cases[] = {
        {"SIGTERM, the confirm held by the start-up lock", true, confirm, SIGTERM, 3},
        {"SIGHUP, the confirm held by the start-up lock", true, confirm, SIGHUP, 2},
        {"Cancel at the start-up lock, the confirm held", true, confirm, kCancel, 2},
        {"SIGTERM, the confirm waiting behind the page's alert", false, alertThenConfirm, SIGTERM, 1},
        {"the window closed, the page's alert up", false, alertAlone, kCloseWindow, 1},
        {"the window closed, the page's confirm up", false, confirm, kCloseWindow, 2},
        {"the window closed, the login prompt up", false, login, kCloseWindow, 1},
        {"the window closed, the start-up lock up", true, confirm, kCloseWindow, 1},
        {"Ctrl+Q, the page's alert up", false, alertAlone, kCtrlQ, 1},
        {"Ctrl+Q, the page's confirm up", false, confirm, kCtrlQ, 2},
        {"Ctrl+Q, the login prompt up", false, login, kCtrlQ, 1},
        {"the window closed, the print dialog up", false, printing, kCloseWindow, 1},
        {"Ctrl+Q, the print dialog up", false, printing, kCtrlQ, 1},
        {"Ctrl+Q in the app's window, the print dialog up", false, printing, kCtrlQInWindow, 1},
    };
    for (const Case& c : cases) {
        writeFile(folder_ / "site" / "asks.html",
                  std::string("<!doctype html><body style='margin:0;background:#3A7D44'><script>"
                              "function told(what) {"
                              " const request = new XMLHttpRequest(); request.open('GET', '/beacon/' + what, false);"
                              " request.send(); }"
                              "fetch('/beacon/asking').then(() => {") +
                      c.asks + "});</script>");
        for (int start = 1; start <= c.starts; ++start) {
            SCOPED_TRACE(std::string(c.name) + ", start " + std::to_string(start));
            fs::remove_all(folder_ / "XDG_CONFIG_HOME");
            fs::remove_all(folder_ / "XDG_DATA_HOME");
            fs::remove(folder_ / "output.log");
            fs::remove(report);
            // Where a print to a file would land: the user's documents folder.
            const fs::path documents = folder_ / "documents";
            fs::remove_all(documents);
            fs::create_directories(documents);
            fs::create_directories(folder_ / "XDG_CONFIG_HOME");
            writeFile(folder_ / "XDG_CONFIG_HOME" / "user-dirs.dirs",
                      "XDG_DOCUMENTS_DIR=\"" + documents.string() + "\"\n");
            json more = {{"launchUrl", server_.url("/asks.html")}};
            if (c.locked) more["biometricAuth"] = {{"enable", true}, {"showOnLoad", true}};
            const auto before = windowsOnScreen();
            AppProgram app(folder_, config(more), withPam);
            // The page has asked, and the lock's prompt (or the page's
            // dialog) is up: a window over the app's.
            ASSERT_TRUE(waitUntil([&] { return reported("GET /beacon/asking"); }, 60)) << app.output();
            ASSERT_TRUE(waitUntil([&] { return windowsOnScreen().size() >= before.size() + 2; }, 60)) << app.output();
            std::vector<pid_t> engine;
            for (const char* name : {"WebKitWebProces", "WebKitNetworkPr"})
                for (const pid_t pid : twk::test_support::processesUnder(app.pid(), name)) engine.push_back(pid);
            ASSERT_FALSE(engine.empty()) << "no engine process under the app";
            // The app's window: the one of the size it was given; what comes
            // over it is its dialog, kept over it.
            std::optional<WindowOnScreen> main;
            std::vector<WindowOnScreen> over;
            for (const auto& window : windowsOnScreen()) {
                if (std::any_of(before.begin(), before.end(),
                                [&](const WindowOnScreen& w) { return w.id == window.id; }))
                    continue;
                if (!main && window.box.width == kWidth && window.box.height == kHeight) main = window;
                else over.push_back(window);
            }
            ASSERT_TRUE(main) << "no window of " << kWidth << " x " << kHeight;
            for (const auto& dialog : over)
                EXPECT_EQ(dialog.transientFor, main->id) << "\"" << dialog.title << "\" is not a dialog of the window";
            if (c.ending == kCancel) {
                ASSERT_TRUE(typeOnScreen("", GDK_KEY_Escape));
                EXPECT_TRUE(app.endsWithin(20)) << app.output();
            } else if (c.ending == kCloseWindow) {
                ASSERT_TRUE(closeOnScreen(main->id));
                EXPECT_TRUE(app.endsWithin(20)) << app.output();
            } else if (c.ending == kCtrlQ || c.ending == kCtrlQInWindow) {
                if (c.ending == kCtrlQInWindow) {
                    ASSERT_TRUE(focusOnScreen(main->id));
                }
                ASSERT_TRUE(pressOnScreen(GDK_KEY_q, {GDK_KEY_Control_L}));
                EXPECT_TRUE(app.endsWithin(20)) << app.output();
            } else {
                EXPECT_TRUE(app.endsOn(c.ending, 20)) << app.output();
            }
            EXPECT_EQ(app.exitStatus(), 0) << app.output();
            EXPECT_TRUE(waitUntil([&] { return std::all_of(engine.begin(), engine.end(), processEnded); }, 20))
                << "an engine process of the app outlived it";
            EXPECT_FALSE(reported("GET /beacon/answered-")) << "the page got an answer to a question never shown";
            EXPECT_TRUE(fs::is_empty(documents)) << "something was printed";
        }
    }
#endif
}

}  // namespace
