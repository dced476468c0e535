// tarnwick-sim: the whole app over the headless platform, driven by JSON lines.
//
//   tarnwick-sim --config FILE [--resources DIR] [--state DIR]
//
// Reads one event object per line from standard input and prints every call the
// app makes into the platform as one JSON object per line (docs/sim.md).
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "AppDelegate.h"
#include "AppShortcuts.h"
#include "NetworkManagerService.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/FolderLock.h"
#include "platform/Services.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/values/BoundedJson.h"
#include "sim/ReportingPorts.h"
#include "sim/ReportingWebView.h"
#include "sim/SimOutput.h"
#include "sim/SimPorts.h"
#include "ui/headless/HeadlessHost.h"
#include "wiring/AppWiring.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace twk;

namespace {

// The "host" that names the newest open pop-up window in an event.
constexpr const char* kPopupHost = "popup";

// The command line as parsed. main() fills in state when it was not given, before a Runner is
// made.
struct Options {
    // Required: main() stops with the usage text when it is empty.
    fs::path config;
    // May stay empty, and is then handed to the app as an empty path.
    fs::path resources;
    std::optional<fs::path> state;
};

void usage() { std::cerr << "usage: tarnwick-sim --config FILE [--resources DIR] [--state DIR]\n"; }

// Lines from standard input, read on their own thread so that the main queue
// can run what workers hand it while the runner waits for the next line.
class LineReader {
public:
    LineReader() {
        // Started in the constructor's body because thread_ is declared first: in the initializer
        // list the thread could run before the mutex, the condition and the deque exist.
        thread_ = std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                // Held just for the push. The blocking getline runs without it, so take() is not
                // locked out while no input comes.
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
                changed_.notify_all();
            }
            std::lock_guard lock(mutex_);
            eof_ = true;
            changed_.notify_all();
        });
    }
    ~LineReader() {
        if (thread_.joinable()) thread_.detach();
    }
    // A line if one is ready; `eof` tells when input has ended and all lines were taken.
    std::optional<std::string> take(double waitSeconds, bool& eof) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a waiting line, or an end of input seen
        // earlier, returns at once.
        changed_.wait_for(lock, std::chrono::duration<double>(waitSeconds), [this] { return !lines_.empty() || eof_; });
        if (!lines_.empty()) {
            auto line = std::move(lines_.front());
            lines_.pop_front();
            eof = false;
            return line;
        }
        // Reached with no lines left, so the end is not reported while a line read before it is
        // still waiting.
        eof = eof_;
        return std::nullopt;
    }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool eof_ = false;
};

// The match is exact, capitals included. Another name gives none, which navigate() reports as an
// error.
std::optional<platform::NavigationType> navigationType(const std::string& name) {
    using T = platform::NavigationType;
    if (name == "linkActivated") return T::linkActivated;
    if (name == "formSubmitted") return T::formSubmitted;
    if (name == "backForward") return T::backForward;
    if (name == "reload") return T::reload;
    if (name == "formResubmitted") return T::formResubmitted;
    if (name == "other") return T::other;
    return std::nullopt;
}

// Two digits make a byte, high half first, in either case: "0aFF" gives 10 and 255. An odd length
// or another character makes the whole text fail, so no partial result comes back. A text with no
// digits gives an empty list, not a failure.
std::optional<std::vector<std::uint8_t>> bytesFromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "ff", 15 * 16 + 15 is 255, the largest value two digits can reach, so the cast loses
        // nothing.
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

// A failed event: reported, and the run goes on.
struct EventError {
    // Ends up as the "error" text of the output line. The struct does not derive from
    // std::exception, so it has to be caught by its own type.
    std::string message;
};

// Owns the simulated platform and the app for one run. Each event goes through handle() to one
// handler, which checks its fields, acts on the app or on a double, and throws EventError when the
// event cannot be carried out. What follows in the app is printed by the reporting ports, partly
// later, when main() runs the queue.
class Runner {
public:
    // options.state must be set, since it is dereferenced here. The ports are built before the
    // app, because the app's options take their presentation hold and the callbacks refer to them.
    Runner(const Options& options, sim::SimOutput& out)
        : out_(out),
          ports_(out, *options.state),
          app_(wiring::AppOptions{
              .configFile = options.config,
              .resourcesDir = options.resources,
              .dataFolder = *options.state,
              .wrapAppServices = [this](app::AppServices& services) { ports_.wrapAppServices(services); },
              .onAnsweredNotification =
                  [this](const app::AnsweredNotification& record) { ports_.printAnswered(record); },
              .presentationHold = ports_.presentationHold}) {}

    ~Runner() {
        // Goes first, since the host was built on the doubles and the app's root view, and both
        // are still whole here.
        host_.reset();
        ports_.stopPrintingPosts();
        // Prompts still on screen or held are dropped (a login prompt answers
        // its challenge as it goes) while the services they answer through
        // are still installed.
        ports_.presentationHold->drop();
        // These are the prompts already on screen; the hold emptied above has those not yet shown.
        ports_.presenter->inner().presentations.clear();
        // Comes last, so settings changed by the steps above are written too, and before main()
        // removes a temporary state folder.
        platform::services().userDefaults->flush();
    }

