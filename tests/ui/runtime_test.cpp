/*
 * Pins down how the runtime turns state changes into rebuilt trees and reactions, covering
 * coalescing, identity, environment, observation, presentations, geometry and failure. Bodies that
 * keep state copy the handles into locals of the test, so the test can write state from outside
 * the view. A write only schedules a rebuild on the headless platform's queue; running the queue
 * builds the new tree, compares it with the previous one and fires the change, appear and
 * disappear reactions, which the tests read from a Log. Assertions placed before the queue runs
 * check that nothing happened early.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestViews.h"

using namespace twk::ui;
using namespace twk::ui::testing;
using twk::platform::Notification;
using twk::platform::headless::HeadlessPlatform;

namespace {

struct Model : ObservableObject {
    Published<int> value{*this, 0};
};

TEST(Runtime, ChangesOfOneTurnCoalesceIntoOneRebuildOnTheMainQueue) {
    HeadlessPlatform p;
    auto model = std::make_shared<Model>();
    int bodies = 0;
    State<int> a, b;
    HeadlessHost host(
        p, Fn<>([&](Context& cx) {
            ++bodies;
            a = cx.state("a", 0);
            b = cx.state("b", 0);
            cx.observe(model);
            return Text(std::to_string(*a) + "," + std::to_string(*b) + "," + std::to_string(model->value.get()))
                .accessibilityId("label");
        }));
    ASSERT_EQ(bodies, 1);

    // Four writes to three sources, with a written twice. The single rebuild reads the latest
    // values, giving "4,2,3".
    a.set(1);
    b.set(2);
    model->value.set(3);
    a.set(4);
    EXPECT_EQ(bodies, 1) << "nothing rebuilds inside the writes";
    EXPECT_TRUE(host.runtime().rebuildPending());
    EXPECT_EQ(p.queue->pendingCount(), 1u) << "one rebuild scheduled for four changes";
    p.runUntilIdle();
    EXPECT_EQ(bodies, 2);
    // The count includes the first build, hence 2 after one rebuild.
    EXPECT_EQ(host.runtime().rebuildCount(), 2u);
    EXPECT_EQ(host.find(byId("label")).text(), "4,2,3");

    a.set(4);  // equal value: not a change
    EXPECT_FALSE(host.runtime().rebuildPending());
    model->value.set(3);  // a published assignment always notifies
    EXPECT_TRUE(host.runtime().rebuildPending());
    p.runUntilIdle();
    EXPECT_EQ(bodies, 3);
}

// A reaction compares the value passed in this rebuild with the one passed at the same identity in
// the previous rebuild. The handler may take both values or only the new one.
TEST(Runtime, ChangeReactionComparesWithThePreviousRebuildAndSkipsFirstValues) {
    HeadlessPlatform p;
    Log log;
    State<int> v, other;
    State<bool> showLate;
    HeadlessHost host(
        p, Fn<>([&](Context& cx) {
            v = cx.state("v", 0);
            other = cx.state("other", 0);
            showLate = cx.state("late", false);
            return VStack(
                Text("watcher").onChange(*v,
                                         [&](const int& before, const int& now) {
                                             log("v " + std::to_string(before) + "->" + std::to_string(now));
                                         }),
                *showLate ? Text("late").onChange(*v, [&](int now) { log("late " + std::to_string(now)); }) : Empty());
        }));
    EXPECT_EQ(log.take(), Lines{}) << "no reaction for the first value";

    v.set(1);
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{"v 0->1"});

    other.set(1);  // rebuild with v unchanged
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{});

    v.set(2);
    v.set(1);  // back to the value of the previous rebuild within the turn
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{}) << "compared with the previous rebuild, not with each write";

    showLate.set(true);  // a watcher entering the tree: its first value is skipped
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{});
    v.set(5);
    p.runUntilIdle();
    EXPECT_EQ(log.take(), (Lines{"v 1->5", "late 5"}));

    // The late watcher leaves the tree after seeing 5, and its remembered value goes with it. On
    // return it takes 6 as a first value and stays silent, while the watcher that stayed reports
    // 5->6.
    showLate.set(false);
    p.runUntilIdle();
    v.set(6);
    showLate.set(true);  // returns with a value it never saw: still a first value
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{"v 5->6"});
}

// Reactions run after the whole tree is built, parent before children. A write made by one of them
// goes to a later rebuild instead of changing what the others are told.
TEST(Runtime, AllReactionsOfOneRebuildSeeTheSameValuesInTreeOrder) {
    HeadlessPlatform p;
    Log log;
    State<int> event;
    auto child = [&](Context&) {
        return Text("child").onChange(*event, [&](int now) { log("child sees " + std::to_string(now)); });
    };
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          event = cx.state("event", 0);
                          return VStack(Text("first").onChange(*event,
                                                               [&](int now) {
                                                                   log("first sees " + std::to_string(now));
                                                                   // Runs in both rounds. In the second the state is
                                                                   // already 0, so the write is no change and no third
                                                                   // rebuild follows.
                                                                   event.set(0);  // handled: reset
                                                               }),
                                        Fn<1>(child))
                              .onChange(*event, [&](int now) { log("stack sees " + std::to_string(now)); });
                      }));
    event.set(7);
    p.queue->runUntilIdle();
    // The reset by the first reaction hides the 7 from none of the others; it
    // is itself a change that the next rebuild reports.
    EXPECT_EQ(log.take(),
              (Lines{"stack sees 7", "first sees 7", "child sees 7", "stack sees 0", "first sees 0", "child sees 0"}));
}

// Appear runs for an identity that the previous tree lacked, and disappear for one that the new
// tree lacks. Moving a row from third place to first, as happens to c, is neither.
TEST(Runtime, AppearAndDisappearFollowNodeIdentity) {
    HeadlessPlatform p;
    Log log;
    State<std::vector<std::string>> items;
    State<bool> asImage, withHeader;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          items = cx.state("items", std::vector<std::string>{"a", "b", "c"});
                          asImage = cx.state("asImage", false);
                          withHeader = cx.state("header", false);
                          auto tracked = [&](Node n, std::string name) {
                              return std::move(n).onAppear([&, name] { log("+" + name); }).onDisappear([&, name] {
                                  log("-" + name);
                              });
                          };
                          return VStack(*withHeader ? Text("header") : Empty(),
                                        ForEach(
                                            *items, [](const std::string& s) { return s; },
                                            [&](const std::string& s) { return tracked(Text(s), s); }),
                                        tracked(*asImage ? NamedImage("x") : Text("x"), "x"));
                      }));
    EXPECT_EQ(log.take(), (Lines{"+a", "+b", "+c", "+x"}));

    items.set({"c", "a"});  // reordered and shortened: identities by id
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{"-b"});

    items.set({"c", "a", "d", "b"});
    p.runUntilIdle();
    EXPECT_EQ(log.take(), (Lines{"+d", "+b"})) << "a returning identity appears again";

    withHeader.set(true);  // an Empty slot keeps the positions of later siblings
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{});

    asImage.set(true);  // another kind at the same position is another identity
    p.runUntilIdle();
    EXPECT_EQ(log.take(), (Lines{"-x", "+x"})) << "disappear runs before appear";
}

// The Runtime is built directly here to pass holdFirstAppearance. While it holds, the reactions of
// the first tree wait and so does the rebuild, so they cannot run after a newer tree has taken
// over.
TEST(Runtime, AHeldFirstAppearanceRunsOnReleaseAndRebuildsWaitForIt) {
    HeadlessPlatform p;
    Log log;
    State<int> value;
    int bodies = 0;
    Runtime runtime(Node(Fn<>([&](Context& cx) {
                        ++bodies;
                        value = cx.state("value", 0);
                        // Copied in the body, so the handler reports the value its own tree was
                        // built with. The state is already 1 at the release, yet the log says 0.
                        const int now = *value;
                        return VStack(
                            Text("a").onAppear([&, now] { log("+a at " + std::to_string(now)); }),
                            Text("b").onChange(*value, [&](int, int v) { log("b sees " + std::to_string(v)); }));
                    })),
                    Window{}, {.holdFirstAppearance = true});
    EXPECT_TRUE(runtime.holdingFirstAppearance());
    value.set(1);  // a write before the first reactions: its rebuild waits
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{}) << "nothing runs before the release";
    EXPECT_EQ(bodies, 1);

    runtime.releaseFirstAppearance();
    EXPECT_FALSE(runtime.holdingFirstAppearance());
    EXPECT_EQ(log.take(), Lines{"+a at 0"}) << "the first tree's reactions";
    p.runUntilIdle();
    EXPECT_EQ(bodies, 2) << "the write made meanwhile rebuilds after the release";
    EXPECT_EQ(log.take(), Lines{"b sees 1"});

    runtime.releaseFirstAppearance();  // a second release runs nothing again
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{});
}

// State and state objects belong to the node's identity. The seed changes between steps, so the
// label shows whether state was kept or made anew, and made counts the runs of the model factory.
TEST(Runtime, StateLivesWhileTheIdentityStaysAndStartsFreshWhenItReturns) {
    HeadlessPlatform p;
    State<int> parentTick, rowKey;
    State<bool> shown;
    State<int> count;
    int seed = 10;
    int made = 0;
    auto counter = [&](Context& cx) {
        count = cx.state("count", seed);  // the initial value is read only on entry
        cx.stateObject<Model>("model", [&] {
            ++made;
            return std::make_shared<Model>();
        });
        return Text(std::to_string(*count)).accessibilityId("count");
    };
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          parentTick = cx.state("tick", 0);
                          rowKey = cx.state("key", 1);
                          shown = cx.state("shown", true);
                          return VStack(Text(std::to_string(*parentTick)),
                                        *shown ? Node(Fn<1>(counter)).id(*rowKey) : Empty());
                      }));
    auto shownCount = [&] { return host.find(byId("count")).text(); };
    count.set(3);
    seed = 20;
    parentTick.set(1);  // the parent rebuilds and builds a new child value
    p.runUntilIdle();
    EXPECT_EQ(shownCount(), "3") << "state kept while the identity stays";
    EXPECT_EQ(made, 1);

    rowKey.set(2);  // new explicit id: a new identity
    p.runUntilIdle();
    EXPECT_EQ(shownCount(), "20");
    EXPECT_EQ(made, 2);

    // The 4 is lost with the identity: once the view has left and returned, the label shows the
    // seed 30.
    count.set(4);
    p.runUntilIdle();
    shown.set(false);
    p.runUntilIdle();
    EXPECT_FALSE(host.exists(byId("count")));
    seed = 30;
    shown.set(true);  // back at the same place: fresh state
    p.runUntilIdle();
    EXPECT_EQ(shownCount(), "30");
    EXPECT_EQ(made, 3);
}

// The second argument is what readers get when no ancestor sets the key.
const EnvironmentKey<std::string> themeKey{"theme", "default"};

TEST(Runtime, EnvironmentComesFromTheNearestAncestor) {
    HeadlessPlatform p;
    auto model = std::make_shared<Model>();
    auto reader = [](Context& cx) {
        std::string text = cx.environment(themeKey);
        // Null when no ancestor provides a Model, which leaves the text without a colon, as
        // "outside" expects.
        if (auto m = cx.environmentObject<Model>()) text += ":" + std::to_string(m->value.get());
        return Text(text);
    };
    HeadlessHost host(
        p, Fn<>([&](Context&) {
            return VStack(
                Node(Fn<1>(reader)).accessibilityId("outside"),
                VStack(Node(Fn<1>(reader)).accessibilityId("outer"),
                       VStack(Node(Fn<1>(reader)).accessibilityId("inner")).environment(themeKey, std::string("inner")))
                    .environment(themeKey, std::string("outer"))
                    .environmentObject(model));
        }));
    // The id sits on the view's node, and the text is one level down in its body.
    auto textOf = [&](const char* id) { return host.find(byId(id)).children().at(0).text(); };
    EXPECT_EQ(textOf("outside"), "default");
    EXPECT_EQ(textOf("outer"), "outer:0");
    // The nearer theme wins, while the model set one level further out still reaches this reader.
    EXPECT_EQ(textOf("inner"), "inner:0");

    model->value.set(5);  // an environment object is observed by its readers
    EXPECT_TRUE(host.runtime().rebuildPending());
    p.runUntilIdle();
    EXPECT_EQ(textOf("inner"), "inner:5");
}

TEST(Runtime, PublishedChangesRebuildOnlyWhileAViewObserves) {
    HeadlessPlatform p;
    auto watched = std::make_shared<Model>();
    auto unrelated = std::make_shared<Model>();
    State<bool> observing;
    {
        HeadlessHost host(p, Fn<>([&](Context& cx) {
                              observing = cx.state("observing", true);
                              // Observation lasts only as long as bodies ask for it: a rebuild
                              // that skips this call drops the subscription, and later writes to
                              // watched schedule nothing.
                              if (*observing) cx.observe(watched);
                              return Text("x");
                          }));
        unrelated->value.set(1);
        EXPECT_FALSE(host.runtime().rebuildPending());
        watched->value.set(1);
        EXPECT_TRUE(host.runtime().rebuildPending());
        p.runUntilIdle();
        EXPECT_EQ(watched->subscriberCount(), 1u) << "one subscription however often observed";

        observing.set(false);
        p.runUntilIdle();
        EXPECT_EQ(watched->subscriberCount(), 0u);
        watched->value.set(2);
        EXPECT_FALSE(host.runtime().rebuildPending());
        // Subscribes again, so that the count of 0 after the scope comes from the host going away
        // and not from the earlier unsubscribe.
        observing.set(true);
        p.runUntilIdle();
    }
    EXPECT_EQ(watched->subscriberCount(), 0u) << "the runtime unsubscribes when it goes";
    watched->value.set(3);  // nothing left to call
}

TEST(Runtime, BindingWritesTheOwnersState) {
    HeadlessPlatform p;
    // Has no state of its own. It reads and flips the flag through the binding, so after the tap
    // the owner's text and this one show the same value.
    struct Toggle : View {
        explicit Toggle(Binding<bool> on) : on(std::move(on)) {}
        Node body(Context&) const override {
            return Button([on = on] { on.set(!on.get()); }, Text(on.get() ? "on" : "off")).accessibilityId("toggle");
        }
        Binding<bool> on;
    };
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          auto on = cx.state("on", false);
                          return VStack(Toggle(on.binding()), Text(*on ? "owner on" : "owner off"));
                      }));
    host.tap(byText("off"));
    EXPECT_TRUE(host.exists(byText("owner on")));
    EXPECT_TRUE(host.exists(byText("on")));
}

TEST(Runtime, NotificationObserverIsAddedOnAppearAndRemovedOnDisappear) {
    HeadlessPlatform p;
    Log log;
    State<bool> shown;
    State<std::string> prefix;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          shown = cx.state("shown", false);
                          prefix = cx.state("prefix", "a");
                          // Copied so that a handler is tied to the rebuild that made it. The
                          // expected "a:x" and "b:z" then tell which rebuild's handler received
                          // the post.
                          std::string current = *prefix;
                          return VStack(*shown
                                            ? Text("observer")
                                                  .onReceive("openUrl",
                                                             [&, current](const Notification& n) {
                                                                 log(current + ":" + n.userInfo.value("openUrl", ""));
                                                             })
                                            : Empty());
                      }));
    auto& center = *p.notifications;
    // Nothing observes yet, and the post is not kept for later observers, so "early" never shows
    // up in the log.
    center.post("openUrl", {{"openUrl", "early"}});
    EXPECT_EQ(center.observerCount("openUrl"), 0u);

    for (int i = 0; i < 10; ++i) {
        shown.set(true);
        // The queue has to run after each write. Setting true and then false in one turn would end
        // in a rebuild with nothing new, and the observer would be neither added nor removed.
        p.runUntilIdle();
        shown.set(false);
        p.runUntilIdle();
    }
    EXPECT_EQ(center.observerCount("openUrl"), 0u);
    shown.set(true);
    p.runUntilIdle();
    EXPECT_EQ(center.observerCount("openUrl"), 1u);

    std::thread worker([&] { center.post("openUrl", {{"openUrl", "x"}}); });
    // Joined before the log is checked, so an empty log means the delivery is waiting in the queue
    // and not that the thread has yet to post.
    worker.join();
    center.post("other", {{"openUrl", "y"}});
    EXPECT_EQ(log.take(), Lines{}) << "delivered on the main queue, not on the posting thread";
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{"a:x"});

    prefix.set("b");  // the handler of the latest rebuild receives
    p.runUntilIdle();
    center.post("openUrl", {{"openUrl", "z"}});
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{"b:z"});

    shown.set(false);  // the rebuild that removes the observer runs first
    // Posted while the observer is still registered, but its delivery comes behind the rebuild
    // already scheduled, and by then the handler is gone.
    center.post("openUrl", {{"openUrl", "late"}});
    p.runUntilIdle();
    EXPECT_EQ(center.observerCount("openUrl"), 0u);
    EXPECT_EQ(log.take(), Lines{});
}

// A presentation's content is in the tree only while its flag is true. The host dismisses by
// clearing the flag of the one presented last, and the sheet's content disappears before onDismiss
// is called.
TEST(Runtime, PresentationsFollowTheirFlags) {
    HeadlessPlatform p;
    Log log;
    State<bool> sheet, cover;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          sheet = cx.state("sheet", false);
                          cover = cx.state("cover", false);
                          return Text("screen")
                              .sheet(sheet.binding(),
                                     [&] {
                                         return Text("in sheet").accessibilityId("sheetText").onDisappear([&] {
                                             log("sheet content gone");
                                         });
                                     },
                                     {.onDismiss = [&] { log("onDismiss"); }})
                              .fullScreenCover(cover.binding(),
                                               [&] { return Text("cover").onAppear([&] { log("cover"); }); });
                      }));
    EXPECT_FALSE(host.exists(byId("sheetText")));
    sheet.set(true);
    p.runUntilIdle();
    EXPECT_TRUE(host.exists(byId("sheetText")));
    cover.set(true);
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{"cover"});

    host.dismissPresentation();  // the last presented: the cover
    EXPECT_FALSE(cover.get());
    EXPECT_TRUE(sheet.get());
    host.dismissPresentation();
    EXPECT_FALSE(host.exists(byId("sheetText")));
    EXPECT_EQ(log.take(), (Lines{"sheet content gone", "onDismiss"}));
}

TEST(Runtime, GeometryIsTheOfferedAreaOfTheWindow) {
    HeadlessPlatform p;
    std::vector<Geometry> seen;
    // Called after the root body and in tree order, which is why seen[0] comes from the root and
    // the two readers follow.
    auto reader = [&](const Geometry& g) {
        seen.push_back(g);
        return Empty();
    };
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          seen.push_back(cx.geometry());
                          return ZStack(GeometryReader(reader).ignoresSafeArea(),
                                        GeometryReader(reader).padding(10).frame({.width = 200}));
                      }),
                      Window{{390, 844}, {47, 0, 34, 0}});
    ASSERT_EQ(seen.size(), 3u);
    // Inside the insets the height is 844 - 47 - 34 = 763; the insets are still reported beside
    // the size.
    EXPECT_EQ(seen[0], (Geometry{{390, 763}, {47, 0, 34, 0}}));
    // Ignoring the safe area gives back the full 844 and leaves no insets to report.
    EXPECT_EQ(seen[1], (Geometry{{390, 844}, {0, 0, 0, 0}}));
    // The outer frame applies first: width 200, less 10 of padding on each side, is 180, and the
    // height is 763 - 20 = 743. Padding also uses up the insets: 47 - 10 = 37 and 34 - 10 = 24,
    // while the sides stay at 0 and do not go negative.
    EXPECT_EQ(seen[2], (Geometry{{180, 743}, {37, 0, 24, 0}}));
}

TEST(Runtime, TransactionAnimationIsRecordedForItsRebuild) {
    HeadlessPlatform p;
    State<bool> show;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          show = cx.state("show", false);
                          return Text("x").opacity(*show ? 1 : 0);
                      }));
    const auto spring = Animation::spring(0.35, 0.78, 0);
    // The animation belongs to the rebuild caused by writes inside the closure. The next write is
    // made outside one, and its rebuild resets lastAnimation to nullopt.
    withAnimation(spring, [&] { show.set(true); });
    p.runUntilIdle();
    EXPECT_EQ(host.runtime().lastAnimation(), spring);
    show.set(false);
    p.runUntilIdle();
    EXPECT_EQ(host.runtime().lastAnimation(), std::nullopt);
}

// A path joins slots and kinds from the root. A child of the stack is named by position and a
// ForEach row by #id; the second 7 becomes #7~2 so that the two rows stay distinct. A background
// has a slot of its own, bg0, and does not shift the children's numbers.
TEST(Runtime, IdentityPathsAreStructuralAndKeepRepeatedIdsApart) {
    HeadlessPlatform p;
    HeadlessHost host(p, Fn<>([&](Context&) {
                          return VStack(Text("a"), ForEach(
                                                       std::vector<int>{7, 7}, [](int i) { return i; },
                                                       [](int) { return Text("row"); }))
                              .background(colors::white);
                      }));
    std::vector<std::string> ids;
    forEachNode(host.root(), [&](const Node& n, const std::vector<const Node*>&) {
        ids.push_back(n.identity());
        return true;
    });
    EXPECT_EQ(ids,
              (Lines{"/Fn<0>", "/Fn<0>/VStack", "/Fn<0>/VStack/0.Text", "/Fn<0>/VStack/1.Group",
                     "/Fn<0>/VStack/1.Group/#7.Text", "/Fn<0>/VStack/1.Group/#7~2.Text", "/Fn<0>/VStack/bg0.Color"}));
}

}  // namespace

namespace {

// A failed rebuild must not commit anything: the old tree, its handlers and the values that
// onChange compares with stay as they were.
TEST(Runtime, ABodyThatThrowsLeavesThePreviousTreeInPlace) {
    HeadlessPlatform p;
    Log log;
    State<int> mode;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          mode = cx.state("mode", 0);
                          // The exception passes through the queue to the caller of runUntilIdle,
                          // which is where the test expects it.
                          if (*mode == 1) throw std::runtime_error("bad body");
                          // Empty holds slot 0 in mode 2, so "b" keeps its identity and its
                          // reaction still has 0 to compare with.
                          return VStack(*mode == 0 ? Text("a").onDisappear([&] { log("-a"); }) : Empty(),
                                        Text("b").onChange(*mode, [&](int m) { log("b " + std::to_string(m)); }));
                      }));
    mode.set(1);
    EXPECT_THROW(p.runUntilIdle(), std::runtime_error);
    EXPECT_TRUE(host.exists(byText("a"))) << host.dump();
    mode.set(2);  // departs "a" from the tree that was kept; compares with 0
    p.runUntilIdle();
    EXPECT_FALSE(host.exists(byText("a")));
    EXPECT_EQ(log.take(), (Lines{"-a", "b 2"}));
    // The mode goes 2, 1, 2. The rebuild for 1 throws and records nothing, so the last one
    // compares 2 with 2 and is silent.
    mode.set(1);
    EXPECT_THROW(p.runUntilIdle(), std::runtime_error);
    mode.set(2);  // back to the value of the last good rebuild: no change
    p.runUntilIdle();
    EXPECT_EQ(log.take(), Lines{});
}

}  // namespace
