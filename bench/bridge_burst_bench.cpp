// A page that posts 10,000 messages at once, side by side:
// - BareEngineBurst: a bare web view whose one script message handler turns
//   each message into JSON text and counts it, the least any native bridge
//   does with the engine;
// - BridgeBurst: the app's web view adapter, its bridge (frame and origin of
//   each message, bounded JSON, attribution to the view) and a handler that
//   counts.
// Time is from asking the page to post until the last message is handled. A
// 1 ms timer on the main loop records the longest gap between its ticks during
// the burst (max_gap_ms): the longest the app's main queue could not run
// anything else. The app's own handling of an action after the bridge is
// measured by services_bench. Needs a display: run it under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/web/GtkWebView.h"
#include "support/FixtureServer.h"

namespace {

namespace fs = std::filesystem;
using namespace twk::platform;
using namespace twk::platform::desktop;

constexpr int kMessages = 10000;
constexpr const char* kHandler = "twkBurst";

const char* kPage = R"(<!doctype html><title>burst</title><body><script>
function burst(n) {
  for (var i = 0; i < n; i++)
    window.webkit.messageHandlers.twkBurst.postMessage({action: 'noSuchAction', n: i, text: 'burst ' + i});
}
</script></body>)";

struct Site {
    Site() {
        root = fs::temp_directory_path() / ("twk-burst-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        std::ofstream(root / "burst.html") << kPage;
        ready = server.start(root);
    }
    ~Site() {
        server.stop();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    twk::test_support::FixtureServer server;
    bool ready = false;
};

Site& site() {
    static Site s;
    return s;
}

GtkWindow* window() {
    static GtkWindow* w = [] {
        auto* made = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(made, 390, 844);
        gtk_window_present(made);
        return made;
    }();
    return w;
}

// Iterates the main loop until `done`, recording the longest gap between the
// ticks of a 1 ms timer; false after 120 s.
bool spin(const std::function<bool()>& done, gint64* longestGap) {
    struct Ticks {
        gint64 last = 0, longest = 0;
    } ticks{g_get_monotonic_time(), 0};
    const guint timer = g_timeout_add(
        1,
        +[](gpointer data) -> gboolean {
            auto* t = static_cast<Ticks*>(data);
            const gint64 now = g_get_monotonic_time();
            t->longest = std::max(t->longest, now - t->last);
            t->last = now;
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    const gint64 deadline = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
    if (longestGap) *longestGap = std::max(ticks.longest, g_get_monotonic_time() - ticks.last);
    return done();
}

void report(benchmark::State& state, gint64 longestGap) {
    state.counters["max_gap_ms"] = benchmark::Counter(static_cast<double>(longestGap) / 1000.0);
    state.counters["messages_per_s"] =
        benchmark::Counter(static_cast<double>(kMessages), benchmark::Counter::kIsIterationInvariantRate);
}

void BareEngineBurst(benchmark::State& state) {
    if (!site().ready) return state.SkipWithError("the fixture server did not start");
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    int received = 0;
    g_signal_connect(manager, "script-message-received::twkBurst",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
                         g_free(jsc_value_to_json(value, 0));
                         ++*static_cast<int*>(data);
                     }),
                     &received);
    webkit_user_content_manager_register_script_message_handler(manager, kHandler, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    gtk_window_set_child(window(), GTK_WIDGET(view));
    bool loaded = false;
    const gulong handler =
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded);
    webkit_web_view_load_uri(view, site().server.url("/burst.html").c_str());
    if (!spin([&] { return loaded; }, nullptr)) state.SkipWithError("the page did not load");
    g_signal_handler_disconnect(view, handler);

    gint64 longest = 0;
    const std::string call = "burst(" + std::to_string(kMessages) + ")";
    for (auto _ : state) {
        received = 0;
        webkit_web_view_evaluate_javascript(view, call.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        gint64 gap = 0;
        if (!spin([&] { return received >= kMessages; }, &gap)) {
            state.SkipWithError("the burst did not arrive");
            break;
        }
        longest = std::max(longest, gap);
    }
    report(state, longest);
    gtk_window_set_child(window(), nullptr);
    g_object_unref(manager);
}

struct CountingHandler : ScriptMessageHandler {
    int received = 0;
    void didReceiveScriptMessage(const ScriptMessage&) override { ++received; }
};

struct CountingNavigation : NavigationDelegate {
    int finishes = 0;
    void didFinish(WebViewPort&) override { ++finishes; }
};

void BridgeBurst(benchmark::State& state) {
    if (!site().ready) return state.SkipWithError("the fixture server did not start");
    static auto* factory = new DesktopWebViewFactory(DesktopWebViewFactory::Options{.ephemeral = true});
    WebViewConfiguration configuration;
    auto handler = std::make_shared<CountingHandler>();
    auto navigation = std::make_shared<CountingNavigation>();
    configuration.userContentController->add(handler, kHandler);
    auto view = factory->makeGtkWebView(configuration);
    view->setNavigationDelegate(navigation);
    gtk_window_set_child(window(), view->widget());
    view->load(UrlRequest{.url = site().server.url("/burst.html")});
    if (!spin([&] { return navigation->finishes > 0; }, nullptr)) state.SkipWithError("the page did not load");

    gint64 longest = 0;
    const std::string call = "burst(" + std::to_string(kMessages) + ")";
    for (auto _ : state) {
        handler->received = 0;
        view->evaluateJavaScript(call);
        gint64 gap = 0;
        if (!spin([&] { return handler->received >= kMessages; }, &gap)) {
            state.SkipWithError("the burst did not arrive");
            break;
        }
        longest = std::max(longest, gap);
    }
    report(state, longest);
    gtk_window_set_child(window(), nullptr);
}

BENCHMARK(BareEngineBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BridgeBurst)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check()) {
        fprintf(stderr, "bridge_burst_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
