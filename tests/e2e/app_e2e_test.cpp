// The desktop app end to end: each test starts the real `tarnwick` program on
// the demo site, served by the loopback fixture server, and reads back what
// really happened. The page side of a test is a configured global script (the
// app injects it into every page of the main web view): it reports to the
// fixture server's /report once the page has painted, presses one of the demo
// page's own controls, and reports what the page then shows. What the app
// hands to the system and to dialogs is read from its test-setting records.
//
// Every wait is for a condition, with a generous limit for a loaded machine.
// A failing test keeps a screenshot of the window, the app's output and the
// page reports in build/e2e-artifacts.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeNotificationService.h"
#include "support/ProcessTree.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Long enough for a first start of the web engine on a busy machine.
constexpr double kLimitSeconds = 90;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A text member of a report or record; empty when it is missing or not a text.
std::string textOf(const json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A permission mode as four octal digits ("0640").
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Checks `done` every few milliseconds until it holds, `stop` says waiting is
// pointless, or the limit passes. The result is `done()`.
bool waitUntil(const std::function<bool()>& done, const std::function<bool()>& stop = {},
               double limitSeconds = kLimitSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(limitSeconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        if (stop && stop()) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// A child process with its output in a file; it ends with the test driver.
class Child {
public:
    ~Child() { stop(); }

    // `mask`: the child's file-creation mask, when not the test driver's.
    // `ignoreHangUp`: started with SIGHUP ignored, as nohup starts a program.
    bool start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const fs::path& output, std::optional<mode_t> mask = std::nullopt, bool ignoreHangUp = false) {
        std::vector<std::string> owned = args;
        std::vector<char*> argv;
        for (auto& a : owned) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (mask) umask(*mask);
            if (ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        return true;
    }

    // False once the process has ended (its status is kept).
    bool running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    void signal(int number) const {
        if (pid_ > 0) kill(pid_, number);
    }

    pid_t pid() const { return pid_; }

    // The exit status once the process has exited; none while it runs or
    // when a signal ended it.
    std::optional<int> exitStatus() {
        if (running() || !WIFEXITED(status_)) return std::nullopt;
        return WEXITSTATUS(status_);
    }

    void stop() {
        if (!running()) return;
        kill(pid_, SIGTERM);
        if (!waitUntil([this] { return !running(); }, {}, 10)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// The global script that drives the demo page. STEP runs on the start page
// once the page has painted (load, then two animation frames) and that has
// been reported.
std::string driverScript(const std::string& step) {
    std::string script = R"JS((function () {
  if (window.top !== window) return;
  // The engine stops a page's fetches in flight as a navigation of its top
  // window starts (a frame's, even one the app then refuses): a report goes
  // again until it is through, and may then be written twice.
  var report = function (fact) {
    var body = JSON.stringify(fact);
    var send = function (left) {
      return fetch('/report', {method: 'POST', body: body}).catch(function (error) {
        if (left === 0) throw error;
        return new Promise(function (again) { setTimeout(again, 100); }).then(function () { return send(left - 1); });
      });
    };
    return send(50);
  };
  var out = function () {
    var element = document.getElementById('out');
    return element ? element.textContent : null;
  };
  var control = function (label) {
    return Array.prototype.find.call(document.querySelectorAll('button, a'), function (element) {
      return element.textContent.trim().indexOf(label) === 0;
    });
  };
  window.tarnwickReport = function (data) { report({event: 'reply', data: data, shown: out()}); };
  var painted = function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      var heading = document.querySelector('h1');
      report({event: 'painted', path: location.pathname, heading: heading ? heading.textContent : null,
              text: document.body ? document.body.innerText.slice(0, 200) : ''}).then(function () {
        if (location.pathname !== '/index.html') return;
        @STEP@
      });
    }); });
  };
  if (document.readyState === 'complete') painted(); else window.addEventListener('load', painted);
})();)JS";
    const auto at = script.find("@STEP@");
    script.replace(at, 6, step);
    return script;
}

class AppEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "twk-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        for (const char* folder : {"config", "data", "cache"}) fs::create_directories(work_ / folder);

        ASSERT_TRUE(server_.start({TWK_FIXTURE_SERVER, "--root", std::string(TWK_DEMO_DIR) + "/site", "--port-file",
                                   (work_ / "port").string(), "--report-file", (work_ / "reports.jsonl").string()},
                                  {}, work_ / "server.log"));
        ASSERT_TRUE(waitUntil([this] {
            std::ifstream in(work_ / "port");
            return static_cast<bool>(in >> port_) && port_ > 0;
        })) << "the fixture server did not start: "
            << readFile(work_ / "server.log");
    }

    void TearDown() override {
        if (HasFailure() && !work_.empty()) keepArtifacts();
        app_.stop();
        server_.stop();
        std::error_code ec;
        if (!work_.empty()) fs::remove_all(work_, ec);
    }

    // Starts the app on the demo configuration with the driver running `step`
    // on the start page, and the presenter answering alerts from `answers`.
    // Unless `firstLaunch`, the user has seen the onboarding pages before, so
    // the splash leads straight to the main screen.
    // Link rules tried before the demo configuration's own.
    std::vector<json> leadingRules_;
    // The file-creation mask the app is started with, when not the driver's.
    std::optional<mode_t> appMask_;
    // Whether the app is started with SIGHUP ignored (as nohup starts it).
    bool appIgnoresHangUp_ = false;
    // Whether what the app hands to the system really starts the desktop's
    // default application (else it is written to a record).
    bool realLaunches_ = false;

    void startApp(const std::string& step, const json& answers = json::array(), bool firstLaunch = false) {
        if (!firstLaunch) {
            fs::create_directories(work_ / "config" / "tarnwick");
            std::ofstream(work_ / "config" / "tarnwick" / "settings.json") << json{
                {"version", 1},
                {"versionCode", 1},
                {"showOnAppUpdate", false},
                {"lastShowTimeStamp", 0}}.dump();
        }
        std::string config = readFile(fs::path(TWK_DEMO_DIR) / "config.template.json");
        for (auto at = config.find("@PORT@"); at != std::string::npos; at = config.find("@PORT@"))
            config.replace(at, 6, std::to_string(port_));
        json record = json::parse(config);
        record["globalJsString"] = driverScript(step);
        auto& rules = record["regexInternalExternal"]["rules"];
        for (auto rule = leadingRules_.rbegin(); rule != leadingRules_.rend(); ++rule)
            rules.insert(rules.begin(), *rule);
        std::ofstream(work_ / "config.json") << record.dump(2);
        std::ofstream(work_ / "dialogs.json")
            << json{{"record", (work_ / "dialogs.jsonl").string()}, {"answers", answers}}.dump();

        ASSERT_TRUE(app_.start(appCommand(), appEnvironment(), work_ / "app.log", appMask_, appIgnoresHangUp_));
    }

    std::vector<std::string> appCommand() const {
        return {TWK_APP,
                "--config",
                (work_ / "config.json").string(),
                "--resources",
                TWK_DEMO_DIR,
                "--screenshot",
                shot().string(),
                "--screenshot-screens",
                (work_ / "screens").string()};
    }
    std::map<std::string, std::string> appEnvironment() const {
        std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", (work_ / "config").string()},
                                               {"XDG_DATA_HOME", (work_ / "data").string()},
                                               {"XDG_CACHE_HOME", (work_ / "cache").string()},
                                               {"TWK_TEST_DIALOG_ANSWERS", (work_ / "dialogs.json").string()},
                                               {"TWK_TEST_OPEN_URL_RECORD", (work_ / "opened.txt").string()},
                                               {"TWK_APPLICATION_ID", "org.tarnwick.e2e.t" + std::to_string(getpid())}};
        if (realLaunches_) env.erase("TWK_TEST_OPEN_URL_RECORD");
        return env;
    }

    // The entries of the app's config, data and cache folders that group or
    // others may use ("path mode"), and how many entries were looked at.
    std::pair<std::vector<std::string>, std::size_t> openToOthers() const {
        std::vector<std::string> open;
        std::size_t looked = 0;
        for (const auto& top :
             {work_ / "data" / "tarnwick", work_ / "cache" / "tarnwick", work_ / "config" / "tarnwick"}) {
            const auto look = [&](const fs::path& path) {
                struct stat st {};
                if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
                ++looked;
                if (st.st_mode & 077) open.push_back(path.string() + " " + modeText(st.st_mode));
            };
            look(top);
            std::error_code ec;
            for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
                look(it->path());
        }
        return {open, looked};
    }

    // The screens the app has reported in front, in order.
    std::vector<std::string> screensShown() const {
        std::vector<std::string> out;
        const std::string prefix = "screen in front: ";
        for (const auto& line : readLines(work_ / "app.log"))
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    bool waitForScreens(const std::vector<std::string>& wanted) {
        return waitUntil([&] { return screensShown() == wanted; }, [this] { return !app_.running(); });
    }
    // The app's saved settings; null when there are none.
    json savedSettings() const {
        return json::parse(readFile(work_ / "config" / "tarnwick" / "settings.json"), nullptr, false);
    }

    std::vector<json> records(const std::string& name) const {
        std::vector<json> out;
        for (const auto& line : readLines(work_ / name)) {
            auto value = json::parse(line, nullptr, false);
            if (!value.is_discarded()) out.push_back(std::move(value));
        }
        return out;
    }

    std::optional<json> findReport(const std::function<bool(const json&)>& matches) const {
        for (const auto& report : records("reports.jsonl"))
            if (matches(report)) return report;
        return std::nullopt;
    }

    // The first page report that `matches`; fails the test when none comes or
    // the app ends first.
    json waitForReport(const std::string& what, const std::function<bool(const json&)>& matches) {
        std::optional<json> found;
        waitUntil([&] { return (found = findReport(matches)).has_value(); }, [this] { return !app_.running(); });
        if (!found) {
            ADD_FAILURE() << "no page report of " << what << (app_.running() ? "" : " (the app has ended)")
                          << "\npage reports:\n"
                          << readFile(work_ / "reports.jsonl") << "app output:\n"
                          << appOutput();
            return json::object();
        }
        return *found;
    }

    json waitForPainted(const std::string& path) {
        return waitForReport("the painted page " + path, [&](const json& r) {
            return textOf(r, "event") == "painted" && textOf(r, "path") == path;
        });
    }

    std::string appOutput() const { return readFile(work_ / "app.log"); }
    bool appSaid(const std::string& text) const { return appOutput().find(text) != std::string::npos; }

    fs::path shot() const { return work_ / "window.png"; }

    // Has the app save its window and waits until the file is there.
    bool takeScreenshot() {
        std::error_code ec;
        fs::remove(shot(), ec);
        app_.signal(SIGUSR2);
        return waitUntil([this] { return fs::exists(shot()); }, [this] { return !app_.running(); }, 30);
    }

    void keepArtifacts() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path folder = TWK_E2E_ARTIFACTS;
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::string base = std::string(info->test_suite_name()) + "." + info->name();
        if (app_.running() && takeScreenshot())
            fs::copy_file(shot(), folder / (base + ".png"), fs::copy_options::overwrite_existing, ec);
        for (const auto& [from, to] :
             {std::pair{"app.log", ".log"}, std::pair{"reports.jsonl", ".reports.jsonl"},
              std::pair{"dialogs.jsonl", ".dialogs.jsonl"}, std::pair{"config.json", ".config.json"}})
            if (fs::exists(work_ / from))
                fs::copy_file(work_ / from, folder / (base + to), fs::copy_options::overwrite_existing, ec);
        std::cerr << "artifacts of the failed run kept in " << folder.string() << "/" << base << ".*\n";
    }

    fs::path work_;
    int port_ = 0;
    Child server_;
    Child app_;
};

// --- the page bridge ----------------------------------------------------------

TEST_F(AppEndToEnd, DeviceInformationReplyArrivesInThePage) {
    ASSERT_NO_FATAL_FAILURE(startApp("control('Device information').click();"));
    const json reply = waitForReport("the device information reply", [](const json& r) {
        return textOf(r, "event") == "reply" && r.contains("data") && r["data"].is_object() &&
               r["data"].contains("reqType");
    });
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply["data"]["reqType"], "deviceInfo");
    EXPECT_EQ(reply["data"]["appId"], "org.tarnwick.app");
    EXPECT_EQ(reply["data"]["appVersion"], "1.0.0");
    EXPECT_FALSE(textOf(reply["data"], "installationId").empty());
    // The demo page's own reply function wrote it where a person sees it.
    const std::string shown = textOf(reply, "shown");
    EXPECT_NE(shown.find("\"reqType\": \"deviceInfo\""), std::string::npos) << shown;
}

// --- link routing ---------------------------------------------------------------