    bool exited() const { return ports_.process->exited; }
    // Downloads started and not yet answered.
    int downloadsInFlight() const { return ports_.loader->inFlight(); }
    // The queue runs in virtual time: main() drains it around each event, and the "advance" op
    // moves its clock.
    platform::headless::VirtualMainQueue& queue() { return *doubles().queue; }

    // Runs one input event by its "op" (the table below).
    void handle(const json& event);

private:
    // One row per input op: a new op is one row here and its handler.
    struct OpRow {
        std::string_view op;
        // A plain function pointer, which lambdas without captures convert to; the runner is
        // therefore passed in. op is passed too, because one handler can serve two ops, as push()
        // does.
        void (*run)(Runner&, const std::string& op, const json& event);
    };
    static const OpRow kOps[];

    // A missing key and a value of another type, null included, both fail. For optional fields the
    // callers test contains() first, so a field that is present must still have the right type.
    static std::string text(const json& event, const char* key) {
        auto it = event.find(key);
        if (it == event.end() || !it->is_string()) throw EventError{std::string("\"") + key + "\" must be a text"};
        return *it;
    }
    // Takes whole numbers as well as fractions and returns both as double.
    static double number(const json& event, const char* key) {
        auto it = event.find(key);
        if (it == event.end() || !it->is_number()) throw EventError{std::string("\"") + key + "\" must be a number"};
        return *it;
    }

    std::shared_ptr<sim::ReportingWebView> mainWebView() {
        // The cast of a null pointer gives null, so the test below also covers an app that has not
        // made its web view yet.
        auto web = std::dynamic_pointer_cast<sim::ReportingWebView>(app_.mainWebView());
        if (!web) throw EventError{"there is no main web view (launch first)"};
        return web;
    }

    // The web view an event names with "host": the chat screen's for "chat",
    // the newest open pop-up window's for "popup", else the main web view.
    std::shared_ptr<sim::ReportingWebView> webViewFor(const json& event) {
        // A "host" that is present but null does not count as left out: text() refuses it.
        if (!event.contains("host")) return mainWebView();
        const std::string host = text(event, "host");
        if (host == kPopupHost) return newestPopup();
        if (host != sim::kChatHost) throw EventError{"\"host\" is \"chat\", \"popup\" or left out"};
        for (auto& web : ports_.webViews->alive())
            if (web->host() == host) return web;
        throw EventError{"there is no chat web view (no chat widget id configured, or not launched)"};
    }

    // Windows can go away without a "closeWindow" event, so dead entries are dropped from the end
    // until a live one is last. Opening A and then B, with B gone since, gives A.
    std::shared_ptr<sim::ReportingWebView> newestPopup() {
        while (!popups_.empty() && !popups_.back().lock()) popups_.pop_back();
        if (popups_.empty()) throw EventError{"no pop-up window is open"};
        return std::dynamic_pointer_cast<sim::ReportingWebView>(popups_.back().lock());
    }

    // Where a page message of handler `name` comes from: the main web view
    // when it has such a handler, else the newest web view that has one.
    std::shared_ptr<sim::ReportingWebView> webViewHearing(const std::string& name) {
        auto main = mainWebView();
        if (main->configuration().userContentController->handler(name)) return main;
        auto alive = ports_.webViews->alive();
        for (auto it = alive.rbegin(); it != alive.rend(); ++it)
            if ((*it)->configuration().userContentController->handler(name)) return *it;
        // Returned although nothing hears the name, so that message() still has a web view to post
        // to and can print messageDropped when the post is refused.
        return main;
    }

    // The whole launch and the root view. The network is online from the
    // start unless the event says "connected": false.
    void launch(const json& event) {
        // The host, the network events and the delegate all depend on this having run, and it runs
        // once per Runner.
        if (launched_) throw EventError{"already launched"};
        bool online = true;
        if (auto connected = event.find("connected"); connected != event.end()) {
            if (!connected->is_boolean()) throw EventError{"\"connected\" must be a Boolean"};
            online = *connected;
        }
        // Set after the event's fields are checked, so a refused launch event can be corrected and
        // sent again.
        launched_ = true;
        // Installed before launch(), so the first screen is reported as well.
        app_.onFrontScreen = [this](app::Screens screen) {
            out_.emit({{"port", "root"}, {"call", "show"}, {"screen", std::string(core::rawValue(screen))}});
        };
        app_.launch();
        // Subscribed before the first report below, so going online at launch is printed. The
        // subscription is kept in a member, because it has to last beyond this event.
        networkSubscription_ = app_.connectivity()->subscribe([this] {
            const bool now = app_.connectivity()->isConnected.get();
            // Prints real changes and nothing else. lastConnected_ starts false, so launching
            // online prints connected true, while an offline launch followed by another offline
            // report prints nothing.
            if (now == lastConnected_) return;
            lastConnected_ = now;
            out_.emit({{"port", "network"}, {"call", "changed"}, {"connected", now}});
        });
        if (online) doubles().network->report(platform::NetworkConnectivity::online);
        host_ = std::make_unique<ui::HeadlessHost>(doubles(), app_.rootView());
    }

