// Launch-path and reply-path costs of the core: decoding a configuration of
// realistic size, and turning a page reply into the script that delivers it.
#include <benchmark/benchmark.h>

#include <string>

#include "core/ConfigDecoder.h"
#include "core/TarnwickCore.h"

namespace {

// A configuration with 20 tab-bar variants of 5 tabs, 20 link rules and 10 menus.
std::string configText() {
    nlohmann::json config = {{"launchUrl", "https://example.com/"}, {"statusBarColor", "#112233"}};
    nlohmann::json variants = nlohmann::json::array();
    for (int v = 0; v < 20; ++v) {
        nlohmann::json tabs = nlohmann::json::array();
        for (int t = 0; t < 5; ++t) {
            tabs.push_back({{"icon", "fas fa-home"},
                            {"link", "https://example.com/" + std::to_string(t)},
                            {"label", "Tab " + std::to_string(t)}});
        }
        // In memory the pattern holds a single backslash before the dot; dump doubles it, so
        // parsing this text includes undoing escapes. The number keeps the 20 patterns distinct,
        // section0 to section19.
        variants.push_back({{"regEx", "^https://example\\.com/section" + std::to_string(v)},
                            {"tabs", tabs},
                            {"bgColor", "#FFFFFF"},
                            {"iconFontSize", 25}});
    }
    config["stickyFooter"] = {{"enable", true}, {"data", variants}};
    nlohmann::json rules = nlohmann::json::array();
    for (int r = 0; r < 20; ++r)
        rules.push_back({{"regex", "host" + std::to_string(r) + "\\."}, {"type", "twkExternal"}});
    config["regexInternalExternal"] = {{"rules", rules}};
    nlohmann::json menus = nlohmann::json::array();
    for (int m = 0; m < 10; ++m) {
        menus.push_back(
            {{"regex", "menu" + std::to_string(m)}, {"items", {{{"label", "One"}, {"url", "https://example.com/1"}}}}});
    }
    config["secondaryFooter"] = {{"menus", menus}};
    // An indent of 2 spreads the text over many lines, so the parser also reads whitespace, and
    // those bytes count in the reported throughput.
    return config.dump(2);
}

// The text is built once, before the timed loop, so only parseConfig and the destruction of its
// result are measured.
void BM_ParseConfig(benchmark::State& state) {
    const std::string text = configText();
    for (auto _ : state) {
        auto result = twk::core::parseConfig(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConfig);

void BM_ReplyScript(benchmark::State& state) {
    // The value is range(0) letters plus the 9 characters of a closing script tag, so an argument
    // of 64 gives 73.
    const nlohmann::json reply = {{"type", "CLIPBOARD_CONTENT"},
                                  {"value", std::string(static_cast<std::size_t>(state.range(0)), 'a') + "</script>"}};
    for (auto _ : state) {
        auto script = twk::core::TarnwickCore::replyScript(reply);
        benchmark::DoNotOptimize(script);
    }
}
BENCHMARK(BM_ReplyScript)->Arg(64)->Arg(64 * 1024);

void BM_Escaped(benchmark::State& state) {
    // The repeated piece is 28 bytes and mixes quotes, a newline, a closing tag and a two-byte
    // UTF-8 letter. Whole pieces are added until the size is reached, so 1024 becomes 37 pieces,
    // 1036 bytes; the throughput below therefore uses text.size(), not the argument.
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += "line 'one'\n\"two\" </b> caf\xC3\xA9 ";
    for (auto _ : state) {
        auto out = twk::core::escaped(text);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Escaped)->Arg(1024)->Arg(1024 * 1024);

}  // namespace

BENCHMARK_MAIN();