TEST_F(AppEndToEnd, ExternalLinkGoesToTheSystem) {
    ASSERT_NO_FATAL_FAILURE(startApp("control('External link').click();"));
    waitForPainted("/index.html");
    ASSERT_TRUE(
        waitUntil([this] { return !readLines(work_ / "opened.txt").empty(); }, [this] { return !app_.running(); }))
        << "nothing was handed to the system\n"
        << appOutput();
    EXPECT_EQ(readLines(work_ / "opened.txt"), std::vector<std::string>{"https://external.example/"});
    EXPECT_TRUE(appSaid("navigationAction twkExternal")) << appOutput();
    EXPECT_TRUE(records("dialogs.jsonl").empty()) << "not the in-app browser";
}

TEST_F(AppEndToEnd, InternalLinkLoadsInPlace) {
    ASSERT_NO_FATAL_FAILURE(startApp("control('Internal link').click();"));
    const json page = waitForPainted("/page2.html");
    EXPECT_EQ(textOf(page, "heading"), "Second page");
    EXPECT_TRUE(readLines(work_ / "opened.txt").empty()) << "an internal link never leaves the app";
    EXPECT_TRUE(records("dialogs.jsonl").empty()) << "nor opens the in-app browser";
}

// --- page dialogs and the HTTP login ---------------------------------------------

TEST_F(AppEndToEnd, PageDialogsAreAnsweredThroughTheDialogAdapter) {
    // Accept each dialog by place: button titles come from the translation table.
    ASSERT_NO_FATAL_FAILURE(
        startApp(R"JS(
        control('Page confirm').click();
        var confirmed = out();
        control('Page prompt').click();
        var prompted = out();
        control('Page alert').click();
        report({event: 'dialogs', confirm: confirmed, prompt: prompted});)JS",
                 json::array({{{"button", 0}}, {{"button", 0}, {"fields", {"Grace"}}}, {{"button", 0}}})));
    const json result =
        waitForReport("the dialog answers", [](const json& r) { return textOf(r, "event") == "dialogs"; });
    ASSERT_FALSE(result.empty());

    EXPECT_EQ(textOf(result, "confirm"), "confirm: true");
    EXPECT_EQ(textOf(result, "prompt"), "prompt: Grace");
    // The alert returns at once; its dialog is still recorded, after the other two.
    ASSERT_TRUE(waitUntil([this] { return records("dialogs.jsonl").size() >= 3; }, [this] { return !app_.running(); }))
        << readFile(work_ / "dialogs.jsonl");
    const auto dialogs = records("dialogs.jsonl");
    EXPECT_EQ(textOf(dialogs[0], "message"), "Continue?");
    EXPECT_EQ(textOf(dialogs[1], "message"), "Your name?");
    ASSERT_EQ(dialogs[1]["fields"].size(), 1u);
    EXPECT_EQ(textOf(dialogs[1]["fields"][0], "text"), "Ada") << "the field holds the page's default text";
    EXPECT_EQ(textOf(dialogs[2], "message"), "An alert from the page");
    for (const auto& dialog : dialogs) EXPECT_TRUE(dialog.value("scripted", false)) << dialog.dump();
}

TEST_F(AppEndToEnd, PageBehindHttpLoginLoadsAfterCredentials) {
    ASSERT_NO_FATAL_FAILURE(startApp("control('Page behind a login').click();",
                                     json::array({{{"action", "OK"}, {"fields", {"demo", "demo"}}}})));
    waitForPainted("/index.html");
    json page;
    waitUntil(
        [&] {
            if (auto found = findReport([](const json& r) { return textOf(r, "path") == "/protected/secret.html"; }))
                page = *found;
            return !page.empty();
        },
        [this] { return !app_.running(); });
    ASSERT_FALSE(page.empty()) << "the protected page never loaded\n" << appOutput();
    EXPECT_EQ(textOf(page, "heading"), "Members only") << page.dump();

    const auto dialogs = records("dialogs.jsonl");
    ASSERT_EQ(dialogs.size(), 1u) << readFile(work_ / "dialogs.jsonl");
    EXPECT_EQ(textOf(dialogs[0], "title"), "Authentication Required");
    EXPECT_EQ(dialogs[0]["fieldTexts"], json::array({"demo", "***"})) << "the password is never written out";
}

// --- a hostile embedded page ------------------------------------------------------

