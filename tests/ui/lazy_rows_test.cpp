// Long lists in a scrolling lazy stack (LazyForEach): only a window of rows
// is built, the window follows what the host shows, and everywhere else the
// rows are built whole with the identities ForEach gives them.
#include <gtest/gtest.h>

#include <numeric>

#include "TestViews.h"

using namespace twk::ui;
using namespace twk::ui::testing;
using twk::platform::headless::HeadlessPlatform;

namespace {

std::vector<int> upTo(int n) {
    std::vector<int> items(static_cast<std::size_t>(n));
    std::iota(items.begin(), items.end(), 0);
    return items;
}

// A row that counts its bodies and logs when it leaves.
struct Row : View {
    int index = 0;
    int* bodies = nullptr;
    Log* log = nullptr;
    Row(int i, int* b, Log* l) : index(i), bodies(b), log(l) {}
    Node body(Context&) const override {
        ++*bodies;
        return Text(std::to_string(index)).onDisappear([l = log, i = index] { (*l)("-" + std::to_string(i)); });
    }
};

// The texts of the rows in the tree, in order.
std::vector<int> shownRows(const HeadlessHost& host) {
    std::vector<int> out;
    for (const Node* n : host.findAll(byView<Row>())) out.push_back(std::stoi(n->children()[0].text()));
    return out;
}

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i < last; ++i) out.push_back(i);
    return out;
}

TEST(LazyRows, ALongListInAScrollingLazyStackBuildsTheWindowTheHostShows) {
    HeadlessPlatform p;
    int bodies = 0;
    Log log;
    State<std::vector<int>> items;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          items = cx.state("items", upTo(10000));
                          return ScrollView(LazyVStack(LazyForEach(
                              *items, [](int i) { return i; }, [&](int i) { return Row(i, &bodies, &log); })));
                      }));
    EXPECT_EQ(shownRows(host), range(0, 48));
    EXPECT_EQ(bodies, 48) << "rows past the first window are never made";
    const std::string list = host.find(byKind(NodeKind::group)).identity();

    // The host shows rows the runtime has built: nothing to do.
    host.runtime().showRows(list, 10, 30);
    EXPECT_FALSE(host.runtime().rebuildPending());

    // Scrolled far down: the window moves there, with a margin each side, and
    // the rows that left disappear.
    bodies = 0;
    host.runtime().showRows(list, 5000, 5015);
    p.runUntilIdle();
    EXPECT_EQ(shownRows(host), range(4976, 5039));
    EXPECT_EQ(bodies, 5039 - 4976);
    EXPECT_EQ(log.take().size(), 48u);
    EXPECT_EQ(host.find(byText("5000")).identity(), list + "/#5000.Row/Text");

    // Shortened below its window: the list's end is built.
    items.set(upTo(1000));
    p.runUntilIdle();
    EXPECT_EQ(shownRows(host), range(1000 - 63, 1000));

    // Short enough: every row, as ForEach builds them.
    items.set(upTo(static_cast<int>(kEagerRowLimit)));
    p.runUntilIdle();
    EXPECT_EQ(shownRows(host), range(0, static_cast<int>(kEagerRowLimit)));
}

// Where a host draws every row, every row is built, and the identities are
// those of ForEach.
TEST(LazyRows, ElsewhereEveryRowIsBuiltAsForEachBuildsIt) {
    struct Case {
        const char* where;
        std::function<Node(Node)> around;
    };
    const std::vector<Case> cases = {
        {"lazy stack outside a scroll view", [](Node rows) { return LazyVStack(std::move(rows)); }},
        {"plain stack in a scroll view", [](Node rows) { return ScrollView(VStack(std::move(rows))); }},
        {"horizontal scroll view",
         [](Node rows) { return ScrollView({.axis = Axis::horizontal}, LazyVStack(std::move(rows))); }},
        {"rows group with a modifier", [](Node rows) { return ScrollView(LazyVStack(std::move(rows).padding())); }},
        {"lazy stack in a layer in a scroll view",
         [](Node rows) { return ScrollView(ZStack(LazyVStack(std::move(rows)))); }},
    };
    const auto items = upTo(1000);
    auto identities = [](const HeadlessHost& host) {
        std::vector<std::string> out;
        for (const Node* n : host.findAll(byKind(NodeKind::text))) out.push_back(n->identity());
        return out;
    };
    for (const auto& c : cases) {
        HeadlessPlatform p;
        HeadlessHost lazy(p, Fn<>([&](Context&) {
                              return c.around(LazyForEach(
                                  items, [](int i) { return i % 7; }, [](int i) { return Text(std::to_string(i)); }));
                          }));
        HeadlessHost eager(p, Fn<>([&](Context&) {
                               return c.around(ForEach(
                                   items, [](int i) { return i % 7; }, [](int i) { return Text(std::to_string(i)); }));
                           }));
        EXPECT_EQ(lazy.count(byKind(NodeKind::text)), items.size()) << c.where;
        EXPECT_EQ(identities(lazy), identities(eager)) << c.where;
    }
}

// A repeated id keeps the occurrence number it has with every row built,
// wherever the window starts.
TEST(LazyRows, RepeatedIdsInAWindowAreNumberedAsInTheWholeList) {
    HeadlessPlatform p;
    const auto items = upTo(1000);
    auto rows = [&](auto each) {
        return Fn<>([&, each](Context&) {
            return ScrollView(LazyVStack(each(
                items, [](int i) { return "k" + std::to_string(i % 100); },
                [](int i) { return Text(std::to_string(i)); })));
        });
    };
    HeadlessHost lazy(p, rows([](auto&&... a) { return LazyForEach(a...); }));
    HeadlessHost eager(p, rows([](auto&&... a) { return ForEach(a...); }));
    lazy.runtime().showRows(lazy.find(byKind(NodeKind::group)).identity(), 600, 610);
    p.runUntilIdle();
    for (const int i : {576, 600, 633}) {
        const std::string text = std::to_string(i);
        EXPECT_EQ(lazy.find(byText(text)).identity(), eager.find(byText(text)).identity()) << i;
    }
    EXPECT_FALSE(lazy.exists(byText("575")));
    EXPECT_EQ(lazy.find(byText("600")).identity(), "/Fn<0>/ScrollView/0.LazyVStack/0.Group/#k0~7.Text");
}

}  // namespace
