// What a screen reader sees of the host's controls, read over AT-SPI by a
// process of its own (tests/desktop/atspi): the buttons and tab items by
// role and name. Runs on a private session bus (dbus-run-session), which
// starts the accessibility bus when GTK asks for it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/GtkHostFixture.h"
#include "support/FixtureServer.h"

namespace twk::platform::desktop::gtk_host_test {

namespace {

struct ReaderRun {
    bool done = false;
    int status = -1;
    std::string out;
};

#ifdef TWK_ATSPI_TREE
// Runs the reader on `app` until it ends (once `expected` is in the tree, or
// after `seconds`); the main loop answers its questions meanwhile.
ReaderRun readTree(const char* app, const char* expected = "page tab\tOffers", const char* seconds = "10") {
    ReaderRun run;
    const char* argv[] = {TWK_ATSPI_TREE, app, expected, seconds, nullptr};
    GPid pid = 0;
    int outFd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr, &outFd, nullptr, &error)) {
        ADD_FAILURE() << (error ? error->message : "no reader");
        g_clear_error(&error);
        return run;
    }
    GIOChannel* channel = g_io_channel_unix_new(outFd);
    g_io_channel_set_close_on_unref(channel, TRUE);
    const guint watch = g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP),
        +[](GIOChannel* c, GIOCondition, gpointer data) -> gboolean {
            char buffer[4096];
            gsize n = 0;
            const GIOStatus s = g_io_channel_read_chars(c, buffer, sizeof buffer, &n, nullptr);
            static_cast<ReaderRun*>(data)->out.append(buffer, n);
            return s == G_IO_STATUS_NORMAL || s == G_IO_STATUS_AGAIN;
        },
        &run);
    g_child_watch_add(
        pid,
        +[](GPid p, int status, gpointer data) {
            auto* r = static_cast<ReaderRun*>(data);
            r->status = status;
            r->done = true;
            g_spawn_close_pid(p);
        },
        &run);
    if (!desktop_test::spinUntil([&] { return run.done; }, std::atof(seconds) + 50)) {
        ADD_FAILURE() << "the reader did not end";
        kill(pid, SIGKILL);  // its watch refers to this run: wait for its end
        desktop_test::spinUntil([&] { return run.done; }, 60);
    }
    // What is left in the pipe, then the watch goes with the run it fills.
    while (g_main_context_pending(nullptr) && g_main_context_iteration(nullptr, FALSE)) {
    }
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch)) g_source_destroy(source);
    g_io_channel_unref(channel);
    return run;
}
#endif

}  // namespace

class BusAccessibility : public DisplayGtkHost {
protected:
    void SetUp() override {
        // The name the reader finds this process by on the accessibility bus,
        // read when GTK first connects to it.
        if (!g_get_prgname()) g_set_prgname("twk-accessibility-test");
        DisplayGtkHost::SetUp();
    }
};

TEST_F(BusAccessibility, AScreenReaderFindsTheButtonsAndTabItemsByRoleAndName) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    show(ui::Node(Fn<42>([](ui::Context&) {
        return ui::VStack(ui::Button([] {}, ui::Text("Save changes")),
                          ui::HStack(ui::SystemImage("xmark")).onTap([] {}).accessibility({.label = "Close"}),
                          ui::HStack(ui::VStack(ui::Spacer(), ui::Text("Home"))
                                         .onTap([] {})
                                         .accessibility({.role = ui::AccessibilityRole::tab, .selected = true}),
                                     ui::VStack(ui::Spacer(), ui::Text("Offers"))
                                         .onTap([] {})
                                         .accessibility({.role = ui::AccessibilityRole::tab})));
    })));
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    // The reader can miss the accessibility bus while it is still starting
    // (on a busy machine its registry answers late): a reader that found no
    // bus at all is started again.
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt) run = readTree(app);
    for (const char* line : {"push button\tSave changes", "push button\tClose", "page tab\tHome", "page tab\tOffers"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
#endif
}

// The app itself, as a screen reader meets it: the application by the name
// its configuration gives it, the floating button by what its link opens and
// the chat button as the chat, never by their image files.
TEST_F(BusAccessibility, TheAppAndItsImageButtonsAreNamedForWhatTheyAre) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    desktop_test::TempFolder folder;
    std::filesystem::create_directories(folder / "site");
    desktop_test::writeFile(folder / "site" / "index.html", "<!doctype html><title>Shop</title><p>Shop");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    const nlohmann::json config{
        {"launchUrl", server.url("/index.html")},
        {"appIdentity", {{"appId", "org.example.ReaderShop"}, {"name", "Reader Shop"}}},
        {"floatingActionButtonData",
         {{{"regex", ".*"}, {"url", "twk://download-screen?title=Files"}, {"fileName", "download.png"}}}},
        {"downloadFileManager", {{"enable", true}}},
        {"murmelData",
         {{"active", true},
          {"widgetUrl", server.url("/index.html")},
          {"data", {{"widgetId", "w"}, {"iconPosition", "BOTTOM_RIGHT"}}}}}};
    desktop_test::writeFile(folder / "config.json", config.dump());
    const std::string configHome = folder / "config", dataHome = folder / "data", cacheHome = folder / "cache";
    char** envp = g_get_environ();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"XDG_CONFIG_HOME", configHome},
                                      {"XDG_DATA_HOME", dataHome},
                                      {"XDG_CACHE_HOME", cacheHome},
                                      {"GTK_A11Y", "atspi"}})
        envp = g_environ_setenv(envp, name, value.c_str(), TRUE);
    envp = g_environ_unsetenv(envp, "NO_AT_BRIDGE");
    envp = g_environ_unsetenv(envp, "TWK_APPLICATION_ID");
    const std::string configFile = folder / "config.json", resources = std::string(TWK_SOURCE_DIR) + "/examples/demo";
    const char* argv[] = {TWK_TARNWICK_BINARY, "--config",        configFile.c_str(),
                          "--resources",       resources.c_str(), nullptr};
    GPid app = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &app, &error))
        << (error ? error->message : "");
    g_strfreev(envp);
    bool ended = false;
    g_child_watch_add(
        app,
        +[](GPid pid, int, gpointer data) {
            *static_cast<bool*>(data) = true;
            g_spawn_close_pid(pid);
        },
        &ended);
    // Found by its name only once the main screen shows both buttons.
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree("Reader Shop", "push button\tChat", "30");
    for (const char* line : {"push button\tDownloads", "push button\tChat"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
    for (const char* file : {"download.png", "vantly_murmel.png"})
        EXPECT_EQ(run.out.find(file), std::string::npos) << file << " is spoken in:\n" << run.out;
    ::kill(app, SIGTERM);
    EXPECT_TRUE(desktop_test::spinUntil([&] { return ended; }, 60));
#endif
}

}  // namespace twk::platform::desktop::gtk_host_test