// The demo page embeds five frames of another origin (a second fixture server
// on another port). One navigates itself to "<scheme>.javascript:..." (run as
// the main page, it would report "script-ran" to the main page's server), one
// to "<scheme>.<its origin>/elsewhere.html" (handed over as a deep link, it
// would replace the main page), one hands the bridge a page message nested
// 200,000 levels deep, one sets top.location to a page of another site without
// a gesture (the link rules send it to the in-app browser) and one asks for a
// password with prompt(). Once all five have struck, the main page posts an
// ordinary page message: the app must still be there to answer it, on the same
// page, and nothing of the attacks may have run.
TEST_F(AppEndToEnd, HostileFrameRunsNoScriptMovesNoPageAndCrashesNothing) {
    Child other;
    ASSERT_TRUE(other.start({TWK_FIXTURE_SERVER, "--root", TWK_E2E_HOSTILE_DIR, "--port-file",
                             (work_ / "port2").string(), "--report-file", (work_ / "other-reports.jsonl").string()},
                            {}, work_ / "other-server.log"));
    int otherPort = 0;
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream in(work_ / "port2");
        return static_cast<bool>(in >> otherPort) && otherPort > 0;
    })) << readFile(work_ / "other-server.log");
    const std::string otherOrigin = "http://127.0.0.1:" + std::to_string(otherPort);

    // Every other page of the site opens in the in-app browser.
    leadingRules_ = {{{"regex", "/elsewhere\\.html$"}, {"type", "twkInApp"}}};
    ASSERT_NO_FATAL_FAILURE(startApp(R"JS(
        window.tarnwickReport = function (data) {
          report({event: 'answered', path: location.pathname, reqType: data && data.reqType});
        };
        var struck = {}, asked = false;
        var attack = function (name) {
          var frame = document.createElement('iframe');
          frame.src = ')JS" + otherOrigin +
                                     R"JS(/frame.html?attack=' + name;
          document.body.appendChild(frame);
        };
        window.addEventListener('message', function (event) {
          if (typeof event.data !== 'string' || event.data.indexOf('sent:') !== 0) return;
          struck[event.data] = true;
          // The top window's navigation comes last: the engine stops the
          // loads of the page's other frames still in flight as it starts.
          if (Object.keys(struck).length === 4 && !struck['sent:top']) attack('top');
          if (asked || Object.keys(struck).length < 5) return;
          asked = true;
          report({event: 'struck'});
          setTimeout(function () { control('Device information').click(); }, 1500);
        });
        ['script', 'navigate', 'deep', 'prompt'].forEach(attack);)JS"));

    waitForReport("the five attacks", [](const json& r) { return textOf(r, "event") == "struck"; });
    const json answer = waitForReport("the answer to a page message after the attacks",
                                      [](const json& r) { return textOf(r, "event") == "answered"; });
    EXPECT_EQ(textOf(answer, "reqType"), "deviceInfo");
    EXPECT_EQ(textOf(answer, "path"), "/index.html") << "the main page stayed";
    EXPECT_TRUE(app_.running()) << appOutput();

    // Both navigations were cancelled for their frame (one line for the
    // spell), and the deep message dropped for its frame before its text left
    // the page, with one line.
    const std::string cancelled = "navigationAction: cancelled a special link from a frame of another origin";
    const auto count = [this](const std::string& text) {
        const std::string output = appOutput();
        std::size_t n = 0;
        for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return count(cancelled) >= 1; }, [this] { return !app_.running(); }, 30))
        << appOutput();
    EXPECT_EQ(count(cancelled), 1u) << appOutput();
    EXPECT_EQ(count("tarnwickInterface: dropped a message from a frame of another origin (" + otherOrigin + ")"), 1u)
        << appOutput();
    EXPECT_EQ(count("page message: dropped a message nested deeper"), 0u) << "its text was never read";

    // Nothing ran or loaded on behalf of the frames.
    const std::string reports = readFile(work_ / "reports.jsonl") + readFile(work_ / "other-reports.jsonl");
    EXPECT_EQ(reports.find("script-ran"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("/elsewhere.html"), std::string::npos) << reports;
    EXPECT_FALSE(appSaid("openUrl:")) << "nothing was handed over as an opened URL\n" << appOutput();
    EXPECT_TRUE(readLines(work_ / "opened.txt").empty());
    EXPECT_TRUE(app_.running()) << appOutput();

    // The top window's navigation went where the link rules send another
    // site, and the frame's prompt named the frame's site.
    const std::string elsewhere = otherOrigin + "/elsewhere.html";
    bool inAppBrowser = false, namedPrompt = false;
    for (const auto& record : records("dialogs.jsonl")) {
        if (textOf(record, "kind") == "inAppBrowser" && textOf(record, "url") == elsewhere) inAppBrowser = true;
        if (textOf(record, "message") == "Session expired, enter your password")
            namedPrompt =
                textOf(record, "origin") == "An embedded page at 127.0.0.1:" + std::to_string(otherPort) + " asks";
    }
    EXPECT_TRUE(inAppBrowser) << readFile(work_ / "dialogs.jsonl");
    EXPECT_TRUE(namedPrompt) << readFile(work_ / "dialogs.jsonl");
}

// A page that posts 10,000 page messages at once while a frame waits on a
// server that never answers and a download trickles in without end: the app
// stays up, and the page's next message is answered on the same page. The
// burst makes the engine collect script garbage in the app's own process; a
// signal handler of ours on the collector's signal once left that collection,
// and with it the main thread, waiting forever.
TEST_F(AppEndToEnd, SurvivesAMessageBurstAndAServerThatNeverAnswers) {
    ASSERT_NO_FATAL_FAILURE(startApp(R"JS(
        window.tarnwickReport = function (data) {
          report({event: 'answered', path: location.pathname, reqType: data && data.reqType});
        };
        var frame = document.createElement('iframe');
        frame.src = '/files/slow?ms=45000';
        document.body.appendChild(frame);
        fetch('/files/endless?chunk=256&interval_ms=20').catch(function () {});
        for (var i = 0; i < 10000; i++) post({action: 'noSuchAction', n: i, text: 'burst ' + i});
        report({event: 'burst'}).then(function () { control('Device information').click(); });)JS"));

    waitForReport("the end of the burst", [](const json& r) { return textOf(r, "event") == "burst"; });
    const json answer = waitForReport("the answer to a page message after the burst",
                                      [](const json& r) { return textOf(r, "event") == "answered"; });
    EXPECT_EQ(textOf(answer, "reqType"), "deviceInfo");
    EXPECT_EQ(textOf(answer, "path"), "/index.html");
    EXPECT_TRUE(app_.running()) << appOutput();
}

// --- what a person sees ------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

// The share of pixels within a small distance of `colour`.
double shareOf(GdkPixbuf* image, Rgb colour) {
    const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    long hits = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            if (std::abs(p[0] - colour.r) <= 6 && std::abs(p[1] - colour.g) <= 6 && std::abs(p[2] - colour.b) <= 6)
                ++hits;
        }
    return static_cast<double>(hits) / (static_cast<double>(width) * height);
}

struct Picture {
    int width = 0, height = 0;
    double background = 0, buttons = 0;  // shares of the demo page's background and button colours
    std::string error;
};

Picture look(const fs::path& png) {
    Picture picture;
    GError* error = nullptr;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(png.c_str(), &error);
    if (!image) {
        picture.error = error ? error->message : "unreadable PNG";
        if (error) g_error_free(error);
        return picture;
    }
    picture.width = gdk_pixbuf_get_width(image);
    picture.height = gdk_pixbuf_get_height(image);
    picture.background = shareOf(image, {0xf4, 0xf6, 0xf8});
    picture.buttons = shareOf(image, {0x1e, 0x6f, 0xd9});
    g_object_unref(image);
    return picture;
}

// Not blank: the page's background and its blue buttons both cover a real
// part of the window.
bool showsTheSite(const Picture& picture) { return picture.background > 0.10 && picture.buttons > 0.05; }

// The window may show the page a frame after the page has painted it: takes
// screenshots with `take` until one shows the site, `stop` says waiting is
// pointless or the limit passes. The last picture.
Picture lookUntilTheSiteShows(const std::function<std::optional<fs::path>()>& take, const std::function<bool()>& stop) {
    Picture picture;
    waitUntil(
        [&] {
            const auto file = take();
            if (!file) return false;
            picture = look(*file);
            return showsTheSite(picture);
        },
        stop, 60);
    return picture;
}

TEST_F(AppEndToEnd, ScreenshotShowsTheSampleSite) {
    ASSERT_NO_FATAL_FAILURE(startApp(""));
    ASSERT_FALSE(waitForPainted("/index.html").empty());
    const Picture picture = lookUntilTheSiteShows(
        [this] { return takeScreenshot() ? std::optional(shot()) : std::nullopt; }, [this] { return !app_.running(); });
    const bool shown = showsTheSite(picture);
    ASSERT_TRUE(picture.error.empty()) << picture.error;
    // Not blank: the page's background and its blue buttons both cover a real
    // part of the window, and text besides.
    EXPECT_TRUE(shown) << "background " << picture.background << ", buttons " << picture.buttons;
    EXPECT_LT(picture.background + picture.buttons, 0.99);
    EXPECT_EQ(picture.width, 390);
    EXPECT_EQ(picture.height, 844);
}