    void connectivity(const json& event) {
        auto connected = event.find("connected");
        if (connected == event.end() || !connected->is_boolean()) throw EventError{"\"connected\" must be a Boolean"};
        // Checked after the field, so a malformed event is reported as such even before launch.
        if (!launched_) throw EventError{"nothing watches the network (launch first)"};
        doubles().network->report(*connected ? platform::NetworkConnectivity::online
                                             : platform::NetworkConnectivity::offline);
    }

    // A push notification: answered by the user ("push") or arriving while
    // the app is in front ("foregroundPush").
    void push(const std::string& op, const json& event) {
        if (!app_.delegate()) throw EventError{"no application delegate yet (launch first)"};
        auto payload = event.find("payload");
        if (payload == event.end() || !payload->is_object()) throw EventError{"\"payload\" must be an object"};
        // The counter gives each notification its own name: sim-1, sim-2 and so on.
        const auto content = app::notificationContentFromPayload(*payload, "sim-" + std::to_string(++pushes_));
        if (op == "foregroundPush") return ports_.userNotifications->deliver(content);
        const std::string action = event.contains("action") ? text(event, "action") : "default";
        ports_.userNotifications->inner().respond(content, action);
    }

    void shortcut(const json& event) {
        if (!app_.delegate()) throw EventError{"no application delegate yet (launch first)"};
        const std::string type = text(event, "type");
        // The event carries just a type, so the type doubles as the title.
        const bool handled = app_.delegate()->performActionFor({.type = type, .localizedTitle = type});
        // Printed after the delegate has run, so lines the action causes directly come before this
        // one.
        out_.emit({{"port", "shortcuts"}, {"call", "chosen"}, {"type", type}, {"handled", handled}});
    }

    void message(const json& event) {
        auto body = event.find("body");
        // Any JSON value will do as a body, null included; just a missing one is an error.
        if (body == event.end()) throw EventError{"\"body\" is missing"};
        const std::string name = event.contains("name") ? text(event, "name") : "tarnwickInterface";
        // A named host is taken as it is, even when it has no such handler. Without one, the
        // handler's name picks the web view.
        auto web = event.contains("host") ? webViewFor(event) : webViewHearing(name);
        // A copy, so the changes below describe this message and leave the web view's own frame
        // alone.
        platform::FrameInfo frame = web->mainFrame();
        if (event.contains("mainFrame")) {
            if (!event["mainFrame"].is_boolean()) throw EventError{"\"mainFrame\" must be a Boolean"};
            frame.isMainFrame = event["mainFrame"];
        }
        // Sets where the message comes from but not whether the frame is the main one. To play a
        // foreign subframe an event needs "origin" together with "mainFrame": false.
        if (event.contains("origin")) {
            const std::string origin = text(event, "origin");
            frame.securityOrigin = platform::originOfUrl(origin);
            frame.url = origin;
        }
        if (!web->postMessage(name, *body, frame))
            out_.emit({{"port", "webView"}, {"call", "messageDropped"}, {"name", name}});
    }

    // Asks the app's navigation delegate about one navigation and prints the decision. The page
    // does not change here; a "loaded" event does that.
    void navigate(const json& event) {
        auto web = webViewFor(event);
        platform::NavigationAction action;
        action.request.url = text(event, "url");
        action.request.mainDocumentUrl =
            event.contains("mainDocumentUrl") ? text(event, "mainDocumentUrl") : *action.request.url;
        const std::string type = event.contains("type") ? text(event, "type") : "linkActivated";
        auto navType = navigationType(type);
        // An unknown type is refused, not treated as "other", so a misspelling in a scenario shows
        // up.
        if (!navType) throw EventError{"unknown navigation type \"" + type + "\""};
        action.navigationType = *navType;
        // The user's own unless the event says a script started it.
        action.isUserGesture = true;
        if (const auto gesture = event.find("gesture"); gesture != event.end()) {
            if (!gesture->is_boolean()) throw EventError{"\"gesture\" must be a Boolean"};
            action.isUserGesture = gesture->get<bool>();
        }
        // False: past the app's bound on openings outside, as a web view says.
        if (const auto outside = event.find("mayGoOutside"); outside != event.end()) {
            if (!outside->is_boolean()) throw EventError{"\"mayGoOutside\" must be a Boolean"};
            action.mayGoOutside = outside->get<bool>();
        }
        // The main frame follows it, or with "origin" a subframe of that
        // origin, which moves itself when it does not target the main frame.
        action.sourceFrame = event.contains("origin") ? subframeOf(text(event, "origin")) : web->mainFrame();
        // Absent means the main frame, and null leaves targetFrame unset, which is how a web view
        // describes a navigation that wants a new window.
        auto target = event.find("targetMainFrame");
        if (target == event.end() || target->is_boolean()) {
            const bool main = target == event.end() ? true : target->get<bool>();
            // With "origin" and false the target is the asking subframe itself. Without "origin",
            // false has no subframe to name, so the main frame's data is used and the next line
            // marks it as not main.
            platform::FrameInfo frame = main || !event.contains("origin") ? web->mainFrame() : *action.sourceFrame;
            frame.isMainFrame = main;
            action.targetFrame = frame;
        } else if (!target->is_null()) {
            throw EventError{"\"targetMainFrame\" must be true, false or null"};
        }
        auto delegate = web->navigationDelegate();
        // The delegate may decide after this event has ended, so the host name is captured by
        // value.
        auto print = [this, host = web->host()](platform::NavigationActionPolicy policy) {
            json line = {{"port", "webView"},
                         {"call", "decide"},
                         {"policy", policy == platform::NavigationActionPolicy::allow ? "allow" : "cancel"}};
            if (host) line["host"] = *host;
            out_.emit(line);
        };
        // With no delegate set the navigation is allowed, as a web view does by default.
        if (!delegate) return print(platform::NavigationActionPolicy::allow);
        delegate->decidePolicy(*web, action, platform::makeNavigationDecisionHandler(print));
    }

