// tarnwick: the app in a GTK 4 window with the real web engine.
//
//   tarnwick --config FILE [--resources DIR] [--size WxH] [--safe-area T,B]
//            [--screenshot PNG [--exit-after SECONDS]] [--screenshot-screens DIR]
//            [--through-onboarding] [URL...]
//   tarnwick [URL...] [--push FILE] [--shortcut ID]
//   tarnwick [--config FILE] [--resources DIR] --paths
//   tarnwick [--config FILE] [--resources DIR] --install-files DIR
//   tarnwick --help | --version
//
// The configuration's "appIdentity" block names the app: its id on the
// session bus and the name of its settings, data and cache folders, its
// window title and icon, its desktop entry, its version. An installed program
// without --config or --resources takes the configuration and resources
// installed beside it (<prefix>/share/tarnwick). --paths prints the app's id
// and the files and folders it would use, and ends. --install-files writes
// the desktop entry, AppStream metadata and icon an install of the
// configuration puts under <prefix>/share into DIR (`cmake --install` runs
// it), and ends. --help prints the options, --version the app's name and
// version (of its configuration's appIdentity).
//
// One instance runs per session bus: a later `tarnwick URL` hands the URL to it
// as an opened URL, `--push FILE` hands it a push payload (a JSON object) and
// `--shortcut ID` a quick action of its desktop entry; the later process then
// ends, printing nothing, or, for each thing the running one did not take (a
// quick action it does not have, an address it does not open), a line saying
// why, and ends with status 1. A later process whose --config is not what the
// running one shows (another file with the same app id, or the same file
// changed since) is told so in a line of its own, with what became of its
// request, and ends with status 1. Without a session bus every process runs
// alone and says so.
//
// With --screenshot-screens, each screen that comes in front is named on a
// line ("screen in front: NAME") and saved half a second later as DIR/NN-NAME.png;
// the main screen's picture waits until the site is drawn on it. With
// --through-onboarding, the onboarding pages are skipped (their skip button,
// else their action button, clicked with the real pointer through the X
// server's test extension) once their picture is saved, so that a
// first run too reaches the main screen.
// With --screenshot, the window is also saved to PNG each time the process gets
// SIGUSR2 (tests take one when the page says it has painted, or when they fail).
// Not SIGUSR1: the engine's script collector suspends threads with it, and a
// handler of ours on it would leave a collection waiting forever.
// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) end the
// app as closing its window does, settings saved, whatever dialog is up and
// whatever the page asks for after. Every end ends the pages' processes
// first: a question a page asked that the user never saw stays unanswered.
// Started with SIGHUP ignored (nohup), it keeps ignoring it.
// When the app has no site to show (the configuration did not load, or its
// launch URL is not an absolute http or https URL), the window shows the
// loader's line instead, the console gets it too, and the process exits
// with status 1 once the window is closed; with --screenshot, that window is
// saved as soon as it is drawn and the process ends. Without a display the
// line goes to standard error, a line on the display follows, and the
// process ends with status 1.
// One process at a time uses the settings and data folders; a second one says
// so in one line and exits with status 1.
// TWK_TEST_DIALOG_ANSWERS and TWK_TEST_OPEN_URL_RECORD switch the presenter and
// the system services to their test settings (docs/desktop-services.md).
// With TWK_BENCH_FIRST_FRAME set, the app prints "first frame drawn at MS"
// (milliseconds since the epoch) once the window's first frame is drawn,
// "main screen drawn at MS" once the first frame that shows the main screen in
// front is, and "site drawn at MS" once the first frame with the main web view
// drawing its page on the main screen is: the start-up benchmark reads them as
// what the user sees when.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "AppDelegate.h"
#include "AppShortcuts.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "WindowShortcuts.h"
#include "core/TarnwickConfig.h"
#include "desktop/AccessibilityBus.h"
#include "desktop/AccessibilityGate.h"
#include "desktop/DesktopIdentity.h"
#include "desktop/DesktopPorts.h"
#include "desktop/InstallFiles.h"
#include "desktop/LaunchProblemWindow.h"
#include "desktop/PointerClick.h"
#include "platform/FolderLock.h"
#include "platform/PrivateFolder.h"
#include "platform/Services.h"
#include "platform/desktop/media/GtkMediaPlayer.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/DesktopEntryShortcuts.h"
#include "platform/desktop/system/DesktopNotifications.h"
#include "platform/desktop/system/SingleInstance.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/desktop/web/PageName.h"
#include "platform/net/CurlUrlLoader.h"
#include "platform/values/Characters.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostAccessibility.h"
#include "ui/gtk/WidgetSnapshot.h"
#include "wiring/AppWiring.h"