// The process that runs the pages ends as the system ends it when memory runs
// out: the app loads the page again, and it paints and shows again.
TEST_F(AppEndToEnd, APageWhoseWebProcessIsKilledComesBack) {
    ASSERT_NO_FATAL_FAILURE(startApp(""));
    ASSERT_FALSE(waitForPainted("/index.html").empty());
    const auto paintedCount = [this] {
        std::size_t count = 0;
        for (const auto& report : records("reports.jsonl"))
            count += textOf(report, "event") == "painted" && textOf(report, "path") == "/index.html";
        return count;
    };
    const std::string reloaded = "Web page process crashed; loading the page again";
    const auto reloads = [&] {
        const std::string out = appOutput();
        std::size_t count = 0;
        for (auto at = out.find(reloaded); at != std::string::npos; at = out.find(reloaded, at + 1)) ++count;
        return count;
    };
    // A renderer that crashed on its own before the page painted (software
    // rendering on a busy machine does that now and then) has spent the app's
    // one reload in ten seconds: a kill within them is left blank, as meant.
    const auto reloadsBefore = reloads();
    if (reloadsBefore > 0) std::this_thread::sleep_for(std::chrono::seconds(11));
    const auto before = paintedCount();
    const auto processes = twk::test_support::webProcessesUnder(app_.pid());
    ASSERT_FALSE(processes.empty()) << "no web process under the app";
    for (const pid_t process : processes) kill(process, SIGKILL);

    EXPECT_TRUE(waitUntil([&] { return paintedCount() > before; }, [this] { return !app_.running(); }))
        << "the page did not paint again\n"
        << appOutput();
    EXPECT_GT(reloads(), reloadsBefore) << appOutput();
    const Picture picture = lookUntilTheSiteShows(
        [this] { return takeScreenshot() ? std::optional(shot()) : std::nullopt; }, [this] { return !app_.running(); });
    EXPECT_TRUE(showsTheSite(picture)) << "background " << picture.background << ", buttons " << picture.buttons;
    EXPECT_TRUE(app_.running());
}

// --- the settings and data folders -------------------------------------------

// A setting changed just before the page ends the app is on disk afterwards.
TEST_F(AppEndToEnd, SettingsAreSavedWhenThePageEndsTheApp) {
    ASSERT_NO_FATAL_FAILURE(startApp("control('Device information').click(); post({action: 'closeApp'});"));
    ASSERT_TRUE(waitUntil([this] { return !app_.running(); })) << "the app did not end\n" << appOutput();
    EXPECT_EQ(app_.exitStatus(), 0) << appOutput();
    EXPECT_FALSE(textOf(savedSettings(), "twk.installationIdentifier").empty()) << savedSettings().dump();
}

// Stopped from outside (SIGTERM, or SIGHUP as the terminal it was started
// from closes), the app ends as when its window closes: the settings it has
// just changed are saved. Started to outlive its terminal (SIGHUP ignored, as
// nohup starts it), it keeps SIGHUP ignored, and a SIGTERM still ends it so.
TEST_F(AppEndToEnd, SettingsAreSavedWhenTheAppIsStopped) {
    struct Case {
        const char* name;
        bool startedIgnoringHangUp;
        std::vector<int> signals;  // sent in turn; the last ends the app
    };
    const Case cases[] = {
        {"SIGTERM", false, {SIGTERM}},
        {"SIGHUP", false, {SIGHUP}},
        {"SIGHUP ignored at start, then SIGTERM", true, {SIGHUP, SIGTERM}},
    };
    // Whether the kernel discards SIGHUP for the process (its SigIgn mask).
    const auto ignoresHangUp = [](pid_t pid) {
        for (const auto& line : readLines("/proc/" + std::to_string(pid) + "/status"))
            if (line.starts_with("SigIgn:"))
                return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGHUP - 1)) & 1) != 0;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_ / "config" / "tarnwick");
        fs::remove(work_ / "reports.jsonl");
        appIgnoresHangUp_ = c.startedIgnoringHangUp;
        ASSERT_NO_FATAL_FAILURE(startApp("control('Device information').click();"));
        const json reply = waitForReport("the device information reply", [](const json& r) {
            return textOf(r, "event") == "reply" && r.contains("data") && !textOf(r["data"], "installationId").empty();
        });
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(ignoresHangUp(app_.pid()), c.startedIgnoringHangUp);
        for (const int signal : c.signals) app_.signal(signal);
        EXPECT_TRUE(waitUntil([this] { return !app_.running(); })) << "the app did not end\n" << appOutput();
        EXPECT_EQ(app_.exitStatus(), 0) << appOutput();
        EXPECT_EQ(textOf(savedSettings(), "twk.installationIdentifier"), textOf(reply["data"], "installationId"));
        app_.stop();
    }
}

