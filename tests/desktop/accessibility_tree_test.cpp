// What a screen reader sees of the host's controls, read over AT-SPI by a
// process of its own (tests/desktop/atspi): the buttons and tab items by
// role and name. Runs on a private session bus (dbus-run-session), which
// starts the accessibility bus when GTK asks for it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

#ifdef TWK_ATSPI_TREE
namespace {

// The app program, started on a configuration with folders of its own and the
// accessibility bus on, until stopApp.
struct AppProcess {
    GPid pid = 0;
    bool ended = false;
};

std::unique_ptr<AppProcess> startApp(const std::filesystem::path& folder, const std::filesystem::path& config,
                                     const std::string& resources) {
    char** envp = g_get_environ();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"XDG_CONFIG_HOME", folder / "config"},
                                      {"XDG_DATA_HOME", folder / "data"},
                                      {"XDG_CACHE_HOME", folder / "cache"},
                                      {"GTK_A11Y", "atspi"}})
        envp = g_environ_setenv(envp, name, value.c_str(), TRUE);
    envp = g_environ_unsetenv(envp, "NO_AT_BRIDGE");
    envp = g_environ_unsetenv(envp, "TWK_APPLICATION_ID");
    const std::string configFile = config.string();
    const char* argv[] = {TWK_TARNWICK_BINARY, "--config",        configFile.c_str(),
                          "--resources",       resources.c_str(), nullptr};
    auto app = std::make_unique<AppProcess>();
    GError* error = nullptr;
    const bool started = g_spawn_async(nullptr, const_cast<char**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &app->pid, &error);
    g_strfreev(envp);
    if (!started) {
        ADD_FAILURE() << (error ? error->message : "the app did not start");
        g_clear_error(&error);
        return nullptr;
    }
    g_child_watch_add(
        app->pid,
        +[](GPid pid, int, gpointer data) {
            static_cast<AppProcess*>(data)->ended = true;
            g_spawn_close_pid(pid);
        },
        app.get());
    return app;
}

void stopApp(AppProcess& app) {
    ::kill(app.pid, SIGTERM);
    EXPECT_TRUE(desktop_test::spinUntil([&] { return app.ended; }, 60));
}

// The lines of the reader's tree with their depth (leading blanks / 2), role and name.
struct TreeLine {
    int depth = 0;
    std::string role, name;
};

std::vector<TreeLine> treeLines(const std::string& out) {
    std::vector<TreeLine> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        const std::size_t tab = line.find('\t', indent);
        TreeLine t;
        t.depth = static_cast<int>(indent / 2);
        t.role = line.substr(indent, tab == std::string::npos ? std::string::npos : tab - indent);
        if (tab != std::string::npos) t.name = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        lines.push_back(t);
    }
    return lines;
}

// Whether a reader hears a name: the toolkit names a widget nobody named by
// its type ("GtkPicture", "TwkLayer"), which says nothing to a person.
bool named(const TreeLine& line) {
    return !line.name.empty() && !line.name.starts_with("Gtk") && !line.name.starts_with("Twk");
}

// The nodes a reader meets that carry no name and hold nothing named: layers
// that only draw.
std::vector<std::string> unnamedLeaves(const std::string& out) {
    const auto lines = treeLines(out);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (named(lines[i])) continue;
        bool holdsNamed = false;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].depth > lines[i].depth && !holdsNamed; ++j)
            holdsNamed = named(lines[j]);
        if (!holdsNamed) found.push_back(lines[i].role + "\t" + lines[i].name);
    }
    return found;
}

// The nodes a reader meets as unnamed fillers: generic widgets nobody named,
// which the toolkit names by their type ("TwkLayer").
std::vector<std::string> unnamedFillers(const std::string& out) {
    std::vector<std::string> found;
    for (const auto& line : treeLines(out))
        if (line.role == "filler" && !named(line)) found.push_back(line.role + "\t" + line.name);
    return found;
}

}  // namespace
#endif