namespace fs = std::filesystem;
using namespace twk;
using namespace twk::platform;

namespace {

struct Options {
    fs::path config;
    fs::path resources;
    Size size{390, 844};
    EdgeInsets safeArea{};
    std::optional<std::string> screenshot;
    // A folder that receives a screenshot of each screen that comes in front.
    std::optional<fs::path> screenshotScreens;
    // Skips the onboarding pages once their screenshot is saved.
    bool throughOnboarding = false;
    double exitAfter = 0;
    desktop::single_instance::Request request;
    std::optional<fs::path> pushFile;
    bool paths = false;
    std::optional<fs::path> installFiles;
    bool help = false;
    bool version = false;
};

// An option's value as it is written (a file, a folder, a name).
template <auto member>
bool takeText(Options& o, const std::string& value) {
    o.*member = value;
    return true;
}
template <auto member>
bool takeSwitch(Options& o, const std::string&) {
    o.*member = true;
    return true;
}

// Each option, once: its name, whether a value follows it, and what it sets.
// `set` answers false for a value it cannot take (a switch gets none).
struct OptionRule {
    std::string_view name;
    bool takesValue;
    bool (*set)(Options& o, const std::string& value);
};
const OptionRule kOptions[] = {
    {"--config", true, takeText<&Options::config>},
    {"--resources", true, takeText<&Options::resources>},
    {"--size", true,
     [](Options& o, const std::string& v) {
         double w = 0, h = 0;
         if (std::sscanf(v.c_str(), "%lfx%lf", &w, &h) != 2 || w <= 0 || h <= 0) return false;
         o.size = {w, h};
         return true;
     }},
    {"--safe-area", true,
     [](Options& o, const std::string& v) {
         double t = 0, b = 0;
         if (std::sscanf(v.c_str(), "%lf,%lf", &t, &b) != 2 || t < 0 || b < 0) return false;
         o.safeArea = {t, 0, b, 0};
         return true;
     }},
    {"--screenshot", true, takeText<&Options::screenshot>},
    {"--screenshot-screens", true, takeText<&Options::screenshotScreens>},
    {"--exit-after", true,
     [](Options& o, const std::string& v) {
         return std::sscanf(v.c_str(), "%lf", &o.exitAfter) == 1 && o.exitAfter >= 0;
     }},
    {"--push", true, takeText<&Options::pushFile>},
    {"--shortcut", true,
     [](Options& o, const std::string& v) {
         o.request.shortcut = v;
         return true;
     }},
    {"--install-files", true, takeText<&Options::installFiles>},
    {"--paths", false, takeSwitch<&Options::paths>},
    {"--through-onboarding", false, takeSwitch<&Options::throughOnboarding>},
    {"--help", false, takeSwitch<&Options::help>},
    {"--version", false, takeSwitch<&Options::version>},
};

// False, with `why` one line naming the word at fault, for a command line
// the app cannot follow. A word with a dash in front is an option (`-h`
// too), never a URL to open.
bool parse(int argc, char** argv, Options& o, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.starts_with("-")) {
            o.request.urls.push_back(arg);
            continue;
        }
        const auto rule = std::find_if(std::begin(kOptions), std::end(kOptions),
                                       [&arg](const OptionRule& r) { return r.name == arg; });
        if (rule == std::end(kOptions)) {
            why = "unknown option " + arg;
            return false;
        }
        std::string value;
        if (rule->takesValue) {
            if (i + 1 >= argc) {
                why = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!rule->set(o, value)) {
            why = "not a value for " + arg + ": " + value;
            return false;
        }
    }
    return true;
}