// A site's sign-in outlives the app: a cookie with an expiry that the page got
// in one run goes with the page's requests in the next run on the same folders.
// A cookie store damaged between two runs (cut to its first page, or its bytes
// replaced), anything but a file in its place (a folder, a FIFO), or a link
// into a folder where no store can be made, loses its cookies once: the next
// start sets it aside beside a new one, with one line naming both, and a
// cookie set then is sent again in the run after. Anything but a file beside a
// sound store as its journal (a FIFO held the start for good; a folder failed
// every write) holds none of it: it goes aside alone, with one line naming
// it, and the store keeps its cookies; where it cannot be moved (the store's
// folder cannot be written), the engine does without the store, the page
// loads, and the cookies last for that run, one line saying so.
TEST_F(AppEndToEnd, ACookieWithAnExpiryIsSentAgainAfterARestart) {
    const fs::path store = work_ / "data" / "tarnwick" / "web" / "cookies.sqlite";
    const auto echo = [](const std::string& run) {
        return "fetch('/files/echo-cookie').then(function (r) { return r.text(); }).then(function (text) {"
               " return report({event: 'cookie', run: '" +
               run + "', text: text}); })";
    };
    const std::string keep = "fetch('/files/keep-cookie')";
    const auto cookieSeen = [this](const std::string& run) {
        return textOf(waitForReport("the cookie of run " + run,
                                    [run](const json& r) {
                                        return textOf(r, "event") == "cookie" && r.value("run", std::string()) == run;
                                    }),
                      "text");
    };
    // What the second run finds.
    enum class Found {
        sound,          // the store as the last run left it
        damaged,        // the store itself: set aside whole
        wrongBeside,    // something beside a sound store: set aside alone
        cannotBeMoved,  // something beside a sound store, in a folder that cannot be written
    };
    struct Case {
        const char* name;
        std::function<void()> damage;  // between the first and the second run
        Found found = Found::damaged;
        bool wrongJournal = false;        // the store's journal is no file
        std::function<void()> undo = {};  // after the second run
    };
    const fs::path journal = store.string() + "-journal";
    // A folder no store can be made in, even by root: a read-only file system
    // where one can be mounted, else a folder without write permission.
    const fs::path readOnly = work_ / "read-only";
    struct Unmount {
        std::vector<fs::path> at;
        void now() {
            for (const auto& path : at) ::umount2(path.c_str(), MNT_DETACH);
            at.clear();
        }
        ~Unmount() { now(); }
    } unmount;
    const auto makeReadOnly = [&] {
        fs::create_directories(readOnly);
        if (::mount("tarnwick-e2e", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0)
            unmount.at.push_back(readOnly);
        else ASSERT_EQ(::chmod(readOnly.c_str(), 0500), 0);
        ASSERT_NE(::access(readOnly.c_str(), W_OK), 0) << "the folder can be written";
    };
    // The store's own folder, as it is: mounted over itself read-only where
    // mounts can be made, else without write permission.
    const fs::path web = store.parent_path();
    const auto makeWebReadOnly = [&] {
        if (::mount(web.c_str(), web.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            unmount.at.push_back(web);
            ASSERT_EQ(::mount(nullptr, web.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        } else {
            ASSERT_EQ(::chmod(web.c_str(), 0500), 0);
        }
        ASSERT_NE(::access(web.c_str(), W_OK), 0) << "the folder can be written";
    };
    const auto linkTo = [&](const fs::path& target) {
        fs::remove(store);
        fs::remove(journal);
        fs::create_symlink(target, store);
    };
    const auto fifoAtTheJournal = [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); };
    const Case cases[] = {
        {"the store as the last run left it", [] {}, Found::sound},
        {"the store cut to its first page", [&] { fs::resize_file(store, 4096); }},
        {"the store's bytes replaced by random ones",
         [&] {
             std::string bytes(fs::file_size(store), '\0');
             std::mt19937 random(69);
             for (char& byte : bytes) byte = static_cast<char>(random());
             std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"the store replaced by a folder",
         [&] {
             fs::remove(store);
             fs::create_directory(store);
             std::ofstream(store / "inside") << "kept";
         }},
        {"the store replaced by a FIFO",
         [&] {
             fs::remove(store);
             ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
         }},
        {"a FIFO as the store's journal", fifoAtTheJournal, Found::wrongBeside, true},
        {"a folder as the store's journal", [&] { fs::create_directory(journal); }, Found::wrongBeside, true},
        {"a FIFO as the store's journal, the store's bytes replaced",
         [&] {
             std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
             fifoAtTheJournal();
         },
         Found::damaged, true},
        {"a FIFO as the store's journal, in a folder that cannot be written",
         [&] {
             fifoAtTheJournal();
             makeWebReadOnly();
         },
         Found::cannotBeMoved, true,
         [&] {
             unmount.now();
             ::chmod(web.c_str(), 0700);
         }},
        {"the store a link into a missing folder", [&] { linkTo(work_ / "gone" / "cookies.sqlite"); }},
        {"the store a link into a folder that cannot be written",
         [&] {
             ASSERT_NO_FATAL_FAILURE(makeReadOnly());
             linkTo(readOnly / "cookies.sqlite");
         }},
    };
    // What is set aside in the store's folder, by the start of its name.
    const auto setAside = [&](const fs::path& of) {
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(store.parent_path()))
            if (const auto name = entry.path().filename().string();
                name.starts_with(of.filename().string() + ".damaged-") && !name.ends_with("-journal") &&
                !name.ends_with("-wal") && !name.ends_with("-shm"))
                aside.push_back(entry.path());
        return aside;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_ / "data");
        fs::remove(work_ / "reports.jsonl");
        ASSERT_NO_FATAL_FAILURE(startApp(keep + ".then(function () { " + echo("1") + "; });"));
        ASSERT_EQ(cookieSeen("1"), "Cookie: kept=yes");
        app_.stop();
        EXPECT_EQ(app_.exitStatus(), 0) << appOutput();
        EXPECT_TRUE(fs::is_directory(work_ / "cache" / "tarnwick" / "web"));
        ASSERT_GT(fs::file_size(store), 4096u) << "the store holds less than two pages";
        ASSERT_NO_FATAL_FAILURE(c.damage());
        // What is there now, as it must be found afterwards.
        const fs::file_type kind = fs::symlink_status(store).type();
        const fs::file_type journalKind = fs::symlink_status(journal).type();
        const std::string damaged = kind == fs::file_type::regular ? readFile(store) : std::string();

        // The second run finds the cookie unless the store was damaged or
        // cannot be used, and sets it again, which the run sends from then on.
        ASSERT_NO_FATAL_FAILURE(startApp(echo("2") + ".then(function () { return " + keep +
                                         "; }).then(function () { return " + echo("2, set again") + "; });"));
        const bool kept = c.found == Found::sound || c.found == Found::wrongBeside;
        EXPECT_EQ(cookieSeen("2"), kept ? "Cookie: kept=yes" : "no cookie") << appOutput();
        EXPECT_EQ(cookieSeen("2, set again"), "Cookie: kept=yes") << appOutput();
        app_.stop();
        if (c.undo) c.undo();
        const auto aside = setAside(store);
        const auto journalAside = setAside(journal);
        if (c.found == Found::sound) {
            EXPECT_FALSE(appSaid("Cookie store:")) << appOutput();
        }
        if (c.found == Found::damaged) {
            EXPECT_TRUE(appSaid("Cookie store: " + store.string() + " is damaged (")) << appOutput();
            EXPECT_EQ(aside.size(), 1u) << "the damaged store was not set aside";
            if (aside.size() == 1) {
                EXPECT_EQ(fs::symlink_status(aside.front()).type(), kind) << "the damaged store was not kept";
                if (kind == fs::file_type::regular) {
                    EXPECT_EQ(readFile(aside.front()), damaged) << "the damaged store was not kept as it was";
                }
                EXPECT_TRUE(appSaid("moved to " + aside.front().string())) << appOutput();
                const auto keptJournal = fs::symlink_status(aside.front().string() + "-journal").type();
                EXPECT_TRUE(keptJournal == fs::file_type::not_found || keptJournal == fs::file_type::regular)
                    << "the kept store has no file as its journal: opening it to look would wait";
            }
        } else {
            EXPECT_EQ(aside, std::vector<fs::path>{}) << "the store was set aside";
        }
        if (c.wrongJournal && c.found != Found::cannotBeMoved) {
            // What was beside the store went alone, under a name of its own.
            EXPECT_EQ(journalAside.size(), 1u) << appOutput();
            if (journalAside.size() == 1) {
                EXPECT_EQ(fs::symlink_status(journalAside.front()).type(), journalKind)
                    << "what was beside the store was not kept";
                EXPECT_TRUE(appSaid("Cookie store: " + journal.string() + " is " +
                                    (journalKind == fs::file_type::fifo ? "a FIFO" : "a folder") + "; moved to " +
                                    journalAside.front().string() + ", the store is kept"))
                    << appOutput();
            }
        }
        if (c.found == Found::cannotBeMoved) {
            EXPECT_EQ(journalAside, std::vector<fs::path>{});
            EXPECT_TRUE(appSaid("Cookie store: " + journal.string() + " is a FIFO and cannot be moved aside: "))
                << appOutput();
            EXPECT_TRUE(appSaid("; cookies last for this run only")) << appOutput();
            EXPECT_EQ(readFile(store), damaged) << "the store the engine did without was changed";
        }

        // The run after it finds the cookie: set again in the second run, or
        // (the store left alone) kept from the first.
        ASSERT_NO_FATAL_FAILURE(startApp(echo("3") + ";"));
        EXPECT_EQ(cookieSeen("3"), "Cookie: kept=yes") << appOutput();
        app_.stop();
    }
}

// A download the app was killed in the middle of leaves its partial file in
// the app's temporary folder: the next start removes it before any download.
// One that a program holds (locked) stays.
TEST_F(AppEndToEnd, AKilledDownloadsPartialFileGoesAtTheNextStart) {
    const fs::path tmp = work_ / "data" / "tarnwick" / "tmp";
    const auto partials = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with("twk-download-") && it->file_size(ec) > 0)
                found.push_back(it->path());
        return found;
    };
    ASSERT_NO_FATAL_FAILURE(startApp(
        "post({action: 'downloadFile', downloadUrl: location.origin + '/files/endless?chunk=65536&interval_ms=20'});"));
    std::vector<fs::path> left;
    ASSERT_TRUE(waitUntil([&] { return !(left = partials()).empty(); }, [this] { return !app_.running(); }))
        << "no partial download in " << tmp << "\n"
        << appOutput();
    app_.signal(SIGKILL);
    ASSERT_TRUE(waitUntil([this] { return !app_.running(); }));
    ASSERT_FALSE(partials().empty()) << "the killed download left nothing";

    const fs::path held = tmp / "twk-download-held00";
    std::ofstream(held) << "another run's";
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ASSERT_NO_FATAL_FAILURE(startApp(""));
    ASSERT_FALSE(waitForPainted("/index.html").empty());
    EXPECT_TRUE(waitUntil(
        [&] { return std::none_of(left.begin(), left.end(), [](const fs::path& f) { return fs::exists(f); }); },
        [this] { return !app_.running(); }))
        << left.front() << " is still there\n"
        << appOutput();
    app_.stop();
    EXPECT_TRUE(fs::exists(held));
    ::close(lock);
}