    // Plays a whole page load in the order a web view reports it: commit, progress, finish.
    // Progress is set while the load is still open, so whatever watches it sees a value before the
    // end.
    void loaded(const json& event) {
        auto web = webViewFor(event);
        web->commit(text(event, "url"));
        if (event.contains("progress")) web->setEstimatedProgress(number(event, "progress"));
        web->finish();
    }

    // The page changes its own address (a fragment, the history API): no new document.
    void sameDocument(const json& event) {
        auto web = webViewFor(event);
        // A document number of 0 means that nothing has been committed yet, so there is no page
        // whose address could change.
        if (web->documentNumber() == 0) throw EventError{"no page is shown (\"loaded\" first)"};
        web->sameDocument(text(event, "url"));
    }

    // The main web view reports load progress without finishing the load.
    void progress(const json& event) {
        const double value = number(event, "value");
        // Written as a negation so that a value which compares false with everything is refused
        // too. Both 0 and 1 are accepted.
        if (!(value >= 0 && value <= 1)) throw EventError{"\"value\" must be a number from 0 to 1"};
        mainWebView()->setEstimatedProgress(value);
    }

    // Completes an evaluation that ReportingWebView printed with an id.
    void scriptResult(const json& event) {
        auto id = event.find("id");
        if (id == event.end() || !id->is_number_integer()) throw EventError{"\"id\" must be an integer"};
        platform::ScriptResult result;
        // An error wins over a value when both are given. With neither, the script has finished
        // without a result.
        if (event.contains("error")) result.error = text(event, "error");
        else if (event.contains("value")) result.value = event["value"];
        // Ids are unique across web views, so at most one accepts and the search stops there. When
        // a web view has gone, its waiting evaluations went with it, and the id is reported as
        // unknown.
        for (auto& web : ports_.webViews->alive())
            if (web->answer(id->get<long long>(), result)) return;
        throw EventError{"no script evaluation is waiting with id " + std::to_string(id->get<long long>())};
    }

    // "text" wins when both it and "id" are given. With neither, text() throws the error about
    // "id", which passes through the catch below because that takes ui::NotFound alone.
    void tap(const json& event) {
        if (!host_) throw EventError{"nothing on screen (launch first)"};
        try {
            // By accessibility id, or by the text a button shows.
            host_->tap(event.contains("text") ? ui::byText(text(event, "text")) : ui::byId(text(event, "id")));
        } catch (const ui::NotFound& e) {
            throw EventError{std::string("no such node: ") + e.what()};
        }
    }

    // Presses a button of an alert on screen. "fields" holds the texts typed into it, in order,
    // and may be left out.
    void alert(const json& event) {
        std::vector<std::string> fields;
        if (event.contains("fields")) {
            if (!event["fields"].is_array()) throw EventError{"\"fields\" must be a list of texts"};
            for (const auto& f : event["fields"]) {
                if (!f.is_string()) throw EventError{"\"fields\" must be a list of texts"};
                fields.push_back(f);
            }
        }
        if (!ports_.presenter->inner().tapAlertAction(text(event, "button"), fields))
            throw EventError{"no alert on screen has that button"};
    }

