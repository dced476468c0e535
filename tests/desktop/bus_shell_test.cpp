// The desktop shell adapters on a private session bus (ctest runs this file's
// Bus* tests under dbus-run-session), with a notification service of the
// test's own that records what is shown and clicks or closes it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/system/DesktopNotifications.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/SingleInstance.h"
#include "platform/headless/Doubles.h"
#include "support/FakeNotificationService.h"

namespace twk::platform::desktop {
namespace {

using desktop_test::spinUntil;
using desktop_test::TempFolder;
namespace si = single_instance;
using twk::testing::FakeNotificationService;

// A GApplication that ends without unregistering leaves its objects exported
// on the shared connection: each test's application has a name of its own.
std::string uniqueId(const std::string& prefix) {
    static int next = 0;
    return prefix + "N" + std::to_string(++next);
}

class RecordingDelegate final : public UserNotificationCenterDelegate {
public:
    unsigned willPresent(const NotificationContent&) override {
        ++asked;
        return presentation;
    }
    void didReceive(const NotificationResponse& response) override { responses.push_back(response); }
    unsigned presentation = 7;
    int asked = 0;
    std::vector<NotificationResponse> responses;
};

class BusNotifications : public ::testing::Test {
protected:
    BusNotifications() {
        app = g_application_new(uniqueId("org.tarnwick.BusNotificationsTest").c_str(), G_APPLICATION_DEFAULT_FLAGS);
        EXPECT_TRUE(g_application_register(app, nullptr, nullptr));
        notifications = std::make_unique<GioUserNotifications>(
            GioUserNotifications::Options{.application = [this] { return app; },
                                          .inFront = [this] { return inFront; },
                                          .queue = std::make_shared<GLibMainQueue>(),
                                          .console = console});
        notifications->attach();
        notifications->setDelegate(delegate);
    }
    ~BusNotifications() override {
        // Every reply of the service reaches the app before the app goes: a
        // round trip behind them, then whatever they queued on the main context.
        // The call is made without blocking, as the service answers on this
        // same main context.
        auto returned = std::make_shared<bool>(false);
        g_dbus_connection_call(
            g_application_get_dbus_connection(app), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "GetServerInformation", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr,
            [](GObject* connection, GAsyncResult* result, gpointer done) {
                if (GVariant* info = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr))
                    g_variant_unref(info);
                std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(done));
                **flag = true;
            },
            new std::shared_ptr<bool>(returned));
        EXPECT_TRUE(spinUntil([&] { return *returned; }));
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        notifications.reset();
        g_object_unref(app);
    }
    NotificationContent content(const std::string& title) {
        return {"", title, "Body of " + title, {{"deepLink", "https://site.test/" + title}}};
    }

    FakeNotificationService service;  // owns the name before the app sends
    GApplication* app = nullptr;
    bool inFront = false;
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<GioUserNotifications> notifications;
};

TEST_F(BusNotifications, ClickIsTheDefaultAnswerAndClosingByTheUserIsDismiss) {
    notifications->deliver(content("one"));
    ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, "one");
    EXPECT_EQ(service.shown[0].body, "Body of one");
    ASSERT_GE(service.shown[0].actions.size(), 1u);
    EXPECT_EQ(service.shown[0].actions[0], "default");

    service.click(service.shown[0].id);
    ASSERT_TRUE(spinUntil([&] { return delegate->responses.size() == 1; }));
    EXPECT_EQ(delegate->responses[0].actionIdentifier, kNotificationDefaultAction);
    EXPECT_EQ(delegate->responses[0].content.userInfo["deepLink"], "https://site.test/one");
    // The service closes a clicked notification: that is not a second answer.
    service.close(service.shown[0].id, 2);

    notifications->deliver(content("two"));
    notifications->deliver(content("three"));
    ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 3; }));
    service.close(service.shown[2].id, 1);  // expired: no answer
    service.close(service.shown[1].id, 2);  // closed by the user
    ASSERT_TRUE(spinUntil([&] { return delegate->responses.size() == 2; }));
    EXPECT_EQ(delegate->responses[1].actionIdentifier, kNotificationDismissAction);
    EXPECT_EQ(delegate->responses[1].content.title, "two");
    service.click(service.shown[2].id);  // withdrawn from the answers once expired
    service.click(9999);                 // not the app's
    notifications->deliver(content("four"));
    ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 4; }));
    service.click(service.shown[3].id);
    ASSERT_TRUE(spinUntil([&] { return delegate->responses.size() >= 3; }));
    ASSERT_EQ(delegate->responses.size(), 3u);
    EXPECT_EQ(delegate->responses[2].content.title, "four");
    EXPECT_EQ(delegate->asked, 0);  // not in front: the delegate is not asked
}