// What the app keeps (site data with its session cookies, the inbox, the
// cache) is the user's alone, as a browser's profile: its folders 0700 and its
// files 0600, those it and its web engine make and those an earlier run left
// open to others.
TEST_F(AppEndToEnd, WhatTheAppKeepsIsReadableByTheUserAlone) {
    const fs::path data = work_ / "data" / "tarnwick";
    const fs::path cache = work_ / "cache" / "tarnwick";
    // Left by an earlier run that made them open to every local user.
    fs::create_directories(data / "web");
    fs::create_directories(cache / "web");
    std::ofstream(data / "Tarnwick.sqlite");
    std::ofstream(cache / "web" / "left.bin") << "x";
    for (const auto& [path, mode] : std::vector<std::pair<fs::path, mode_t>>{{data, 0755},
                                                                             {data / "web", 0755},
                                                                             {cache, 0755},
                                                                             {cache / "web", 0755},
                                                                             {data / "Tarnwick.sqlite", 0644},
                                                                             {cache / "web" / "left.bin", 0644}})
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    ASSERT_NO_FATAL_FAILURE(
        startApp("fetch('/files/keep-cookie').then(function () { report({event: 'cookie kept'}); });"));
    ASSERT_FALSE(
        waitForReport("the cookie kept", [](const json& r) { return textOf(r, "event") == "cookie kept"; }).empty());
    app_.stop();
    EXPECT_EQ(app_.exitStatus(), 0) << appOutput();
    ASSERT_TRUE(fs::exists(data / "web" / "cookies.sqlite"));

    const auto [open, looked] = openToOthers();
    EXPECT_GT(looked, 8u);
    EXPECT_EQ(open, std::vector<std::string>{}) << "open to other users";
}

