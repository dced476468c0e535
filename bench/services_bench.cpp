// One page-action dispatch as the coordinator makes it (action text to case,
// then the dispatcher), over ports that do nothing, so only the app's own work
// is timed.
#include <benchmark/benchmark.h>

#include <memory>

#include "Utils/DownloadServices.h"
#include "WebView/PageActions.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/headless/RecordingWebView.h"

namespace {

using namespace twk;

// Posted tasks are destroyed without being run, so work deferred to the main queue is left out of
// the timing; what remains is the cost of creating and posting the task.
class DropQueue final : public platform::MainQueue {
public:
    void async(platform::Task) override {}
    void asyncAfter(double, platform::Task) override {}
    bool isMainThread() const override { return true; }
};

class QuietConsole final : public platform::Console {
public:
    void log(const std::string&) override {}
};

class QuietSystem final : public platform::SystemServices {
public:
    bool canOpenUrl(const std::string&) const override { return true; }
    void openUrl(const std::string&) override {}
    std::string openSettingsUrlString() const override { return "app-settings:"; }
    // The one piece of state in this port: the value is stored so that isIdleTimerDisabled reads
    // back what was last set.
    void setIdleTimerDisabled(bool d) override { disabled = d; }
    bool isIdleTimerDisabled() const override { return disabled; }
    bool disabled = false;
};

// Scripts are dropped here instead of reaching the base class, so none pile up over the
// iterations. The completion is dropped too and is never called.
class QuietWebView final : public platform::headless::RecordingWebView {
public:
    void evaluateJavaScript(const std::string&, platform::ScriptCompletion) override {}
};

class QuietDevice final : public platform::DeviceInfo {
public:
    std::string name() const override { return "Ann's Laptop"; }
    std::string systemVersion() const override { return "12.5"; }
    std::optional<std::string> installationIdentifier() const override {
        return "F9168C5E-CEB2-4FAA-B6BF-329BF39FA1E4";
    }
    std::optional<std::string> languageCode() const override { return "en"; }
    std::string timeZoneIdentifier() const override { return "Europe/Berlin"; }
};

// Ports not assigned here keep the defaults of `platform::Services`. The notification center and
// the bundle are the platform's own classes, the bundle filled with fixed values; the other four
// are the stubs above.
platform::Services quietPorts() {
    platform::Services s;
    s.mainQueue = std::make_shared<DropQueue>();
    s.notifications = std::make_shared<platform::NotificationCenter>();
    s.console = std::make_shared<QuietConsole>();
    s.system = std::make_shared<QuietSystem>();
    s.device = std::make_shared<QuietDevice>();
    s.bundle = std::make_shared<platform::BundleInfo>(nlohmann::json{{"CFBundleIdentifier", "com.example.tarnwick"},
                                                                     {"CFBundleShortVersionString", "1.0.0"},
                                                                     {"CFBundleVersion", "1"}},
                                                      nlohmann::json::object());
    return s;
}

// The `scope` member is initialized before the constructor body runs, so the ports are handed over
// before the web view and configuration are set. Those two are static and this struct does not
// restore them; the next benchmark's QuietPlatform overwrites them.
struct QuietPlatform {
    QuietPlatform() {
        core::TarnwickCore::webView = std::make_shared<QuietWebView>();
        // The whole configuration is replaced first, which clears earlier settings; the flag has
        // to be set afterwards or this assignment would wipe it.
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::TarnwickConfig::sharedConfig->enableInAppReview = true;
    }
    app::testing::AppServicesScope scope{quietPorts()};
};

void dispatchLoop(benchmark::State& state, const nlohmann::json& body) {
    QuietPlatform quiet;
    // Refers to the string inside `body` without copying it, so `body` must outlive the loop. The
    // temporaries passed by the benchmarks below do, as they live until the call returns. A body
    // without "action" makes `at` throw.
    const auto& action = body.at("action").get_ref<const std::string&>();
    for (auto _ : state) {
        const auto event = app::jsInterfaceEvent(action);
        // An action text with no case leaves `event` empty and the dispatcher uncalled. The loop
        // would still run and report a time, but for the lookup alone, so the action names below
        // must stay ones that jsInterfaceEvent knows.
        bool handled = event && app::isJSEventHandled(*event, body);
        benchmark::DoNotOptimize(handled);
    }
}

void BM_DispatchKeepScreenOn(benchmark::State& state) {
    dispatchLoop(state, {{"action", "keepScreenOn"}, {"flag", true}});
}

// Asked while enableInAppReview is on, as QuietPlatform sets it.
void BM_DispatchGetAddOnStatus(benchmark::State& state) {
    dispatchLoop(state, {{"action", "getAddOnStatus"}, {"addOnName", "IN_APP_REVIEW"}});
}

// The outer braces make the object and the inner pair its single member, so this body carries an
// action and no further data.
void BM_DispatchDeviceInfo(benchmark::State& state) { dispatchLoop(state, {{"action", "deviceInfo"}}); }

void BM_DispatchScreenAction(benchmark::State& state) { dispatchLoop(state, {{"action", "showSpinnerLoader"}}); }

}  // namespace

BENCHMARK(BM_DispatchKeepScreenOn);
BENCHMARK(BM_DispatchGetAddOnStatus);
BENCHMARK(BM_DispatchDeviceInfo);
BENCHMARK(BM_DispatchScreenAction);
BENCHMARK_MAIN();