    // Plays the user's reply to a permission or biometric prompt. The type of "value" depends on
    // the prompt: a Boolean for camera, microphone and notifications, a status or result name for
    // the others.
    void answer(const json& event) {
        const std::string prompt = text(event, "prompt");
        auto value = event.find("value");
        if (value == event.end()) throw EventError{"\"value\" is missing"};
        if (prompt == "tracking") {
            // The type is tested first, because converting a JSON value that is not a text would
            // throw an exception other than EventError.
            auto status = value->is_string() ? sim::trackingStatusFromName(*value) : std::nullopt;
            if (!status) throw EventError{"tracking answers are notDetermined, restricted, denied or authorized"};
            return ports_.tracking->inner().answerPrompt(*status);
        }
        if (prompt == "camera" || prompt == "microphone") {
            if (!value->is_boolean()) throw EventError{"\"value\" must be a Boolean"};
            if (prompt == "camera") return ports_.capture->inner().answerCameraPrompt(*value);
            return ports_.capture->inner().answerMicrophonePrompt(*value);
        }
        if (prompt == "location") {
            auto status = value->is_string() ? sim::locationStatusFromName(*value) : std::nullopt;
            if (!status)
                throw EventError{
                    "location answers are notDetermined, restricted, denied, authorizedAlways or "
                    "authorizedWhenInUse"};
            return ports_.location->inner().setAuthorization(*status);
        }
        if (prompt == "biometric") return answerBiometric(*value);
        if (prompt == "notifications") {
            if (!value->is_boolean()) throw EventError{"\"value\" must be a Boolean"};
            // False means that no request is open, so answering twice is an error here.
            if (!ports_.userNotifications->inner().answerAuthorization(*value))
                throw EventError{"no notification permission request is open"};
            return;
        }
        throw EventError{"prompt \"" + prompt + "\" is not available in this build yet"};
    }

    // "success", or the name of the authenticator's error the prompt ends with.
    void answerBiometric(const json& value) {
        namespace C = platform::LAErrorCode;
        // Maps the scenario's words to the authenticator's error codes. "unknown" is sent with the
        // systemCancel code, which has no word of its own in this table.
        const std::pair<const char*, int> errors[] = {{"authenticationFailed", C::authenticationFailed},
                                                      {"userCancel", C::userCancel},
                                                      {"userFallback", C::userFallback},
                                                      {"biometryNotAvailable", C::biometryNotAvailable},
                                                      {"biometryNotEnrolled", C::biometryNotEnrolled},
                                                      {"biometryLockout", C::biometryLockout},
                                                      {"unknown", C::systemCancel}};
        auto& auth = *doubles().localAuthentication;
        // Tested before the value, so with no prompt open that is the error reported, whatever the
        // value was.
        if (auth.waiting() == 0) throw EventError{"no biometric prompt is waiting"};
        // Comparing JSON with a text is false for other types, so a number or a Boolean falls
        // through to the error at the end without a check of its own.
        if (value == "success") {
            auth.answer(true);
            return;
        }
        for (const auto& [name, code] : errors)
            if (value == name) {
                auth.answer(false, platform::PlatformError{platform::kLAErrorDomain, code});
                return;
            }
        throw EventError{
            "biometric answers are success, authenticationFailed, userCancel, userFallback, biometryNotAvailable, "
            "biometryNotEnrolled, biometryLockout or unknown"};
    }

    // A subframe whose document is at `url` (or of that origin).
    static platform::FrameInfo subframeOf(const std::string& url) {
        return platform::FrameInfo{false, platform::originOfUrl(url), url};
    }

    // A cookie in the web views' store, as a site's answer would have set it.
    void cookie(const json& event) {
        // Name and domain are required. A missing value becomes an empty text, while a missing
        // path or secure flag keeps the default of HttpCookie.
        platform::HttpCookie cookie;
        cookie.name = text(event, "name");
        cookie.value = event.contains("value") ? text(event, "value") : std::string();
        cookie.domain = text(event, "domain");
        if (event.contains("path")) cookie.path = text(event, "path");
        if (const auto secure = event.find("secure"); secure != event.end()) {
            if (!secure->is_boolean()) throw EventError{"\"secure\" must be a Boolean"};
            cookie.secure = secure->get<bool>();
        }
        // Goes directly into the double's list as a new entry, without passing through a page
        // load.
        doubles().cookies->cookies.push_back(std::move(cookie));
    }

    // Treats null like a missing key, where text() would refuse it. Other types still fail.
    static std::optional<std::string> optionalText(const json& event, const char* key) {
        if (!event.contains(key) || event[key].is_null()) return std::nullopt;
        return text(event, key);
    }

    // The page calls alert(), confirm() or prompt(); its answer is printed when it comes.
    void dialog(const json& event) {
        auto web = mainWebView();
        const std::string kind = text(event, "kind");
        const std::string message = text(event, "message");
        auto delegate = web->uiDelegate();
        // The answer can come long after this event, so kind is copied into the closure.
        auto print = [this, kind](json value) {
            out_.emit({{"port", "page"}, {"call", "dialogAnswer"}, {"kind", kind}, {"value", std::move(value)}});
        };
        const auto frame = web->mainFrame();
        if (kind == "alert") {
            // An alert has no answer to give, so its line carries null and tells just that it was
            // closed.
            auto completion = platform::makeAlertCompletion([print] { print(nullptr); });
            if (delegate) delegate->runJavaScriptAlert(*web, message, frame, completion);
            else completion();
        } else if (kind == "confirm") {
            // With no UI delegate the dialog counts as dismissed at once: an alert completes, a
            // confirm answers false and a prompt answers none.
            auto completion = platform::makeConfirmCompletion([print](bool ok) { print(ok); });
            if (delegate) delegate->runJavaScriptConfirm(*web, message, frame, completion);
            else completion(false);
        } else if (kind == "prompt") {
            // A cancelled prompt prints null, while one confirmed with nothing typed prints an
            // empty text, so a scenario can tell them apart.
            auto completion = platform::makePromptCompletion(
                [print](std::optional<std::string> answer) { print(answer ? json(*answer) : json()); });
            if (delegate)
                delegate->runJavaScriptTextInput(*web, message, optionalText(event, "defaultText"), frame, completion);
            else completion(std::nullopt);
        } else {
            throw EventError{"\"kind\" is alert, confirm or prompt"};
        }
    }

