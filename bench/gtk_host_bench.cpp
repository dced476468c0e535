// What the GTK host adds to a rebuild: syncing the widgets of a list screen
// after one value changed, and drawing a screen for the first time. Needs a
// display (run under xvfb-run -a). Layout and painting are GTK's and not
// counted here, except in the inbox at scale: the notification inbox over
// 10,000 stored notifications in a window (and over 50), its list republished
// and the screen rebuilt and drawn again, with the widgets made and the memory
// the screen holds.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ResidentMemory.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "app/support/AppServicesScope.h"
#include "platform/DeviceInfoPort.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "ui/Ui.h"
#include "ui/gtk/GtkHost.h"

using namespace twk;

namespace {

struct Model : ui::ObservableObject {
    ui::Published<int> tick{*this, 0};
};

struct Screen : ui::View {
    std::shared_ptr<Model> model;
    int rows = 0;
    Screen(std::shared_ptr<Model> m, int n) : model(std::move(m)), rows(n) {}
    ui::Node body(ui::Context& cx) const override {
        auto& m = cx.observe(*model);
        std::vector<int> ids(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) ids[static_cast<std::size_t>(i)] = i;
        return ui::ScrollView(ui::LazyVStack(
            {.spacing = 0},
            ui::ForEach(
                ids, [](int i) { return i; },
                [&m](int i) {
                    return ui::HStack({.spacing = 8},
                                      ui::Circle().fill(ui::colors::systemGray).frame({.width = 25, .height = 25}),
                                      ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 2},
                                                 ui::Text("Title " + std::to_string(i))
                                                     .font({.size = 17, .weight = ui::FontWeight::bold}),
                                                 ui::Text("Body text of the row")
                                                     .font({.size = 15})
                                                     .foregroundColor(ui::colors::gray)),
                                      ui::Spacer(), ui::Text(i == 0 ? std::to_string(m.tick.get()) : "-"))
                        .padding(ui::horizontalEdges, 16)
                        .padding(ui::verticalEdges, 10)
                        .background(ui::colors::white)
                        .onTap([] {});
                })));
    }
};

bool ready() {
    static const bool ok = [] {
        if (!gtk_init_check()) return false;
        platform::Services s;
        s.mainQueue = std::make_shared<platform::desktop::GLibMainQueue>();
        s.notifications = std::make_shared<platform::NotificationCenter>();
        platform::installServices(s);
        return true;
    }();
    return ok;
}

void drain() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

void BM_RebuildAndSyncWidgets(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    auto model = std::make_shared<Model>();
    platform::desktop::GtkHost host(ui::Node(Screen(model, static_cast<int>(state.range(0)))));
    drain();
    for (auto _ : state) {
        model->tick = model->tick.get() + 1;
        drain();
    }
    state.counters["widgets"] = static_cast<double>(host.counts().created);
}
BENCHMARK(BM_RebuildAndSyncWidgets)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_FirstDraw(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    auto model = std::make_shared<Model>();
    for (auto _ : state) {
        platform::desktop::GtkHost host(ui::Node(Screen(model, static_cast<int>(state.range(0)))));
        benchmark::DoNotOptimize(host.widget());
    }
    drain();
}
BENCHMARK(BM_FirstDraw)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