// Texts from the push server reach the service as text: the body escaped for
// the body markup a service may render, so no tag in it becomes a link or an
// image; the title (plain text in the protocol) as written; in both, direction
// overrides are taken out. The answer carries the content as it came.
TEST_F(BusNotifications, TitleAndBodyShowAsTextNotMarkup) {
    const std::string title = "<b>Deal</b> & more\xE2\x80\xAE";
    const std::string body =
        "<a href=\"https://elsewhere.test\">tap</a> <img src=\"file:///etc/passwd\"> &amp; "
        "report\xE2\x80\xAE"
        "fdp.exe";
    notifications->deliver({"", title, body, {{"deepLink", "https://site.test/deal"}}});
    ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, "<b>Deal</b> & more");
    EXPECT_EQ(service.shown[0].body,
              "&lt;a href=\"https://elsewhere.test\"&gt;tap&lt;/a&gt; &lt;img src=\"file:///etc/passwd\"&gt; "
              "&amp;amp; reportfdp.exe");
    service.click(service.shown[0].id);
    ASSERT_TRUE(spinUntil([&] { return delegate->responses.size() == 1; }));
    EXPECT_EQ(delegate->responses[0].content.body, body);
}

TEST_F(BusNotifications, InFrontTheDelegatesPresentationDecides) {
    inFront = true;
    delegate->presentation = NotificationPresentationOption::badge | NotificationPresentationOption::sound;
    notifications->deliver(content("hidden"));
    delegate->presentation = 7;
    notifications->deliver(content("shown"));
    ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, "shown");
    EXPECT_EQ(delegate->asked, 2);
    const auto granted = desktop_test::answerOf<bool>([&](std::function<void(bool)> answer) {
        notifications->requestAuthorization(23, [answer](bool g, std::optional<std::string>) { answer(g); });
    });
    ASSERT_TRUE(granted) << "no answer within 20 s";
    EXPECT_TRUE(*granted);
}

// The service names the app as its identity does: the application name the
// process set, the icon (here a file of the resources) and the desktop entry
// named by the application id. A suite of its own (ctest runs it in a process
// of its own): the process-wide application name is set once.
TEST(BusNotificationIdentity, NotificationsCarryTheAppsNameIconAndDesktopEntry) {
    FakeNotificationService service;
    g_set_application_name("Corner Shop");
    GApplication* app = g_application_new("org.example.Shop", G_APPLICATION_DEFAULT_FLAGS);
    ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
    auto console = std::make_shared<headless::RecordingConsole>();
    {
        GioUserNotifications notifications({.application = [app] { return app; },
                                            .inFront = [] { return false; },
                                            .queue = std::make_shared<GLibMainQueue>(),
                                            .console = console,
                                            .icon = "/opt/shop/resources/icons/shop.svg"});
        notifications.deliver({"", "Sale", "Today only", nlohmann::json::object()});
        ASSERT_TRUE(spinUntil([&] { return service.shown.size() == 1; }));
    }
    EXPECT_EQ(service.shown[0].appName, "Corner Shop");
    EXPECT_EQ(service.shown[0].desktopEntry, "org.example.Shop");
    EXPECT_EQ(service.shown[0].icon, "/opt/shop/resources/icons/shop.svg");
    EXPECT_TRUE(console->lines().empty());
    g_object_unref(app);
}

