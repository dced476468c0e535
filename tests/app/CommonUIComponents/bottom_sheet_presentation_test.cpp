/*
 * A small screen bound to a shared model presents the bottom sheet in a headless host, and the
 * tests act on it by changing the model or by tapping, dragging and sending the exit command. They
 * then read three things: the rendered tree, the model's flag or item, and a log written by the
 * screen's onDismiss. Virtual time separates the start of a slide-out from its end 0.15 seconds
 * later. The panel's height has to be reported by hand before a drag can be judged against the
 * dismiss threshold.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using app::BottomSheetConfiguration;
using app::BottomSheetView;
using app::kBottomSheetDimId;
using app::kBottomSheetPanelId;

namespace {

// `presented` drives the flag form of the sheet and `item` the optional form; `counter` is there
// to make the screen rebuild without touching either.
struct Model : ui::ObservableObject {
    ui::Published<bool> presented{*this, false};
    ui::Published<int> counter{*this, 0};
    ui::Published<std::optional<std::string>> item{*this};
};

// A screen presenting a sheet whose content shows the screen's own state.
struct Screen : ui::View {
    struct Args {
        std::shared_ptr<Model> model{};
        std::vector<std::string>* log = nullptr;
        bool withOnDismiss = true;
        std::optional<BottomSheetConfiguration> configuration{};
    };
    explicit Screen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        // Observing the model is what makes this body run again when one of its values changes.
        auto& m = cx.observe(*args.model);
        std::function<void()> onDismiss;
        if (args.withOnDismiss)
            onDismiss = [log = args.log, model = args.model] {
                log->push_back(std::string("onDismiss, presented=") + (model->presented.get() ? "true" : "false"));
            };
        auto screen = app::bottomSheet(
            ui::Text("screen " + std::to_string(m.counter.get())), ui::bind(args.model, &Model::presented), onDismiss,
            [model = args.model] { return ui::Text("sheet " + std::to_string(model->counter.get())); });
        // The configuration is wrapped around the screen that already has the sheet applied, so
        // the sheet has to pick it up from its surroundings.
        return args.configuration ? app::bottomSheetConfiguration(std::move(screen), *args.configuration) : screen;
    }
    Args args;
};

class BottomSheetPresentation : public ::testing::Test {
protected:
    // The model and log are filled in here, so a test passes only the options it varies. Both
    // belong to the fixture and outlive the host a test holds.
    std::unique_ptr<ui::HeadlessHost> show(Screen::Args args = {}) {
        args.model = model;
        args.log = &log;
        return std::make_unique<ui::HeadlessHost>(p, Screen(std::move(args)));
    }
    // Takes a pointer to any of the model's published members, assigns through it and settles, so
    // the tree is up to date on return.
    void set(ui::HeadlessHost& host, auto member, auto value) {
        ((*model).*member) = value;
        host.settle();
    }
    static const ui::Presentation* cover(const ui::HeadlessHost& host) {
        const ui::Presentation* found = nullptr;
        ui::forEachNode(host.root(), [&](const ui::Node& n, const auto&) {
            if (const auto* p = n.modifier<ui::Presentation>()) found = p;
            return !found;
        });
        return found;
    }
    static double dimOpacity(const ui::HeadlessHost& host) {
        // find() throws when no sheet is in the tree, so this also requires the sheet to be
        // present; the dimmed node must carry an opacity.
        return host.find(ui::byId(kBottomSheetDimId)).modifier<ui::Opacity>()->value;
    }

    platform::headless::HeadlessPlatform p;
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::vector<std::string> log;
};

TEST_F(BottomSheetPresentation, PresentsOverTheWholeScreenWithoutAnimationOnAClearBackground) {
    model->presented = true;  // already true when the screen is first shown
    auto host = show();
    ASSERT_EQ(host->count(ui::byView<BottomSheetView>()), 1u) << host->dump();
    EXPECT_TRUE(host->exists(ui::byText("screen 0"))) << "the screen stays underneath";
    EXPECT_TRUE(host->exists(ui::byText("sheet 0")));
    const auto* presentation = cover(*host);
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->style, ui::Presentation::Style::fullScreenCover);
    EXPECT_FALSE(presentation->options.animated);
    EXPECT_TRUE(presentation->options.clearBackground);
    EXPECT_EQ(dimOpacity(*host), 1) << "the sheet animates itself in";
}

TEST_F(BottomSheetPresentation, ReEvaluationRefreshesTheContentAndKeepsTheSheetsState) {
    auto host = show();
    EXPECT_FALSE(host->exists(ui::byView<BottomSheetView>()));
    set(*host, &Model::presented, true);
    // The threshold depends on the reported height: for 400 the tests expect 90 at the default
    // ratio of 0.3 and 30 at a ratio of 0.1.
    host->reportSize(ui::byId(kBottomSheetPanelId), {390, 400});
    const std::string identity = host->find(ui::byView<BottomSheetView>()).identity();

    // Exactly one more rebuild is allowed. A sheet starting afresh would change its state to
    // animate in and so cause others.
    const auto before = host->runtime().rebuildCount();
    set(*host, &Model::counter, 1);
    EXPECT_EQ(host->runtime().rebuildCount(), before + 1) << "no entry animation runs again";
    EXPECT_TRUE(host->exists(ui::byText("sheet 1"))) << "the content shows the caller's current state";
    ASSERT_EQ(host->count(ui::byView<BottomSheetView>()), 1u);
    EXPECT_EQ(host->find(ui::byView<BottomSheetView>()).identity(), identity);
    EXPECT_EQ(dimOpacity(*host), 1);
    // The measured height carried over: the threshold is still 90.
    host->drag(ui::byId(kBottomSheetPanelId), {{0, 90}});
    // A drag of exactly 90 must not dismiss, as the threshold has to be passed. Waiting 0.2
    // outlasts the 0.15 slide-out, so a dismissal would have reached the log by now.
    host->advance(0.2);
    EXPECT_TRUE(log.empty());
}

TEST_F(BottomSheetPresentation, CallerClearingTheFlagRemovesTheSheetAtOnce) {
    model->presented = true;
    auto host = show();
    set(*host, &Model::presented, false);
    EXPECT_FALSE(host->exists(ui::byView<BottomSheetView>())) << "no slide-out";
    // A full second gives a delayed callback time to show up before the log is checked.
    host->advance(1);
    EXPECT_TRUE(log.empty()) << "the caller's onDismiss is for dismissals by the sheet";
}

TEST_F(BottomSheetPresentation, DragPastTheThresholdSlidesOutThenReportsThenResetsTheFlag) {
    model->presented = true;
    auto host = show();
    host->reportSize(ui::byId(kBottomSheetPanelId), {390, 400});
    // One unit beyond the threshold of 90 starts the dismissal. The sheet stays in the tree with
    // its dim at 0 until the slide-out is over.
    host->drag(ui::byId(kBottomSheetPanelId), {{0, 91}});
    ASSERT_TRUE(host->exists(ui::byView<BottomSheetView>())) << "sliding out";
    EXPECT_EQ(dimOpacity(*host), 0);
    // The two steps of 0.149 and 0.001 place the callback at 0.15, not earlier.
    host->advance(0.149);
    EXPECT_TRUE(log.empty());
    host->advance(0.001);
    EXPECT_EQ(log, std::vector<std::string>{"onDismiss, presented=true"}) << "the caller's onDismiss, then the flag";
    EXPECT_FALSE(model->presented.get());
    EXPECT_FALSE(host->exists(ui::byView<BottomSheetView>()));

    // Shown again: a fresh sheet that reports its own departure.
    set(*host, &Model::presented, true);
    EXPECT_EQ(dimOpacity(*host), 1);
    // The new sheet has had no height reported, and a tap on the dimmed area needs none.
    host->tap(ui::byId(kBottomSheetDimId));
    host->advance(0.15);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FALSE(host->exists(ui::byView<BottomSheetView>()));
}

TEST_F(BottomSheetPresentation, TheExitCommandSlidesItOutAsATapOnTheDimmedAreaDoes) {
    model->presented = true;
    auto host = show();
    // True means a command was found and run, so the sheet offers one while it is shown.
    EXPECT_TRUE(host->exitCommand());
    ASSERT_TRUE(host->exists(ui::byView<BottomSheetView>())) << "sliding out, not gone at once";
    EXPECT_EQ(dimOpacity(*host), 0);
    host->advance(0.15);
    EXPECT_EQ(log, std::vector<std::string>{"onDismiss, presented=true"});
    EXPECT_FALSE(model->presented.get());
    EXPECT_FALSE(host->exists(ui::byView<BottomSheetView>()));
}

TEST_F(BottomSheetPresentation, WithoutOnDismissADismissalOnlyResetsTheFlag) {
    model->presented = true;
    // An empty function reaches the sheet here; the flag must be reset all the same.
    auto host = show({.withOnDismiss = false});
    host->tap(ui::byId(kBottomSheetDimId));
    host->advance(0.15);
    EXPECT_FALSE(model->presented.get());
    EXPECT_FALSE(host->exists(ui::byView<BottomSheetView>()));
    EXPECT_TRUE(log.empty());
}

TEST_F(BottomSheetPresentation, ConfigurationComesFromWhereTheModifierIsApplied) {
    {
        SCOPED_TRACE("none in the environment: the default");
        model->presented = true;
        auto host = show();
        // The indicator is the panel's first child, so its dump can be compared with the
        // default's.
        EXPECT_EQ(ui::dump(host->find(ui::byId(kBottomSheetPanelId)).children()[0]),
                  ui::dump(BottomSheetConfiguration::defaultConfiguration().indicator));
    }
    {
        SCOPED_TRACE("the screen's configuration reaches the presented sheet");
        log.clear();
        // The flag is still true from the block above, whose host went away without a dismissal,
        // so this sheet is presented from the start.
        auto host = show({.configuration = BottomSheetConfiguration(
                              {.dismissRatio = 0.1, .indicator = [] { return ui::Text("grab"); }})});
        EXPECT_TRUE(host->exists(ui::byText("grab")));
        host->reportSize(ui::byId(kBottomSheetPanelId), {390, 400});
        // A drag of 31 would be far too short for the default threshold of 90, so the dismissal
        // proves that the ratio of 0.1 is in use.
        host->drag(ui::byId(kBottomSheetPanelId), {{0, 31}});  // threshold 30
        host->advance(0.15);
        EXPECT_EQ(log.size(), 1u);
    }
}

// The item form: presented while an item is set, with content(item).
struct ItemScreen : ui::View {
    struct Args {
        std::shared_ptr<Model> model{};
    };
    explicit ItemScreen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        // Called only to subscribe: the binding below reads the item, and this makes a change to
        // it rebuild the screen.
        cx.observe(*args.model);
        return app::bottomSheet(ui::Text("screen"), ui::bind(args.model, &Model::item), {}, ui::colors::red,
                                [](const std::string& item) { return ui::Text("item " + item); });
    }
    Args args;
};

TEST_F(BottomSheetPresentation, ItemFormPresentsWhileAnItemIsSetAndItsDismissalClearsIt) {
    ui::HeadlessHost host(p, ItemScreen({.model = model}));
    EXPECT_FALSE(host.exists(ui::byView<BottomSheetView>()));
    // Setting the item is enough to present the sheet, and its value is handed to the content
    // builder.
    model->item = "a";
    host.settle();
    EXPECT_TRUE(host.exists(ui::byText("item a"))) << host.dump();
    host.tap(ui::byId(kBottomSheetDimId));
    host.advance(0.15);
    // There is no separate flag in this form, so a dismissal has to empty the optional itself.
    EXPECT_FALSE(model->item.get().has_value());
    EXPECT_FALSE(host.exists(ui::byView<BottomSheetView>()));
}

}  // namespace