    // A server asks the main web view for a login; the answer is printed
    // without the password.
    void challenge(const json& event) {
        // An event with just "host" asks for a basic login over https, with port 0 and an empty
        // realm.
        auto web = mainWebView();
        using M = platform::AuthenticationMethod;
        const std::string method = event.contains("method") ? text(event, "method") : "basic";
        platform::AuthenticationChallenge challenge;
        if (method == "basic") challenge.method = M::httpBasic;
        else if (method == "digest") challenge.method = M::httpDigest;
        else if (method == "serverTrust") challenge.method = M::serverTrust;
        else if (method == "clientCertificate") challenge.method = M::clientCertificate;
        else throw EventError{"\"method\" is basic, digest, serverTrust or clientCertificate"};
        challenge.host = text(event, "host");
        challenge.protocol = event.contains("protocol") ? text(event, "protocol") : "https";
        // number() returns a double, so 8443.0 becomes 8443 and a fraction would be cut off.
        challenge.port = event.contains("port") ? static_cast<int>(number(event, "port")) : 0;
        challenge.realm = event.contains("realm") ? text(event, "realm") : "";
        auto handler = platform::makeAuthChallengeHandler(
            [this](platform::AuthChallengeDisposition disposition, std::optional<platform::Credential> credential) {
                using D = platform::AuthChallengeDisposition;
                // The last name is what remains once the three dispositions before it are ruled
                // out.
                const char* name = disposition == D::useCredential                   ? "useCredential"
                                   : disposition == D::performDefaultHandling        ? "performDefaultHandling"
                                   : disposition == D::cancelAuthenticationChallenge ? "cancel"
                                                                                     : "rejectProtectionSpace";
                json line = {{"port", "webView"}, {"call", "challengeAnswer"}, {"disposition", name}};
                // Just the user name is copied from the credential, and the key is absent when the
                // answer carries none.
                if (credential) line["user"] = credential->user;
                out_.emit(line);
            });
        if (auto delegate = web->navigationDelegate())
            delegate->didReceiveAuthenticationChallenge(*web, challenge, handler);
        else handler(platform::AuthChallengeDisposition::performDefaultHandling, std::nullopt);
    }

    // The main page (or, with "host", the newest pop-up's page) opens a window
    // (window.open or a link to another window); with "origin", a subframe of
    // that origin asks.
    void window(const json& event) {
        auto web = webViewFor(event);
        platform::NavigationAction action;
        // May be none: a script can open a window without an address.
        action.request.url = optionalText(event, "url");
        action.request.mainDocumentUrl = action.request.url;
        action.navigationType = platform::NavigationType::linkActivated;
        action.sourceFrame = event.contains("origin") ? subframeOf(text(event, "origin")) : web->mainFrame();
        auto popup = web->requestWindow(action);
        // The app may refuse the window. Then popup is null, the line says opened false and
        // popups_ stays as it was.
        out_.emit({{"port", "webView"}, {"call", "window"}, {"opened", popup != nullptr}});
        // Added at the end, which is what makes the last live entry the newest window. The entry
        // is weak, so the app alone decides how long the window lives.
        if (popup) popups_.push_back(popup);
    }

    // The page of the newest open pop-up calls window.close().
    void closeWindow() {
        auto popup = newestPopup();
        // newestPopup() has already dropped the dead entries, so this removes the window it
        // returned. It happens before the close, so that anything the close sets off sees the next
        // older window as the newest.
        popups_.pop_back();
        if (popup) popup->closeByPage();
    }

    // A position fix, or an error, from the location services.
    void location(const json& event) {
        // An error takes precedence: coordinates in the same event are then not read.
        if (event.contains("error")) return ports_.location->inner().fail(text(event, "error"));
        platform::Location fix;
        fix.latitude = number(event, "latitude");
        fix.longitude = number(event, "longitude");
        const auto optionalNumber = [&](const char* key, double fallback) {
            return event.contains(key) ? number(event, key) : fallback;
        };
        fix.altitude = optionalNumber("altitude", 0);
        fix.horizontalAccuracy = optionalNumber("horizontalAccuracy", 5);
        fix.verticalAccuracy = optionalNumber("verticalAccuracy", 5);
        // A negative course or speed is the platform's sign for a value that is not known, so a
        // fix without them does not claim to stand still facing north.
        fix.course = optionalNumber("course", -1);
        fix.speed = optionalNumber("speed", -1);
        // The default comes from the platform's clock, so fixes carry the simulated time and not
        // the machine's.
        fix.timestamp = optionalNumber("timestamp", platform::services().clock->now());
        ports_.location->inner().deliver(fix);
    }

