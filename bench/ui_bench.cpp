// Rebuild and reaction dispatch of a screen-like tree: a list of rows, each a
// view with its own state, images, texts, modifiers, a tap handler and a change
// reaction on the value that every rebuild changes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "ui/Ui.h"

using namespace twk::ui;
using twk::platform::headless::HeadlessPlatform;

namespace {

// Apart from `pressed`, everything a row shows comes from its Args, so a new `tick` from the
// screen is what changes it between rebuilds.
struct Row : View {
    struct Args {
        int index = 0;
        int tick = 0;
        // Not owned: the counter belongs to the benchmark function and must outlive the runtime
        // that holds the closures.
        int* reactions = nullptr;
    };
    explicit Row(Args args) : args(args) {}
    Node body(Context& cx) const override {
        auto pressed = cx.state("pressed", false);
        // A local copy lets the change reaction capture the pointer by value. Using
        // `args.reactions` in the lambda would capture `this`, tying the closure to the lifetime
        // of this Row object.
        int* reactions = args.reactions;
        return HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                      NamedImage("icon").resizable().frame({.width = 25, .height = 25}).foregroundColor(colors::black),
                      VStack({.alignment = HorizontalAlignment::leading, .spacing = 2},
                             Text("Title " + std::to_string(args.index)).font({.size = 17, .weight = FontWeight::bold}),
                             Text("Body text of the row").font({.size = 15}).foregroundColor(colors::gray)),
                      Spacer(), Text(std::to_string(args.tick)).onChange(args.tick, [reactions](int) { ++*reactions; }),
                      RoundedRectangle(4, CornerStyle::continuous)
                          .fill(colors::systemGray)
                          .frame({.width = 8, .height = 8}))
            .padding(horizontalEdges, 16)
            .padding(verticalEdges, 10)
            .background(*pressed ? colors::gray : colors::white)
            .onTap([pressed] { pressed.set(!pressed.get()); })
            .accessibilityId("row" + std::to_string(args.index));
    }
    Args args;
};

// Owns the `tick` state that drives each rebuild and hands its handle out through `tickOut`, which
// is written on every build and must therefore not be null.
struct Screen : View {
    struct Args {
        int rows = 100;
        State<int>* tickOut = nullptr;
        int* reactions = nullptr;
    };
    explicit Screen(Args args) : args(args) {}
    Node body(Context& cx) const override {
        auto tick = cx.state("tick", 0);
        *args.tickOut = tick;
        // Holds 0 to rows - 1. Each number also serves as its row's id in ForEach, so a row keeps
        // the same identity from one rebuild to the next, and its change reaction can compare the
        // new tick with the old one.
        std::vector<int> rows(static_cast<std::size_t>(args.rows));
        for (int i = 0; i < args.rows; ++i) rows[static_cast<std::size_t>(i)] = i;
        const int t = *tick;
        int* reactions = args.reactions;
        return ZStack(ColorView(colors::white).ignoresSafeArea(),
                      VStack({.spacing = 0}, Text("Inbox").font({.size = 20, .weight = FontWeight::semibold}).padding(),
                             ScrollView(LazyVStack(
                                 {.alignment = HorizontalAlignment::leading, .spacing = 0},
                                 ForEach(
                                     rows, [](int i) { return i; },
                                     [&](int i) { return Row({.index = i, .tick = t, .reactions = reactions}); })))));
    }
    Args args;
};

void BM_RebuildAndReactions(benchmark::State& state) {
    HeadlessPlatform platform;
    State<int> tick;
    int reactions = 0;
    const int rows = static_cast<int>(state.range(0));
    // Building the runtime runs Screen's body, which fills `tick`; before that the handle is not
    // connected to any state. Declared after `platform`, `tick` and `reactions`, the runtime is
    // destroyed before them, so its pointers stay valid throughout.
    Runtime runtime(Screen({.rows = rows, .tickOut = &tick, .reactions = &reactions}), Window{});
    // Counted once, outside the timing. The tree's shape does not depend on the tick, so the count
    // holds for later rebuilds as well.
    std::size_t nodes = 0;
    forEachNode(runtime.tree(), [&](const Node&, const std::vector<const Node*>&) {
        ++nodes;
        return true;
    });
    for (auto _ : state) {
        // Adding one makes the value differ every time, which is what triggers the reactions.
        // Running until idle inside the loop puts the rebuild and its reactions into the measured
        // time.
        tick.set(tick.get() + 1);
        platform.runUntilIdle();
    }
    // Each row must react exactly once per iteration: 30 rows over 1000 iterations give 30000. The
    // equality also requires that the first build counts nothing, and it catches a run that looks
    // fast because rebuilds were merged or skipped.
    if (reactions != rows * static_cast<int>(state.iterations())) state.SkipWithError("reactions missing");
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_RebuildAndReactions)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