struct Inbox {
    // `title` is each row's title when not empty; `body` each row's body.
    explicit Inbox(int rows, const std::string& title = "",
                   const std::string& body = "A body of ordinary length that says what the notification is about.") {
        std::string pattern = (std::filesystem::temp_directory_path() / "twk-gtk-inbox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder = pattern;
        store = std::make_shared<app::CoreDataNotificationService>(
            std::make_shared<app::CoreDataManager>("Tarnwick", folder));
        for (int i = 0; i < rows; ++i)
            store->insertNotification({.id = platform::makeRandomUuid(),
                                       .title = title.empty() ? "Notification " + std::to_string(i) : title,
                                       .body = body,
                                       .isRead = i % 3 == 0,
                                       .imageUrl = "",
                                       .deepLink = "https://example.com/item/" + std::to_string(i),
                                       .date = 1.7e9 + i});
        model = app::NotificationScreenViewModel::make(store);
    }
    ~Inbox() {
        model.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::shared_ptr<app::CoreDataNotificationService> store;
    std::shared_ptr<app::NotificationScreenViewModel> model;
};

platform::Services desktopPorts() {
    platform::Services s;
    s.mainQueue = std::make_shared<platform::desktop::GLibMainQueue>();
    s.notifications = std::make_shared<platform::NotificationCenter>();
    s.console = std::make_shared<platform::desktop::StdoutConsole>();
    s.clock = std::make_shared<platform::desktop::SystemClock>();
    return s;
}

// The inbox screen over `model` on the GTK host, in a 390 x 844 window shown.
struct InboxWindow {
    explicit InboxWindow(const std::shared_ptr<app::NotificationScreenViewModel>& model)
        : window(GTK_WINDOW(gtk_window_new())) {
        gtk_window_set_default_size(window, 390, 844);
        host = std::make_unique<platform::desktop::GtkHost>(
            window, app::NotificationScreen(
                        {.config = {"#FFFFFF", "#111111", "Inbox"}, .viewModel = [model] { return model; }}));
        gtk_window_present(window);
    }
    ~InboxWindow() {
        host.reset();
        gtk_window_destroy(window);
        drain();
    }
    InboxWindow(const InboxWindow&) = delete;
    InboxWindow& operator=(const InboxWindow&) = delete;
    GtkWindow* window;
    std::unique_ptr<platform::desktop::GtkHost> host;
};

// The inbox of 10,000 side by side with one of 50 (the rows a window shows,
// and a few screens more).
void BM_InboxRebuildInAWindow(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    app::testing::AppServicesScope scope(desktopPorts());
    Inbox inbox(static_cast<int>(state.range(0)));
    drain();
    const double before = bench::residentMb();
    auto model = inbox.model;
    InboxWindow shown(model);
    const auto& host = shown.host;
    for (int i = 0; i < 20; ++i) drain();
    state.counters["screen_mb"] = bench::residentMb() - before;
    const auto createdBefore = host->counts().created;
    for (auto _ : state) {
        model->controllerDidChangeContent();
        drain();
    }
    state.counters["widgets"] = static_cast<double>(host->counts().created);
    state.counters["widgets_per_rebuild"] =
        static_cast<double>(host->counts().created - createdBefore) / static_cast<double>(state.iterations());
    if (!host->widgetById(app::notificationRowId(0))) state.SkipWithError("the first row was not drawn");
}
BENCHMARK(BM_InboxRebuildInAWindow)->Arg(50)->Arg(10000)->Unit(benchmark::kMillisecond);

// Opening an inbox of 20 rows whose titles are one word of the given length
// (a push server's or a store file's): the window drawn with every row laid out.
void BM_InboxOfLongWordsOpened(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    app::testing::AppServicesScope scope(desktopPorts());
    Inbox inbox(20, std::string(static_cast<std::size_t>(state.range(0)), 'w'));
    drain();
    auto model = inbox.model;
    for (auto _ : state) {
        InboxWindow shown(model);
        for (int i = 0; i < 20; ++i) drain();
        if (!shown.host->widgetById(app::notificationRowId(0))) state.SkipWithError("the first row was not drawn");
    }
}
BENCHMARK(BM_InboxOfLongWordsOpened)->Arg(64)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// A text of 4 KB: words and spaces (0), one word (1), or runs of 23 letters
// joined by no-break spaces, which allow no break between them (2).
std::string longText(std::int64_t kind) {
    std::string text;
    while (text.size() < 4096) {
        switch (kind) {
            case 0: text += "Order loose-leaf tea and see our opening hours. "; break;
            case 1: text += 'w'; break;
            default: text += std::string(23, 'x') + "\u00A0"; break;
        }
    }
    return text;
}

// Runs what the main loop has pending until `done` holds (at most `seconds`),
// and keeps the longest single dispatch: what the user waits through with
// the window frozen.
double longestStallUntil(const std::function<bool()>& done, double seconds) {
    double longest = 0;
    const gint64 until = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done() && g_get_monotonic_time() < until) {
        if (!g_main_context_pending(nullptr)) {
            g_usleep(1000);
            continue;
        }
        const gint64 start = g_get_monotonic_time();
        g_main_context_iteration(nullptr, FALSE);
        longest = std::max(longest, static_cast<double>(g_get_monotonic_time() - start) / 1000.0);
    }
    return longest;
}

// Opening an inbox of 50 rows whose title and body are 4 KB each (a push
// server's): the longest stall of the main loop from the screen's making to
// its rows drawn, 0.3 s after the first row is on screen, at each opening.
void BM_InboxOfLongTextsStall(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    app::testing::AppServicesScope scope(desktopPorts());
    const std::string text = longText(state.range(0));
    Inbox inbox(50, text, text);
    drain();
    auto model = inbox.model;
    double longest = 0;
    for (auto _ : state) {
        const gint64 start = g_get_monotonic_time();
        InboxWindow shown(model);
        const auto& host = shown.host;
        double stall = static_cast<double>(g_get_monotonic_time() - start) / 1000.0;
        stall = std::max(stall, longestStallUntil(
                                    [&] {
                                        GtkWidget* row = host->widgetById(app::notificationRowId(0));
                                        return row && gtk_widget_get_mapped(row) && gtk_widget_get_height(row) > 0;
                                    },
                                    60));
        if (!host->widgetById(app::notificationRowId(0))) state.SkipWithError("the first row was not drawn");
        const gint64 settled = g_get_monotonic_time() + G_USEC_PER_SEC * 3 / 10;
        stall = std::max(stall, longestStallUntil([&] { return g_get_monotonic_time() >= settled; }, 1));
        longest = std::max(longest, stall);
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_InboxOfLongTextsStall)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