constexpr const char* kHelp =
    "usage: tarnwick [OPTION...] [URL...]\n"
    "Shows the website a configuration names, as an app of its own.\n"
    "\n"
    "  --config FILE             the configuration (installed: <prefix>/share/tarnwick/config.json)\n"
    "  --resources DIR           the images and animations it names (installed: <prefix>/share/tarnwick/resources)\n"
    "  --size WxH                the window's size in points (390x844)\n"
    "  --safe-area T,B           top and bottom insets kept clear, as on a phone (0,0)\n"
    "  --screenshot PNG          save the window as PNG at the end (and on SIGUSR2)\n"
    "  --exit-after SECONDS      end after this many seconds\n"
    "  --screenshot-screens DIR  save each screen that comes in front as DIR/NN-NAME.png\n"
    "  --through-onboarding      go past the onboarding pages once they are pictured\n"
    "  URL...                    open these in the app (the running one, when there is one)\n"
    "  --push FILE               hand the running app a push payload (a JSON object)\n"
    "  --shortcut ID             choose a quick action of the desktop entry\n"
    "  --paths                   print the app id and the files and folders the app uses, and end\n"
    "  --install-files DIR       write the desktop entry, metadata and icon of an install into DIR, and end\n"
    "  --help                    print this, and end\n"
    "  --version                 print the app's name and version, and end\n";

struct DesktopApp {
    Options options;
    GtkApplication* application = nullptr;
    GtkWindow* window = nullptr;
    std::unique_ptr<wiring::App> app;
    std::unique_ptr<desktop::GtkHost> host;
    int status = 0;
    // What reaches the app from outside waits until the launch has run.
    bool launched = false;
    int screensShown = 0;
    std::shared_ptr<desktop::DesktopEntryShortcuts> shortcuts;
    std::shared_ptr<desktop::GioUserNotifications> notifications;
    std::shared_ptr<platform::PresentationHold> presentationHold;
    std::shared_ptr<desktop::DesktopWebViewFactory> webViews;
    // The main web view last drawn beneath the root view, and the watch on
    // the root view's state that finds a new one.
    const void* mainWebViewBeneath = nullptr;
    ui::ObservableObject::Subscription rootWatch;
    desktop_app::DesktopIdentity identity;
};

// The widget of the main web view; null before it is built.
GtkWidget* mainWebViewWidget(const DesktopApp& d) {
    auto view = std::dynamic_pointer_cast<desktop::GtkWebView>(d.app ? d.app->mainWebView() : nullptr);
    return view ? view->widget() : nullptr;
}

// The site is on screen: the main web view has loaded its page and draws in
// its place, and no frame from before is held over it. (The engine draws a
// white page before the first one has painted, so drawing alone is not it.)
bool siteDrawn(const DesktopApp& d) {
    GtkWidget* web = mainWebViewWidget(d);
    if (!web || !d.host || d.host->holdingFrame() || !WEBKIT_IS_WEB_VIEW(web)) return false;
    WebKitWebView* view = WEBKIT_WEB_VIEW(web);
    return webkit_web_view_get_uri(view) && !webkit_web_view_is_loading(view) && desktop::drawsContent(web);
}

// Draws a newly built main web view beneath the screens, so that its page is
// loaded and painted while the splash shows (GtkHost::drawBeneath).
void drawMainWebViewBeneath(DesktopApp& d) {
    auto web = d.app ? d.app->mainWebView() : nullptr;
    if (!d.host || !web || web.get() == d.mainWebViewBeneath) return;
    d.mainWebViewBeneath = web.get();
    d.host->drawBeneath(ui::PlatformViewArgs{"WebView", web, typeid(WebViewPort)});
}

// Whether the app's content is held back: its start-up unlock not answered yet.
bool contentHeld(const DesktopApp& d) { return d.app && d.app->root() && d.app->root()->contentHeld(); }

// Nothing of the page is read before the start-up unlock: the main web view,
// drawn beneath the splash while it loads, stays out of the accessibility
// tree until then, and the engine's processes off the accessibility bus.
void holdMainPageFromReaders(const DesktopApp& d) {
    if (!contentHeld(d)) desktop_app::letEnginesOntoAccessibilityBus();
    GtkWidget* web = mainWebViewWidget(d);
    if (!web || !WEBKIT_IS_WEB_VIEW(web)) return;
    desktop::holdPageFromReaders(WEBKIT_WEB_VIEW(web), contentHeld(d));
    desktop::host::holdFromReaders(web, contentHeld(d));
}

// The first widget at or under `w`, in tree order, that `matches`.
template <class Matches>
GtkWidget* findWidget(GtkWidget* w, const Matches& matches) {
    if (!w || matches(w)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = findWidget(c, matches)) return found;
    return nullptr;
}