TEST(DesktopNotifications, WithoutABusNothingIsShownAndOneLineSaysSo) {
    auto console = std::make_shared<headless::RecordingConsole>();
    GioUserNotifications notifications({.application = [] { return static_cast<GApplication*>(nullptr); },
                                        .inFront = [] { return false; },
                                        .queue = std::make_shared<GLibMainQueue>(),
                                        .console = console});
    notifications.attach();
    notifications.deliver({"", "a", "b", nlohmann::json::object()});
    notifications.deliver({"", "c", "d", nlohmann::json::object()});
    EXPECT_EQ(console->lines(),
              std::vector<std::string>{"Notifications: no session bus, so notifications are not shown"});
}

// ---- single instance -----------------------------------------------------------

struct Child {
    GPid pid = 0;
    bool exited = false;
    int status = -1;
    std::string output, errors;
};

// Starts the app binary with `arguments` and `environment` changes (a value of
// null removes the variable); its exit is seen while the main context runs.
std::shared_ptr<Child> startApp(const std::vector<std::string>& arguments,
                                const std::map<std::string, const char*>& environment) {
    std::vector<char*> argv{const_cast<char*>(TWK_TARNWICK_BINARY)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char** envp = g_get_environ();
    // Under the leak checker a child that matched a suppression lists them at
    // its end: not a word of the app's, and the tests read its errors whole.
    std::string leakOptions = g_environ_getenv(envp, "LSAN_OPTIONS") ? g_environ_getenv(envp, "LSAN_OPTIONS") : "";
    leakOptions += leakOptions.empty() ? "print_suppressions=0" : ":print_suppressions=0";
    envp = g_environ_setenv(envp, "LSAN_OPTIONS", leakOptions.c_str(), TRUE);
    for (const auto& [name, value] : environment)
        envp = value ? g_environ_setenv(envp, name.c_str(), value, TRUE) : g_environ_unsetenv(envp, name.c_str());
    auto child = std::make_shared<Child>();
    GPid pid = 0;
    gint out = -1, err = -1;
    GError* error = nullptr;
    const bool started = g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                  nullptr, &pid, nullptr, &out, &err, &error);
    g_strfreev(envp);
    EXPECT_TRUE(started) << (error ? error->message : "");
    g_clear_error(&error);
    if (!started) return child;
    child->pid = pid;
    // Its output and errors are read once it has ended: a few lines, well
    // within what a pipe holds.
    struct Held {
        std::shared_ptr<Child> child;
        gint out, err;
    };
    g_child_watch_add(
        pid,
        +[](GPid pid, gint status, gpointer data) {
            auto* held = static_cast<Held*>(data);
            for (auto [fd, text] : {std::pair{held->out, &held->child->output}, {held->err, &held->child->errors}}) {
                char buffer[4096];
                ssize_t n = 0;
                while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, n);
                ::close(fd);
            }
            held->child->status = g_spawn_check_wait_status(status, nullptr) ? 0 : WEXITSTATUS(status);
            held->child->exited = true;
            g_spawn_close_pid(pid);
            delete held;
        },
        new Held{child, out, err});
    return child;
}