    platform::headless::HeadlessPlatform& doubles() { return ports_.doubles(); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the app goes before the ports its callbacks use, and the network subscription
    // goes before the app.
    sim::SimOutput& out_;
    sim::SimPorts ports_;
    wiring::App app_;
    // Oldest first. Closed windows may linger here until newestPopup() clears them from the end.
    std::vector<std::weak_ptr<platform::WebViewPort>> popups_;
    // Empty until launch() has finished, which is how tap() and "dump" tell that nothing is on
    // screen.
    std::unique_ptr<ui::HeadlessHost> host_;
    bool launched_ = false;
    ui::ObservableObject::Subscription networkSubscription_;
    // The last state printed, not the last one reported by the network.
    bool lastConnected_ = false;
    long long pushes_ = 0;
};

// As the initializer of a static member it is in class scope, so the lambdas may use the runner's
// private members. handle() takes the first row whose name matches, so the order is free but a
// repeated name would not be reached.
const Runner::OpRow Runner::kOps[] = {
    {"launch", [](Runner& r, const std::string&, const json& e) { r.launch(e); }},
    {"message", [](Runner& r, const std::string&, const json& e) { r.message(e); }},
    {"navigate", [](Runner& r, const std::string&, const json& e) { r.navigate(e); }},
    {"loaded", [](Runner& r, const std::string&, const json& e) { r.loaded(e); }},
    {"sameDocument", [](Runner& r, const std::string&, const json& e) { r.sameDocument(e); }},
    {"scriptResult", [](Runner& r, const std::string&, const json& e) { r.scriptResult(e); }},
    {"advance", [](Runner& r, const std::string&, const json& e) { r.doubles().queue->advance(number(e, "seconds")); }},
    {"openUrl", [](Runner& r, const std::string&, const json& e) { r.app_.openUrl(text(e, "url")); }},
    {"universalLink", [](Runner& r, const std::string&, const json& e) { r.app_.openUrl(text(e, "url")); }},
    {"deviceToken",
     [](Runner& r, const std::string&, const json& e) {
         // Decoded in full before the app is called, so a bad digit registers nothing.
         auto bytes = bytesFromHex(text(e, "hex"));
         if (!bytes) throw EventError{"\"hex\" must be an even number of hexadecimal digits"};
         r.app_.registerDeviceToken(*bytes);
     }},
    {"becomeActive", [](Runner& r, const std::string&, const json&) { r.app_.becomeActive(); }},
    {"tap", [](Runner& r, const std::string&, const json& e) { r.tap(e); }},
    {"alert", [](Runner& r, const std::string&, const json& e) { r.alert(e); }},
    {"answer", [](Runner& r, const std::string&, const json& e) { r.answer(e); }},
    {"dialog", [](Runner& r, const std::string&, const json& e) { r.dialog(e); }},
    {"challenge", [](Runner& r, const std::string&, const json& e) { r.challenge(e); }},
    {"window", [](Runner& r, const std::string&, const json& e) { r.window(e); }},
    {"closeWindow", [](Runner& r, const std::string&, const json&) { r.closeWindow(); }},
    {"cookie", [](Runner& r, const std::string&, const json& e) { r.cookie(e); }},
    {"location", [](Runner& r, const std::string&, const json& e) { r.location(e); }},
    {"locationServices",
     [](Runner& r, const std::string&, const json& e) {
         auto enabled = e.find("enabled");
         if (enabled == e.end() || !enabled->is_boolean()) throw EventError{"\"enabled\" must be a Boolean"};
         // Sets the double's field directly; no position or error is delivered by this op.
         r.ports_.location->inner().enabled = *enabled;
     }},
    {"dump",
     [](Runner& r, const std::string&, const json&) {
         // Before launch there is no host, and the screen is printed as null instead of failing.
         r.out_.emit({{"screen", r.host_ ? json(r.host_->dump()) : json()}});
     }},
    {"defaults",
     [](Runner& r, const std::string&, const json&) {
         // Reads the stored settings through the installed services, so it needs no screen and
         // works before launch too.
         r.out_.emit({{"defaults", platform::services().userDefaults->snapshot()}});
     }},
    {"connectivity", [](Runner& r, const std::string&, const json& e) { r.connectivity(e); }},
    {"push", [](Runner& r, const std::string& op, const json& e) { r.push(op, e); }},
    {"foregroundPush", [](Runner& r, const std::string& op, const json& e) { r.push(op, e); }},
    {"shortcut", [](Runner& r, const std::string&, const json& e) { r.shortcut(e); }},
    {"progress", [](Runner& r, const std::string&, const json& e) { r.progress(e); }},
};

void Runner::handle(const json& event) {
    // contains() has to come before the lookup, because reading a missing key of a const JSON
    // object is undefined.
    if (!event.is_object() || !event.contains("op") || !event["op"].is_string())
        throw EventError{"an event is an object with a text \"op\""};
    const std::string op = event["op"];
    // The op has to match in full. Each handler checks its own fields, so nothing else in the
    // event is examined here.
    for (const OpRow& row : kOps)
        if (row.op == op) return row.run(*this, op, event);
    throw EventError{"unknown op \"" + op + "\""};
}

}  // namespace