// Taps the onboarding's skip button, else its action button, as a user would:
// a real click of the pointer at the button's place.
void tapThroughOnboarding(DesktopApp& d) {
    for (const std::string id : {app::kSkipButtonId, app::kActionButtonId}) {
        // The host names a view's outermost widget by its accessibility id.
        GtkWidget* named = findWidget(GTK_WIDGET(d.window), [&id](GtkWidget* w) {
            const char* name = gtk_widget_get_name(w);
            return name && id == name;
        });
        GtkWidget* widget = findWidget(named, [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
        if (!widget) continue;
        std::cout << "tapping the onboarding's " << id << std::endl;
        if (!desktop_app::clickCentreOf(widget)) std::cerr << "tarnwick: no X display to click on" << std::endl;
        return;
    }
    std::cerr << "tarnwick: no onboarding button to tap" << std::endl;
}

void printPaths(const DesktopApp& d) {
    const auto shown = [](const fs::path& path) { return path.empty() ? std::string("(none)") : path.string(); };
    std::cout << "app id: " << d.identity.busId << "\n"
              << "config: " << shown(d.options.config) << "\n"
              << "resources: " << shown(d.options.resources) << "\n"
              << "icon: " << d.identity.icon() << "\n"
              << "settings folder: " << desktop::userConfigFolder().string() << "\n"
              << "data folder: " << desktop::userDataFolder().string() << "\n"
              << "cache folder: " << desktop::userCacheFolder().string() << std::endl;
}

// The command a launcher runs to start this app with its configuration.
std::vector<std::string> launchCommand(const Options& o) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    std::vector<std::string> command{error ? std::string("tarnwick") : self.string()};
    command.push_back("--config");
    command.push_back(fs::absolute(o.config, error).string());
    if (!o.resources.empty()) {
        command.push_back("--resources");
        command.push_back(fs::absolute(o.resources, error).string());
    }
    return command;
}

void openOutsideUrl(DesktopApp& d, const std::string& url) {
    // Kept until the app has launched.
    if (!d.launched) {
        if (d.options.request.urls.size() < 32) d.options.request.urls.push_back(url);
        return;
    }
    // Through the application delegate's handlers, as the platform delivers
    // an opened URL; what they do not take, the root scene takes whole.
    d.app->openFromOutside(url);
}

void deliverPush(const std::string& payloadJson) {
    auto payload = nlohmann::json::parse(payloadJson, nullptr, false);
    if (!payload.is_object()) return;
    services().userNotifications->deliver(app::notificationContentFromPayload(payload, ""));
}

// Performs the quick action `actionId`; without one of that id, says so and
// answers why for whoever handed it over.
desktop::single_instance::Refusal chooseShortcut(DesktopApp& d, const std::string& actionId) {
    if (!d.launched || !d.shortcuts) return std::nullopt;
    if (auto item = d.shortcuts->itemForAction(actionId)) {
        d.app->delegate()->performActionFor(*item);
        return std::nullopt;
    }
    std::cout << "tarnwick: no quick action " << actionId << std::endl;
    return "the running app has no quick action " + shortenedText(plainName(actionId), 64);
}

// What a later process hands over: the URL goes the way of any URL from
// outside, and the answer says why the app does not open it, if it does not.
desktop::single_instance::Refusal openHandedUrl(DesktopApp& d, const std::string& url) {
    const std::string shown = shortenedText(plainName(url), 200);
    const bool noSite = d.launched && core::TarnwickConfig::launchProblem();
    const auto refusal = app::outsideUrlRefusal(url);
    openOutsideUrl(d, url);
    if (noSite) return "the running app has no site to show, so it did not open " + shown;
    if (refusal) return "the running app did not open " + shown + ", a URL " + *refusal;
    return std::nullopt;
}

// The desktop adapters, installed once, before the application starts.
void installServices(DesktopApp& d) {
    auto ports = desktop_app::installDesktopPorts({.size = d.options.size,
                                                   .safeArea = d.options.safeArea,
                                                   .application = [&d] { return d.application; },
                                                   .mainWindow = [&d] { return d.window; },
                                                   .applicationId = d.identity.busId,
                                                   .launchCommand = launchCommand(d.options),
                                                   .infoKeys = d.identity.app.infoKeys(),
                                                   .name = d.identity.app.name,
                                                   .icon = d.identity.icon()});
    d.shortcuts = std::move(ports.shortcuts);
    d.notifications = std::move(ports.notifications);
    d.presentationHold = std::move(ports.presentationHold);
    d.webViews = std::move(ports.webViews);
}

// The app's loop ends, whatever is up: what a close of its window, Ctrl+Q and
// SIGTERM, SIGINT and SIGHUP do. A dialog that runs a loop of its own holds
// the app's loop under it until the user answers (the print dialog: the
// engine's print operation waits in it), so a quit of the app's loop alone
// waited for the user. While such a loop runs, each dialog of the kind such
// loops wait on gets the answer its Cancel gives, which prints nothing: its
// loop returns, its owner takes it down, and the app's loop, back, ends. (The
// kind is deprecated for new code; the engine's print dialog is one.) From
// then on no print dialog opens, so that the page's next print(), queued
// behind the one answered or asked for every few moments, cannot hold the app
// up again.
void endApp(DesktopApp& d) {
    desktop::GtkWebView::stopPrintDialogs();
    g_application_quit(G_APPLICATION(d.application));
    if (g_main_depth() <= 1) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    std::vector<GtkDialog*> dialogs;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
        g_object_unref(window);  // the list keeps it
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) dialogs.push_back(GTK_DIALOG(window));
    }
    for (GtkDialog* dialog : dialogs) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean endOnSignal(gpointer data) {
    endApp(*static_cast<DesktopApp*>(data));
    return G_SOURCE_CONTINUE;
}