class BusSingleInstance : public ::testing::Test {
protected:
    // `configuration`: what the running instance shows; none is compared with none.
    explicit BusSingleInstance(std::optional<si::Configuration> configuration = std::nullopt) {
        app = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
        // What the running app does not take: a URL of the scheme "refused:",
        // the quick action "nope".
        si::prepare(app, {.openUrl = [this](const std::string& url) -> si::Refusal {
                              if (url.starts_with("refused:")) return "not opened: " + url;
                              urls.push_back(url);
                              return std::nullopt;
                          },
                          .push =
                              [this](const std::string& payload) {
                                  pushes.push_back(payload);
                                  return si::Refusal();
                              },
                          .shortcut = [this](const std::string& id) -> si::Refusal {
                              if (id == "nope") return "no quick action nope";
                              shortcuts.push_back(id);
                              return std::nullopt;
                          },
                          .configuration = std::move(configuration)});
        EXPECT_EQ(si::registerApplication(app, *console), si::Role::primary);
        g_application_hold(app);
    }
    ~BusSingleInstance() override {
        g_application_release(app);
        g_object_unref(app);
    }
    std::shared_ptr<Child> run(const std::vector<std::string>& arguments) {
        auto child = startApp(arguments, {{"TWK_APPLICATION_ID", id.c_str()}});
        EXPECT_TRUE(spinUntil([&] { return child->exited; }));
        return child;
    }

    const std::string id = uniqueId("org.tarnwick.BusSingleInstanceTest");
    GApplication* app = nullptr;
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::vector<std::string> urls, pushes, shortcuts;
    TempFolder folder;
};

// The later process hands its request over and ends, printing nothing: not
// what only a running app needs said (its configuration's icon missing from
// the resources), nor the toolkit's warnings of an application that did not
// end its registration.
TEST_F(BusSingleInstance, SecondProcessHandsItsUrlsPushAndShortcutToTheRunningOne) {
    const std::string payload = R"({"aps":{"alert":{"title":"T","body":"B"}},"deepLink":"https://site.test/x"})";
    desktop_test::writeFile(folder / "push.json", payload);
    desktop_test::writeFile(folder / "config.json",
                            R"({"launchUrl": "https://site.test/", "appIdentity": {"icon": "icons/app.svg"}})");
    auto child = run({"--config", (folder / "config.json").string(), "https://site.test/a?b=c#d",
                      "tarnwickdemo.https://site.test/e", "twk://notification-screen", "--push",
                      (folder / "push.json").string(), "--shortcut", "shortcut-2"});
    EXPECT_EQ(child->status, 0) << child->output << child->errors;
    EXPECT_EQ(child->output, "");
    EXPECT_EQ(child->errors, "");
    ASSERT_TRUE(spinUntil([&] { return urls.size() == 3 && pushes.size() == 1 && shortcuts.size() == 1; }));
    EXPECT_EQ(urls, (std::vector<std::string>{"https://site.test/a?b=c#d", "tarnwickdemo.https://site.test/e",
                                              "twk://notification-screen"}));
    EXPECT_EQ(nlohmann::json::parse(pushes[0]), nlohmann::json::parse(payload));
    EXPECT_EQ(shortcuts, std::vector<std::string>{"shortcut-2"});
}

// What the running instance does not take is said in the later process's
// terminal, a line for each, and that process ends with status 1; the rest
// of its request is taken all the same.
TEST_F(BusSingleInstance, WhatTheRunningOneRefusesIsSaidWhereTheRequestWasTyped) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string errors;
        std::vector<std::string> urls, shortcuts;  // taken
    };
    const Case cases[] = {
        {{"--shortcut", "nope"}, 1, "tarnwick: no quick action nope\n", {}, {}},
        {{"refused:a", "https://site.test/b", "--shortcut", "shortcut-1"},
         1,
         "tarnwick: not opened: refused:a\n",
         {"https://site.test/b"},
         {"shortcut-1"}},
        {{"refused:a", "refused:b", "--shortcut", "nope"},
         1,
         "tarnwick: not opened: refused:a\ntarnwick: not opened: refused:b\ntarnwick: no quick action nope\n",
         {},
         {}},
        {{"--shortcut", std::string(65, 's')}, 1, "tarnwick: no quick action of 65 bytes\n", {}, {}},
        {{"https://site.test/c"}, 0, "", {"https://site.test/c"}, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += " " + a;
        SCOPED_TRACE("tarnwick" + line);
        urls.clear();
        shortcuts.clear();
        auto child = run(c.arguments);
        EXPECT_EQ(child->status, c.status) << child->errors;
        EXPECT_EQ(child->errors, c.errors);
        EXPECT_EQ(child->output, "");
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(shortcuts, c.shortcuts);
    }
}