int main(int argc, char** argv) {
    // Dates come out the same on every machine: the virtual clock starts at a
    // fixed instant and local time is UTC.
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the new zone. Both calls come before the reader thread starts,
    // because changing the environment is not safe beside other threads.
    tzset();
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so a last argument with nothing after it is an error even
        // when it is a known option. "--config" alone prints the usage and returns 2.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        // Moves i onto the value, and the loop then steps past it. An option given twice keeps its
        // last value.
        if (arg == "--config") options.config = argv[++i];
        else if (arg == "--resources") options.resources = argv[++i];
        else if (arg == "--state") options.state = fs::path(argv[++i]);
        else {
            usage();
            return 2;
        }
    }
    if (options.config.empty()) {
        usage();
        return 2;
    }
    // Without --state the stores live in a temporary folder removed at exit.
    std::optional<fs::path> temporary;
    if (!options.state) {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-sim-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why it gets the string's own buffer and
        // pattern holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::cerr << "tarnwick-sim: cannot create a temporary folder\n";
            return 1;
        }
        // Set just for a folder made here, so a folder the caller named with --state is not
        // removed at the end.
        temporary = pattern;
        options.state = *temporary;
    }
    std::error_code stateError;
    // A folder that already exists is not an error, so a state folder can be used again by a later
    // run. The variant with an error code reports failure without throwing.
    fs::create_directories(*options.state, stateError);
    if (stateError || !fs::is_directory(*options.state, stateError)) {
        std::cerr << "tarnwick-sim: --state must name a folder: " << options.state->string() << "\n";
        return 2;
    }
    // One run at a time per state folder: two would overwrite each other's settings.
    std::string lockError;
    // Lives until main() returns, so it also covers the settings that the runner's destructor
    // writes.
    auto lock = platform::FolderLock::acquire(*options.state, lockError);
    if (!lock) {
        std::cerr << "tarnwick-sim: " << lockError << "\n";
        return 1;
    }

    // Declared outside the block below because the ports and web views keep references to it and
    // have to be gone first.
    sim::SimOutput out;
    {
        Runner runner(options, out);
        LineReader reader;
        long long lineNumber = 0;
        while (!runner.exited()) {
            // Workers may have queued something while the reader was waiting, so the queue is run
            // in each round, with or without a new line.
            runner.queue().runUntilIdle();
            bool eof = false;
            // The wait is shorter while the queue has work pending, so that it is looked at again
            // after about 10 ms instead of 50.
            auto line = reader.take(runner.queue().pendingCount() > 0 ? 0.01 : 0.05, eof);
            if (!line) {
                // The wait timed out and more input may still come.
                if (!eof) continue;
                // The input has ended: let downloads in flight finish (within
                // a generous limit) so their completions still show.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (runner.downloadsInFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
                    runner.queue().waitForDueWork(0.05);
                    runner.queue().runUntilIdle();
                }
                break;
            }
            // Counts blank lines as well, so the number in an error matches the line in the input.
            // A blank first line and a bad second one give "line": 2.
            ++lineNumber;
            // The carriage return is included so that an empty line with Windows line endings
            // counts as blank.
            if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
            auto event = platform::parseBoundedJson(*line);
            try {
                // Depth has a message of its own; other parse failures share the one below. Valid
                // JSON that is not an object gets past both and is refused by handle().
                if (event.failure == platform::JsonParseFailure::tooDeep) throw EventError{event.message};
                if (!event.value) throw EventError{"not a JSON object"};
                runner.handle(*event.value);
            } catch (const EventError& e) {
                out.emit({{"error", e.message}, {"line", lineNumber}});
            }
            // Finishes what the event set off before the next line is read, so its output comes
            // first and an exit it caused is seen by the loop's test.
            runner.queue().runUntilIdle();
        }
        // Runs what is still due after an exit or the end of input, while the runner is alive to
        // print it.
        runner.queue().runUntilIdle();
    }
    // A static member would outlast main() and with it the output that a web view refers to, so it
    // is let go while that output still exists.
    core::TarnwickCore::webView.reset();
    if (temporary) {
        std::error_code ec;
        // Comes after the runner is gone, whose destructor still writes there. With the error code
        // a failed removal does not throw, and the result of the run stays the same.
        fs::remove_all(*temporary, ec);
    }
    // A run that got this far returns 0 even when events failed; those show as "error" lines in
    // the output.
    return 0;
}