bool writeScreenshot(DesktopApp& d) {
    if (!d.window || !d.options.screenshot) return false;
    // Written beside the target and renamed, so a reader never sees half a file.
    const std::string& target = *d.options.screenshot;
    const std::string partial = target + ".partial";
    if (!desktop::saveWidgetPng(GTK_WIDGET(d.window), partial) || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        std::cerr << "tarnwick: could not write the screenshot" << std::endl;
        return false;
    }
    std::cout << "screenshot written to " << target << std::endl;
    return true;
}

// Saves the window as the picture of screen number `index` `delay` seconds
// from now, once `ready` holds (the main screen: once its site is drawn), then
// runs `saved`. A window not drawn or not ready yet (the first frames of a
// start, a page still loading) is tried again half a second later, `tries`
// times in all; a screen that has left by then is not saved under its name.
void saveScreenWhenDrawn(DesktopApp& d, int index, const fs::path& file, double delay, int tries,
                         std::function<bool()> ready, std::function<void()> saved) {
    mainQueue().asyncAfter(delay, [&d, index, file, tries, ready, saved] {
        if (d.screensShown != index) {
            std::cerr << "tarnwick: " << file.filename().string() << " left the front before it was drawn" << std::endl;
        } else if ((tries <= 1 || !ready || ready()) && d.window &&
                   desktop::saveWidgetPng(GTK_WIDGET(d.window), file.string())) {
            std::cout << "screenshot of the screen written to " << file.string() << std::endl;
            if (saved) saved();
        } else if (tries > 1) {
            saveScreenWhenDrawn(d, index, file, 0.5, tries - 1, ready, saved);
        } else {
            std::cerr << "tarnwick: could not write " << file.string() << std::endl;
        }
    });
}

// Runs each of `steps` in turn, after the first frame drawn once that step's
// condition holds (none: the next frame). Frames are asked for until the last
// step has run. False, and nothing runs, when the window has no frame clock.
struct FrameStep {
    std::function<bool()> ready;
    std::function<void()> then;
};
bool afterFrames(GtkWindow* window, std::vector<FrameStep> steps) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    if (!clock) return false;
    if (steps.empty()) return true;
    struct Watch {
        std::vector<FrameStep> steps;
        std::size_t next = 0;
        gulong handler = 0;
    };
    auto* watch = new Watch{std::move(steps)};
    watch->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                                          auto* watch = static_cast<Watch*>(data);
                                          while (watch->next < watch->steps.size()) {
                                              FrameStep& step = watch->steps[watch->next];
                                              if (step.ready && !step.ready()) break;
                                              ++watch->next;
                                              step.then();
                                          }
                                          if (watch->next < watch->steps.size()) {
                                              gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
                                              return;
                                          }
                                          g_signal_handler_disconnect(clock, watch->handler);
                                          delete watch;
                                      }),
                                      watch);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    return true;
}