// The demo as a screen reader meets it: the onboarding's page dots by the
// page they show, the current one selected; on the main screen a floating
// button that opens a page of the site by the tab that opens it too, no
// layer that only draws (no unnamed picture, colour or spacing), and no
// layer read by its widget type.
TEST_F(BusAccessibility, TheDemoIsReadAsItsPagesControlsAndTexts) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    const fs::path demo = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    fs::copy(demo / "site", folder / "site", fs::copy_options::recursive);
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    std::ifstream in(demo / "config.template.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto at = text.find("@PORT@"); at != std::string::npos; at = text.find("@PORT@"))
        text.replace(at, 6, std::to_string(server.port()));
    auto config = nlohmann::json::parse(text);
    const std::string name = config["appIdentity"].value("name", std::string("Tarnwick"));

    // A first start: the onboarding.
    desktop_test::writeFile(folder / "config.json", config.dump());
    auto app = startApp(folder / "first", folder / "config.json", demo.string());
    ASSERT_TRUE(app);
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree(name.c_str(), "page tab\tPage 2 of 2", "30");
    EXPECT_NE(run.out.find("page tab\tPage 1 of 2\tselected\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("page tab\tPage 2 of 2\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("pageDot"), std::string::npos) << run.out;
    EXPECT_EQ(unnamedLeaves(run.out), std::vector<std::string>{}) << run.out;
    stopApp(*app);

    // The main screen, its floating button opening the demo's second page.
    config.erase("onboarding");
    config["floatingActionButtonData"][0]["url"] = server.url("/page2.html");
    desktop_test::writeFile(folder / "config.json", config.dump());
    app = startApp(folder / "second", folder / "config.json", demo.string());
    ASSERT_TRUE(app);
    run = {};
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree(name.c_str(), "push button\tPage 2", "30");
    for (const char* line : {"push button\tPage 2\n", "page tab\tHome\tselected\n", "page tab\tDownloads\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
    EXPECT_EQ(run.out.find("http://"), std::string::npos) << "an address is read out:\n" << run.out;
    EXPECT_EQ(run.out.find("GtkPicture"), std::string::npos) << run.out;
    EXPECT_EQ(unnamedLeaves(run.out), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(unnamedFillers(run.out), std::vector<std::string>{}) << run.out;
    stopApp(*app);
#endif
}

// The app's chrome as a screen reader meets it: the menu bar's expand button
// by what it opens, and a floating button with a mail or a phone link by
// what it does with it, in words, never as the raw link.
TEST_F(BusAccessibility, TheExpandButtonAndAMailOrPhoneButtonAreReadInWords) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    fs::create_directories(folder / "site");
    desktop_test::writeFile(folder / "site" / "index.html", "<!doctype html><title>Shop</title><p>Shop");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    struct Case {
        const char* link;
        const char* heard;
    };
    const Case cases[] = {{"mailto:help@shop.example?subject=Order", "push button\tWrite to help@shop.example\n"},
                          {"tel:+1-555-0100", "push button\tCall +1-555-0100\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        nlohmann::json items = nlohmann::json::array();
        for (const char* label : {"Start", "Deals", "Hours", "Login"})
            items.push_back({{"label", label}, {"url", server.url("/index.html")}});
        const nlohmann::json config{
            {"launchUrl", server.url("/index.html")},
            {"appIdentity", {{"appId", "org.example.ReaderMenu"}, {"name", "Reader Menu"}}},
            {"secondaryFooter", {{"menus", {{{"regex", ".*"}, {"items", items}}}}}},
            {"floatingActionButtonData", {{{"regex", ".*"}, {"url", c.link}, {"fileName", "download.png"}}}}};
        const fs::path home = folder / (c.link[0] == 'm' ? "mail" : "phone");
        fs::create_directories(home);
        desktop_test::writeFile(home / "config.json", config.dump());
        auto app = startApp(home, home / "config.json", std::string(TWK_SOURCE_DIR) + "/examples/demo");
        ASSERT_TRUE(app);
        ReaderRun run;
        for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
            run = readTree("Reader Menu", std::string(c.heard).substr(0, std::strlen(c.heard) - 1).c_str(), "30");
        for (const char* line : {"push button\tShow all menu items\n", c.heard})
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
        for (const char* raw : {"mailto:", "tel:"})
            EXPECT_EQ(run.out.find(raw), std::string::npos) << "the raw link is read out:\n" << run.out;
        stopApp(*app);
    }
#endif
}

}  // namespace twk::platform::desktop::gtk_host_test
