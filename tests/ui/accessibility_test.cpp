// Which screen the exit command ends, and what a screen reader calls a control.
#include <gtest/gtest.h>

#include "TestViews.h"

namespace twk::ui::testing {
namespace {

using twk::platform::headless::HeadlessPlatform;

// One flag for each screen the test can show. Each Published is given *this as its owner, so
// assigning it notifies whoever observes the object.
struct Shown : ObservableObject {
    Published<bool> layer{*this, false};
    Published<bool> sheet{*this, false};
    Published<bool> cover{*this, false};
    Published<bool> inner{*this, false};
};

// From back to front the order is layer, sheet, cover, inner sheet, and one command ends only the
// frontmost. A screen with an onExitCommand action decides for itself; a presentation without one
// has its bound flag cleared.
TEST(ExitCommand, TheScreenInFrontEndsByItsOwnWayElseByItsPresentationFlag) {
    HeadlessPlatform p;
    Log log;
    auto shown = std::make_shared<Shown>();
    HeadlessHost host(p, Fn<>([&log, shown](Context& cx) {
                          // Without this the assignments in the case loop would not rebuild the
                          // tree, and the command would act on stale screens.
                          cx.observe(*shown);
                          return ZStack(Text("Main").onExitCommand({}),  // no action: not a screen
                                        shown->layer.get() ? Node(Text("Layer").onExitCommand([&log, shown] {
                                            log("layer");
                                            shown->layer = false;
                                        }))
                                                           : Empty())
                              .overlay(Text("Badge"))
                              .sheet(bind(shown, &Shown::sheet), [] { return Text("Sheet"); })
                              .fullScreenCover(bind(shown, &Shown::cover), [&log, shown] {
                                  return ColorView(colors::clear)
                                      .onExitCommand([&log, shown] {
                                          log("cover's own");
                                          shown->cover = false;
                                      })
                                      .sheet(bind(shown, &Shown::inner), [] { return Text("Inner sheet"); });
                              });
                      }));
    EXPECT_FALSE(host.exitCommand()) << "nothing in front";

    // An empty ran means no action was called and the screen went through its flag. In the second
    // row the sheet closes while layer stays true and its action is not run.
    struct Case {
        const char* name;
        bool layer, sheet, cover, inner;
        Lines ran;
        bool layerAfter, sheetAfter, coverAfter, innerAfter;
    };
    const Case cases[] = {
        {"a screen of the root's stack", true, false, false, false, {"layer"}, false, false, false, false},
        {"a sheet over the root's screens", true, true, false, false, {}, true, false, false, false},
        {"a cover with its own way, over a sheet",
         false,
         true,
         true,
         false,
         {"cover's own"},
         false,
         true,
         false,
         false},
        {"a sheet the cover presents", false, false, true, true, {}, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting all four flags keeps the outcome of one row out of the next. The host must
        // settle before the command so that the tree shows this row's screens, and the log is
        // emptied so that only the command's own lines are compared.
        shown->layer = c.layer;
        shown->sheet = c.sheet;
        shown->cover = c.cover;
        shown->inner = c.inner;
        host.settle();
        log.take();
        EXPECT_TRUE(host.exitCommand());
        EXPECT_EQ(log.take(), c.ran);
        EXPECT_EQ(shown->layer.get(), c.layerAfter);
        EXPECT_EQ(shown->sheet.get(), c.sheetAfter);
        EXPECT_EQ(shown->cover.get(), c.coverAfter);
        EXPECT_EQ(shown->inner.get(), c.innerAfter);
    }
}

// The name comes from the first source that yields something: an explicit label, the non-empty
// texts joined by spaces, an image, then the accessibility id. In the second row the text wins
// although the logo stands first.
TEST(AccessibleName, ALabelThenTextsThenAnImageThenTheId) {
    platform::Image icon;
    // Read as "arrow left": the prefixes are dropped and the hyphen becomes a space, much as
    // chevron.left is read as "chevron left".
    icon.source = "fas fa-arrow-left";
    struct Case {
        const char* name;
        Node node;
        std::string expected;
    };
    const Case cases[] = {
        {"label wins", HStack(Text("Ignored")).accessibility({.label = "Close"}).accessibilityId("x"), "Close"},
        {"texts joined", VStack(NamedImage("logo"), Text("Save"), Text("draft")), "Save draft"},
        {"empty text skipped", VStack(Text(""), Text("Home")), "Home"},
        {"named image", HStack(NamedImage("ic_home")), "ic_home"},
        {"system symbol", HStack(SystemImage("chevron.left")), "chevron left"},
        {"icon identifier", HStack(RenderedImage(icon)), "arrow left"},
        {"remote image has no name", HStack(RemoteImage("https://x.test/a.png")).accessibilityId("tab-1"), "tab-1"},
        {"nothing", ColorView(colors::clear), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(accessibleName(c.node), c.expected) << c.name;
}

}  // namespace
}  // namespace twk::ui::testing