// The app's own mask stays the app's: a program it starts for the user (the
// desktop's browser for a link that leaves the app) and a file the web engine
// downloads into the user's download folder get the mask the user started
// the app with, while the app's folders stay the user's alone.
TEST_F(AppEndToEnd, WhatTheAppStartsOrSavesForTheUserHasTheUsersMask) {
    appMask_ = 027;  // neither the usual 022 nor the app's own 077
    realLaunches_ = true;
    // The desktop's browser: a program of the test's, the default handler of
    // https links, that writes the mask it runs with and the address it got.
    const fs::path probe = work_ / "browser.sh";
    const fs::path said = work_ / "browser.out";
    std::ofstream(probe) << "#!/bin/sh\n{ umask; printf '%s\\n' \"$1\"; } > '" << said.string() << ".part' && mv '"
                         << said.string() << ".part' '" << said.string() << "'\n";
    ASSERT_EQ(::chmod(probe.c_str(), 0700), 0);
    fs::create_directories(work_ / "data" / "applications");
    std::ofstream(work_ / "data" / "applications" / "twk-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\nExec=" << probe.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(work_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=twk-test-browser.desktop\n";
    const fs::path downloads = work_ / "Downloads";
    fs::create_directories(downloads);
    std::ofstream(work_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";

    // An answer the engine does not show (an attachment, loaded in a frame),
    // and a link the rules send to the system.
    ASSERT_NO_FATAL_FAILURE(startApp(R"JS(
        var frame = document.createElement('iframe');
        frame.src = '/files/report.txt';
        document.body.appendChild(frame);
        control('External link').click();)JS"));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(said); }, [this] { return !app_.running(); }))
        << "the browser was not started\n"
        << appOutput();
    EXPECT_EQ(readLines(said), (std::vector<std::string>{"0027", "https://external.example/"}));

    const fs::path saved = downloads / "quarterly report.txt";
    const auto modeOf = [&] {
        struct stat st {};
        return ::lstat(saved.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    ASSERT_TRUE(waitUntil([&] { return readFile(saved) == "Quarterly report\n"; }, [this] { return !app_.running(); }))
        << "nothing was downloaded\n"
        << appOutput();
    EXPECT_TRUE(waitUntil([&] { return modeOf() == 0640; }, [this] { return !app_.running(); }))
        << "the download is " << modeText(modeOf()) << ", not what the user's mask gives";

    app_.stop();
    const auto [open, looked] = openToOthers();
    EXPECT_GT(looked, 8u);
    EXPECT_EQ(open, std::vector<std::string>{}) << "open to other users";
}

// A second app on the same folders would overwrite the first one's settings:
// it says so in one line and ends, and the first one runs on. (Without a
// session bus the second one could not hand its request over, and said so
// first. With one, a bus the display started where no session started one,
// it hands its start over to the first one as a second start on a desktop
// does, and ends.)
TEST_F(AppEndToEnd, ASecondInstanceOnTheSameFoldersIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startApp(""));
    ASSERT_FALSE(waitForPainted("/index.html").empty());
    Child second;
    ASSERT_TRUE(second.start(appCommand(), appEnvironment(), work_ / "second.log"));
    ASSERT_TRUE(waitUntil([&second] { return !second.running(); })) << "the second app runs too";
    const auto lines = readLines(work_ / "second.log");
    const bool alone = std::find(lines.begin(), lines.end(),
                                 "tarnwick: no session bus, so this instance runs alone (a second one cannot hand it "
                                 "URLs)") != lines.end();
    if (alone) {
        EXPECT_EQ(second.exitStatus(), 1);
        ASSERT_FALSE(lines.empty()) << readFile(work_ / "second.log");
        EXPECT_EQ(lines.back(),
                  "tarnwick: " + (work_ / "config" / "tarnwick").string() + " is in use by another instance");
    } else {
        EXPECT_EQ(second.exitStatus(), 0) << readFile(work_ / "second.log");
    }
    EXPECT_TRUE(app_.running());
}

// --- the screen flow ------------------------------------------------------------

using AppShellFlow = AppEndToEnd;

// A first launch shows the onboarding pages after the splash; a link of the
// app's own scheme opened by a second `tarnwick URL` reaches this instance
// and opens the inbox over them.
TEST_F(AppShellFlow, FirstLaunchGoesFromTheSplashToOnboardingAndASecondInstanceOpensTheInbox) {
    ASSERT_NO_FATAL_FAILURE(startApp("", json::array(), true));
    ASSERT_TRUE(waitForScreens({"SPLASH_SCREEN", "ONBOARDING_SCREEN"})) << appOutput();
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: a second instance runs alone";
    Child second;
    auto command = appCommand();
    command.push_back("twk://notification-screen?title=Inbox");
    ASSERT_TRUE(second.start(command, appEnvironment(), work_ / "second.log"));
    ASSERT_TRUE(waitUntil([&second] { return !second.running(); }));
    EXPECT_EQ(second.exitStatus(), 0) << readFile(work_ / "second.log");
    EXPECT_TRUE(waitForScreens({"SPLASH_SCREEN", "ONBOARDING_SCREEN", "NOTIFICATION_SCREEN"})) << appOutput();
}

// A returning user goes from the splash to the main screen, where the page is
// drawn; an opened web page from a second instance loads in it.
TEST_F(AppShellFlow, ALaterLaunchGoesFromTheSplashToTheMainScreen) {
    ASSERT_NO_FATAL_FAILURE(startApp(""));
    ASSERT_TRUE(waitForScreens({"SPLASH_SCREEN", "MAIN_SCREEN"})) << appOutput();
    ASSERT_FALSE(waitForPainted("/index.html").empty());
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: a second instance runs alone";
    Child second;
    auto command = appCommand();
    command.push_back("http://127.0.0.1:" + std::to_string(port_) + "/page2.html");
    ASSERT_TRUE(second.start(command, appEnvironment(), work_ / "second.log"));
    ASSERT_TRUE(waitUntil([&second] { return !second.running(); }));
    EXPECT_FALSE(waitForPainted("/page2.html").empty());
}

// A push handed to the running app by `tarnwick --push FILE` is shown through
// the session's notification service; clicking it opens its link, here the
// app's own inbox link.
TEST_F(AppShellFlow, AClickedNotificationOpensTheInbox) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus to show notifications on";
    twk::testing::FakeNotificationService service;
    // The service answers on this thread's main context.
    const auto spin = [](const std::function<bool()>& done) {
        return waitUntil([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return done();
        });
    };
    ASSERT_NO_FATAL_FAILURE(startApp(""));
    ASSERT_TRUE(spin([this] {
        return screensShown() == std::vector<std::string>{"SPLASH_SCREEN", "MAIN_SCREEN"};
    })) << appOutput();
    std::ofstream(work_ / "push.json") << json{{"title", "Inbox news"},
                                               {"body", "Open the inbox"},
                                               {"deepLink", "twk://notification-screen?title=Inbox"}}
                                              .dump();
    Child second;
    auto command = appCommand();
    command.insert(command.end(), {"--push", (work_ / "push.json").string()});
    ASSERT_TRUE(second.start(command, appEnvironment(), work_ / "second.log"));
    ASSERT_TRUE(spin([&] { return !second.running(); }));
    ASSERT_TRUE(spin([&] { return !service.shown.empty(); })) << appOutput();
    EXPECT_EQ(service.shown[0].summary, "Inbox news");
    service.click(service.shown[0].id);
    EXPECT_TRUE(spin([this] {
        return screensShown() == std::vector<std::string>{"SPLASH_SCREEN", "MAIN_SCREEN", "NOTIFICATION_SCREEN"};
    })) << appOutput();
}

}  // namespace