// A step that prints "WHAT drawn at" and the wall clock.
FrameStep report(const char* what, std::function<bool()> ready = {}) {
    return {std::move(ready), [what] { std::cout << what << " drawn at " << g_get_real_time() / 1000 << std::endl; }};
}

// Calls `then` once, on the turn after the window's next frame has been drawn.
void afterNextFrame(GtkWindow* window, std::function<void()> then) {
    auto queued = [then] { mainQueue().async(then); };
    if (!afterFrames(window, {{{}, queued}})) queued();
}

// The app has no site to show (no configuration loaded, or a launch URL that
// is not an http or https URL): instead of a blank window, the window says
// why (the configuration's loader has printed the line already), and the
// process ends with status 1 once the window is closed. A run that takes a screenshot saves this
// window as soon as it is drawn, then ends; --exit-after still ends any run.
void showLaunchProblem(DesktopApp& d, const std::string& reason) {
    d.status = 1;
    const auto quit = [&d] { g_application_quit(G_APPLICATION(d.application)); };
    desktop_app::showLaunchProblem(d.window, reason, quit);
    gtk_window_present(d.window);
    if (d.options.screenshot) {
        afterNextFrame(d.window, [&d, quit] {
            writeScreenshot(d);
            quit();
        });
    }
    // As in any run: the end at the latest.
    if (d.options.exitAfter > 0) mainQueue().asyncAfter(d.options.exitAfter, quit);
}