TEST_F(BusSingleInstance, BadPushFilesAreRefusedBeforeAnythingIsSent) {
    desktop_test::writeFile(folder / "big.json", "{\"a\":\"" + std::string(si::kMaxPushPayloadBytes, 'x') + "\"}");
    desktop_test::writeFile(folder / "list.json", "[1,2]");
    desktop_test::writeFile(folder / "deep.json", std::string(10000, '[') + std::string(10000, ']'));
    for (const char* name : {"big.json", "list.json", "deep.json", "missing.json"}) {
        auto child = run({"--push", (folder / name).string()});
        EXPECT_EQ(child->status, 2) << name;
    }
    // The running instance still answers.
    auto child = run({"https://site.test/after"});
    ASSERT_TRUE(spinUntil([&] { return urls.size() == 1; }));
    EXPECT_TRUE(pushes.empty());
    // A payload sent straight over the bus is checked there too.
    g_action_group_activate_action(G_ACTION_GROUP(app), "push", g_variant_new_string("[1]"));
    EXPECT_TRUE(pushes.empty());
}

// The configuration the running instance was started with, in a folder of its
// own, written before the instance starts.
struct RunningConfiguration {
    RunningConfiguration() { desktop_test::writeFile(file, R"({"launchUrl": "https://site.test/"})"); }
    TempFolder runningFolder;
    const std::filesystem::path file = runningFolder / "running.json";
};

class BusSingleInstanceConfigured : protected RunningConfiguration, public BusSingleInstance {
protected:
    BusSingleInstanceConfigured() : BusSingleInstance(si::describeConfiguration(RunningConfiguration::file)) {}
};

// A later process started with another configuration than the running
// instance's (another file, or the same one changed since) asked for an app
// that is not the one running: it is told so in one line, before what the
// running instance refused of its request, and ends with status 1. The same
// text anywhere is the same configuration; a FIFO at the path holds nothing up.
TEST_F(BusSingleInstanceConfigured, AnotherConfigurationIsToldWhatTheRunningAppDidWithItsRequest) {
    const std::string running = RunningConfiguration::file.string();
    const std::string copy = folder / "copy.json", other = folder / "other.json", missing = folder / "missing.json",
                      fifo = folder / "fifo.json";
    std::filesystem::copy_file(running, copy);
    desktop_test::writeFile(other, R"({"launchUrl": "https://other.test/"})");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto shown = [](const std::string& file) { return std::filesystem::weakly_canonical(file).string(); };
    const auto runningWith = [&](const std::string& file) {
        return "tarnwick: the app " + id + " is already running with the configuration " + shown(running) + ", so " +
               shown(file) + " is not shown (give it an appIdentity.appId of its own to run both); ";
    };
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string errors;
        std::vector<std::string> urls;  // taken
    };
    const Case cases[] = {
        {{"--config", running}, 0, "", {}},
        {{"--config", running, "https://site.test/a"}, 0, "", {"https://site.test/a"}},
        {{"--config", copy, "https://site.test/b"}, 0, "", {"https://site.test/b"}},
        {{"https://site.test/c"}, 0, "", {"https://site.test/c"}},
        {{"--config", other}, 1, runningWith(other) + "nothing was handed to it\n", {}},
        {{"--config", other, "https://site.test/d"},
         1,
         runningWith(other) + "it took the request\n",
         {"https://site.test/d"}},
        {{"--config", other, "refused:a", "https://site.test/e"},
         1,
         runningWith(other) + "it took the request but for what follows\ntarnwick: not opened: refused:a\n",
         {"https://site.test/e"}},
        {{"--config", other, "refused:a"},
         1,
         runningWith(other) + "it took nothing of the request, as follows\ntarnwick: not opened: refused:a\n",
         {}},
        {{"--config", missing}, 1, runningWith(missing) + "nothing was handed to it\n", {}},
        {{"--config", fifo}, 1, runningWith(fifo) + "nothing was handed to it\n", {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += " " + a;
        SCOPED_TRACE("tarnwick" + line);
        urls.clear();
        auto child = run(c.arguments);
        EXPECT_EQ(child->status, c.status) << child->errors;
        EXPECT_EQ(child->errors, c.errors);
        EXPECT_EQ(child->output, "");
        EXPECT_EQ(urls, c.urls);
    }

    // The running instance's file changed since it started: what it shows is
    // the earlier text.
    desktop_test::writeFile(running, R"({"launchUrl": "https://site.test/changed"})");
    auto child = run({"--config", running});
    EXPECT_EQ(child->status, 1);
    EXPECT_EQ(child->errors, "tarnwick: the app " + id +
                                 " is already running with an earlier text of the configuration " + shown(running) +
                                 ", so the text it holds now is not shown; nothing was handed to it\n");
}

TEST(BusSingleInstanceAlone, WithoutASessionBusTheProcessRunsAloneAndSaysSo) {
    auto child = startApp({}, {{"DBUS_SESSION_BUS_ADDRESS", nullptr},
                               {"DISPLAY", nullptr},
                               {"WAYLAND_DISPLAY", nullptr},
                               {"TWK_APPLICATION_ID", "org.tarnwick.BusAloneTest"}});
    ASSERT_TRUE(spinUntil([&] { return child->exited; }));
    EXPECT_NE(child->status, 0);  // alone, and with neither a display nor a configuration to run
    EXPECT_NE(child->output.find("runs alone"), std::string::npos) << child->output;
}

// ---- the app's identity ----------------------------------------------------------

bool nameHasOwner(const std::string& name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

// Two sites, each configuration naming its own app: both run side by side as
// the primary instance of their own app, each with folders of its own, and a
// later start with one of the configurations hands its URL to that site's app,
// printing nothing; a running app says that its icon is not in the resources.
// (ctest runs this suite on a private bus and a virtual display.)
TEST(BusIdentity, TwoConfigurationsRunAsTwoAppsSideBySide) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display (ctest runs it under xvfb-run)";
    TempFolder folder;
    const auto config = [&](const std::string& name, const std::string& id) {
        desktop_test::writeFile(
            folder / name, nlohmann::json{{"launchUrl", "http://127.0.0.1:9/"},
                                          {"appIdentity", {{"appId", id}, {"name", name}, {"icon", "icons/app.svg"}}}}
                               .dump());
        return (folder / name).string();
    };
    const std::string siteA = config("a.json", "org.example.SiteA"), siteB = config("b.json", "org.example.SiteB");
    const std::string configHome = folder / "config", dataHome = folder / "data", cacheHome = folder / "cache";
    const std::map<std::string, const char*> environment{{"TWK_APPLICATION_ID", nullptr},
                                                         {"XDG_CONFIG_HOME", configHome.c_str()},
                                                         {"XDG_DATA_HOME", dataHome.c_str()},
                                                         {"XDG_CACHE_HOME", cacheHome.c_str()}};
    auto a = startApp({"--config", siteA}, environment);
    auto b = startApp({"--config", siteB}, environment);
    ASSERT_TRUE(spinUntil([&] {
        return (nameHasOwner("org.example.SiteA") && nameHasOwner("org.example.SiteB")) || a->exited || b->exited;
    }));
    EXPECT_FALSE(a->exited) << a->output;
    EXPECT_FALSE(b->exited) << b->output;
    // Each app takes its folders once it is the running instance.
    for (const char* id : {"org.example.SiteA", "org.example.SiteB"})
        EXPECT_TRUE(spinUntil([&] {
            return std::filesystem::is_directory(folder / "config" / id) &&
                   std::filesystem::is_directory(folder / "data" / id);
        })) << id;
    EXPECT_FALSE(std::filesystem::exists(folder / "config" / "tarnwick"));

    // Site A's configuration again: its running app takes the URL, and this process ends.
    auto again = startApp({"--config", siteA, "https://site-a.example/offer"}, environment);
    ASSERT_TRUE(spinUntil([&] { return again->exited; }));
    EXPECT_EQ(again->status, 0) << again->output;
    EXPECT_EQ(again->output, "");
    EXPECT_EQ(again->errors, "");
    EXPECT_FALSE(a->exited);

    // What site A's app does not take: a line in the terminal the request
    // was typed in, and a status that says so.
    struct Refused {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Refused refused[] = {
        {{"--shortcut", "no-such-action"}, "tarnwick: the running app has no quick action no-such-action"},
        {{"ftp://site-a.example/f"},
         "tarnwick: the running app did not open ftp://site-a.example/f, a URL that is not http or https (scheme "
         "\"ftp\")"},
        {{"javascript:alert(1)"},
         "tarnwick: the running app did not open javascript:alert(1), a URL that is not http or https (scheme "
         "\"javascript\")"},
        {{"twk://no-such-screen"},
         "tarnwick: the running app did not open twk://no-such-screen, a URL of the app's own scheme that it has no "
         "screen for"},
        {{"twk://download-screen"},
         "tarnwick: the running app did not open twk://download-screen, a URL of the app's own scheme for its "
         "downloads screen, which the configuration switches off"},
    };
    // Started with `configuration` and the row's arguments: the later
    // process says the row's lines where it was typed and ends with status 1.
    const auto handsOver = [&](const std::string& configuration, const Refused& r) {
        SCOPED_TRACE(r.line);
        std::vector<std::string> arguments{"--config", configuration};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        auto handed = startApp(arguments, environment);
        ASSERT_TRUE(spinUntil([&] { return handed->exited; }));
        EXPECT_EQ(handed->status, 1);
        EXPECT_EQ(handed->output, "");
        EXPECT_EQ(handed->errors, r.line + "\n");
    };
    for (const Refused& r : refused) handsOver(siteA, r);
    EXPECT_FALSE(a->exited);

    // Another configuration with site A's id: its start goes to site A's
    // running app, which says so where it was typed, and what it did with
    // the request; the status says this configuration was not shown.
    const std::string otherA = config("other-a.json", "org.example.SiteA");
    const auto shown = [](const std::string& file) { return std::filesystem::weakly_canonical(file).string(); };
    const std::string running = "tarnwick: the app org.example.SiteA is already running with the configuration " +
                                shown(siteA) + ", so " + shown(otherA) +
                                " is not shown (give it an appIdentity.appId of its own to run both); ";
    const Refused otherConfiguration[] = {
        {{}, running + "nothing was handed to it"},
        {{"https://site-a.example/other"}, running + "it took the request"},
        {{"https://site-a.example/other", "twk://no-such-screen"},
         running + "it took the request but for what follows\n" +
             "tarnwick: the running app did not open twk://no-such-screen, a URL of the app's own scheme that it has "
             "no screen for"},
    };
    for (const Refused& r : otherConfiguration) handsOver(otherA, r);
    EXPECT_FALSE(a->exited);

    for (const auto& child : {a, b})
        if (!child->exited) ::kill(child->pid, SIGTERM);
    EXPECT_TRUE(spinUntil([&] { return a->exited && b->exited; }));
    EXPECT_EQ(a->status, 0) << a->output;
    EXPECT_EQ(b->status, 0) << b->output;
    EXPECT_NE(a->output.find("App identity: no image \"icons/app.svg\" in the resources folder (none given); using "
                             "the icon named org.example.SiteA\n"),
              std::string::npos)
        << a->output;
}

}  // namespace
}  // namespace twk::platform::desktop