void activate(GtkApplication* application, gpointer data) {
    auto& d = *static_cast<DesktopApp*>(data);
    d.window = GTK_WINDOW(gtk_application_window_new(application));
    desktop_app::showIdentity(d.window, d.identity);
    gtk_window_set_default_size(d.window, static_cast<int>(d.options.size.width),
                                static_cast<int>(d.options.size.height));

    d.app = std::make_unique<wiring::App>(wiring::AppOptions{.configFile = d.options.config,
                                                             .resourcesDir = d.options.resources,
                                                             .dataFolder = desktop::userDataFolder(),
                                                             .presentationHold = d.presentationHold});
    // Clicks on notifications come back through the application's actions.
    d.notifications->attach();
    d.app->launch();
    d.launched = true;
    if (const auto& problem = core::TarnwickConfig::launchProblem()) {
        showLaunchProblem(d, *problem);
        return;
    }
    // Links of the configured scheme open in this app. twk:// links are every
    // wrapped app's own, so no app claims them from the desktop.
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (config && config->customUrlScheme && !config->customUrlScheme->empty())
        d.shortcuts->setSchemes({*config->customUrlScheme});
    // An installed app has its desktop entry from the install; a run from the
    // build folder keeps one in the user's folder, so that launchers and
    // links still reach it.
    if (desktop_app::runsFromBuildTree()) d.shortcuts->install();
    desktop::GtkHostOptions hostOptions;
    hostOptions.resources = d.options.resources;
    hostOptions.safeArea = d.options.safeArea;
    hostOptions.initialSize = d.options.size;
    hostOptions.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
        auto view = args.as<WebViewPort>();
        auto gtkView = std::dynamic_pointer_cast<desktop::GtkWebView>(view);
        return gtkView ? gtkView->widget() : gtk_label_new("no web view");
    };
    hostOptions.platformViews[kVideoPlayerViewType] = [](const ui::PlatformViewArgs& args) {
        return desktop::videoPlayerWidget(args.as<MediaPlayer>());
    };
    if (d.options.screenshotScreens) {
        std::error_code error;
        fs::create_directories(*d.options.screenshotScreens, error);
        d.app->onFrontScreen = [&d](app::Screens screen) {
            const std::string name(core::rawValue(screen));
            std::cout << "screen in front: " << name << std::endl;
            // Named by its order and name.
            const int index = ++d.screensShown;
            const fs::path file =
                *d.options.screenshotScreens / ((index < 10 ? "0" : "") + std::to_string(index) + "-" + name + ".png");
            if (screen == app::Screens::MAIN_SCREEN) {
                // The site drawn on it; a site that does not come within 15 s is pictured as it is.
                saveScreenWhenDrawn(
                    d, index, file, 0.5, 30, [&d] { return siteDrawn(d); }, nullptr);
            } else if (screen == app::Screens::ONBOARDING_SCREEN && d.options.throughOnboarding) {
                saveScreenWhenDrawn(d, index, file, 0.5, 6, nullptr, [&d] { tapThroughOnboarding(d); });
            } else {
                saveScreenWhenDrawn(d, index, file, 0.5, 6, nullptr, nullptr);
            }
        };
    }
    const char* bench = std::getenv("TWK_BENCH_FIRST_FRAME");
    const bool benchFrames = bench && *bench;
    if (benchFrames) {
        auto onFront = std::move(d.app->onFrontScreen);
        d.app->onFrontScreen = [&d, onFront, mainShown = false](app::Screens screen) mutable {
            if (onFront) onFront(screen);
            if (screen != app::Screens::MAIN_SCREEN || mainShown) return;
            mainShown = true;
            afterFrames(d.window, {report("main screen", [&d] { return d.host && !d.host->holdingFrame(); }),
                                   report("site", [&d] { return siteDrawn(d); })});
        };
    }
    d.host = std::make_unique<desktop::GtkHost>(d.window, d.app->rootView(), hostOptions);
    // The main web view is part of the window from the moment it is built.
    if (d.app->root())
        d.rootWatch = d.app->root()->subscribe([&d] {
            holdMainPageFromReaders(d);
            drawMainWebViewBeneath(d);
        });
    holdMainPageFromReaders(d);
    drawMainWebViewBeneath(d);
    desktop::installWindowShortcuts(d.window, [&d] { endApp(d); });
    // Each activation of the window is the app becoming active.
    g_signal_connect(d.window, "notify::is-active", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer data) {
                         auto& app = *static_cast<DesktopApp*>(data);
                         if (app.app && gtk_window_is_active(GTK_WINDOW(window))) app.app->becomeActive();
                     }),
                     &d);
    gtk_window_present(d.window);
    if (benchFrames) afterFrames(d.window, {report("first frame")});
    // What this process was started with, now that the app has launched.
    for (const auto& url : d.options.request.urls) openOutsideUrl(d, url);
    if (d.options.request.pushPayload) deliverPush(*d.options.request.pushPayload);
    if (d.options.request.shortcut) chooseShortcut(d, *d.options.request.shortcut);

    if (d.options.exitAfter > 0) {
        mainQueue().asyncAfter(d.options.exitAfter, [&d] {
            if (d.options.screenshot && !writeScreenshot(d)) d.status = 1;
            g_application_quit(G_APPLICATION(d.application));
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    DesktopApp d;
    const auto usage = [] {
        std::cerr << "usage: tarnwick --config FILE [--resources DIR] [--size WxH] [--safe-area T,B]"
                     " [--screenshot PNG [--exit-after SECONDS]] [--screenshot-screens DIR] [--through-onboarding]"
                     " [URL...]"
                     " [--push FILE] [--shortcut ID] [--paths] [--install-files DIR] [--help] [--version]\n";
        return 2;
    };
    if (std::string why; !parse(argc, argv, d.options, why)) {
        std::cerr << "tarnwick: " << why << "\n";
        return usage();
    }
    if (d.options.help) {
        std::cout << kHelp;
        return 0;
    }
    desktop_app::useInstalledDefaults(d.options.config, d.options.resources);
    // Which app this is must be known before it registers on the bus.
    {
        desktop::StdoutConsole identityConsole;
        d.identity = desktop_app::adoptIdentity(d.options.config, d.options.resources, identityConsole);
    }
    if (d.options.paths) {
        printPaths(d);
        return 0;
    }
    if (d.options.version) {
        std::cout << d.identity.app.name << " " << d.identity.app.version << "\n";
        return 0;
    }
    if (d.options.installFiles) {
        desktop::StdoutConsole installConsole;
        desktop_app::sayMissingIcon(d.identity, d.options.resources, installConsole);
        const auto info = desktop_app::readInstallInfo(d.options.config, d.identity);
        return desktop_app::writeInstallFiles(info, *d.options.installFiles, installConsole) ? 0 : 1;
    }
    if (d.options.pushFile) {
        std::string error;
        d.options.request.pushPayload = desktop::single_instance::readPushPayload(*d.options.pushFile, error);
        if (!d.options.request.pushPayload) {
            std::cerr << "tarnwick: --push: " << error << "\n";
            return 2;
        }
    }
    // One instance per session bus: a running one takes this process's request.
    // Which configuration this process names goes with it: another one with
    // the same app id is not what the running instance shows, and is told so.
    std::optional<desktop::single_instance::Configuration> configuration;
    if (!d.options.config.empty()) configuration = desktop::single_instance::describeConfiguration(d.options.config);
    d.options.request.configuration = configuration;
    d.application = gtk_application_new(d.identity.busId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    desktop::single_instance::prepare(G_APPLICATION(d.application),
                                      {.openUrl = [&d](const std::string& url) { return openHandedUrl(d, url); },
                                       .push =
                                           [](const std::string& payload) {
                                               deliverPush(payload);
                                               return desktop::single_instance::Refusal();
                                           },
                                       .shortcut = [&d](const std::string& id) { return chooseShortcut(d, id); },
                                       .configuration = configuration});
    desktop::StdoutConsole startConsole;
    // The toolkit starts as the application registers as the running
    // instance, and ends the process when there is no display: what this
    // process cannot show is said first. One that hands its request over
    // needs no display.
    if (!gtk_init_check() && !desktop::single_instance::runsElsewhere(G_APPLICATION(d.application), startConsole)) {
        desktop_app::sayWhyNoDisplay(d.options.config);
        g_object_unref(d.application);
        return 1;
    }
    const auto role = desktop::single_instance::registerApplication(G_APPLICATION(d.application), startConsole);
    if (role == desktop::single_instance::Role::remote) {
        int status = 0;
        if (d.options.request.empty()) desktop::single_instance::endRemoteRegistration(G_APPLICATION(d.application));
        else status = desktop::single_instance::handOver(G_APPLICATION(d.application), d.options.request);
        g_object_unref(d.application);
        return status;
    }
    // What only a running app needs said.
    desktop_app::sayMissingIcon(d.identity, d.options.resources, startConsole);
    if (d.options.config.empty()) {
        g_object_unref(d.application);
        return usage();
    }
    // What the app keeps (site data with its session cookies, the inbox,
    // downloads, settings) is the user's alone, as a browser's profile: what
    // it and its web engine's processes make from here on is 0700 or 0600,
    // and what an earlier run left open to others is closed up. What the app
    // starts or saves for the user (a browser, a viewer, the engine's
    // downloads, a saved copy) keeps the mask the user started it with.
    keepNewFilesPrivate();
    for (const fs::path& folder : {desktop::userConfigFolder(), desktop::userDataFolder(), desktop::userCacheFolder()})
        keepPrivate(folder);
    // Held until the process ends: a second instance would overwrite this
    // one's settings and downloads list with its own.
    std::vector<fs::path> folders{desktop::userConfigFolder()};
    if (desktop::userDataFolder() != folders.front()) folders.push_back(desktop::userDataFolder());
    std::vector<FolderLock> locks;
    for (const fs::path& folder : folders) {
        std::string error;
        auto lock = FolderLock::acquire(folder, error);
        if (!lock) {
            std::cerr << "tarnwick: " << error << "\n";
            return 1;
        }
        locks.push_back(std::move(*lock));
    }
    // The adapters (clipboard, web engine session) need GTK started first.
    gtk_init();
    desktop_app::keepAccessibilityBusReachable();
    desktop_app::holdEnginesOffAccessibilityBus();
    // GTK's inspector would show and change every widget of the app, the
    // lock's prompt and what waits behind it among them.
    desktop::holdDebuggingKeysWhile([&d] { return contentHeld(d); });
    installServices(d);
    g_signal_connect(d.application, "activate", G_CALLBACK(activate), &d);
    if (d.options.screenshot) {
        g_unix_signal_add(
            SIGUSR2,
            +[](gpointer data) -> gboolean {
                writeScreenshot(*static_cast<DesktopApp*>(data));
                return G_SOURCE_CONTINUE;
            },
            &d);
    }
    for (int signal : {SIGTERM, SIGINT}) g_unix_signal_add(signal, endOnSignal, &d);
    // A hang-up ends the app as a stop does, unless whoever started it asked
    // for it to outlive its terminal (SIGHUP ignored, as nohup leaves it).
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        g_unix_signal_add(SIGHUP, endOnSignal, &d);
    char* fakeArgv[] = {argv[0], nullptr};
    g_application_run(G_APPLICATION(d.application), 1, fakeArgv);
    // The pages end first: a page whose question is still held or waits
    // its turn would otherwise hear the app go as a declining answer, and
    // go on.
    d.webViews->endPages();
    d.host.reset();
    d.app.reset();
    services().userDefaults->flush();
    g_object_unref(d.application);
    return d.status;
}
