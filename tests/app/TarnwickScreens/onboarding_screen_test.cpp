/*
 * Checks the onboarding screen as a whole on a headless host, then its parts: skip button, action
 * buttons, page dots and page content. The pager's selected page is the state that ties them
 * together, since it decides which dot is active and whether Skip is shown, and a tap on a dot
 * writes it back. Taps on the buttons leave the screen only while online; offline they ask for the
 * toast instead. The last test reads the demo configuration from disk and checks that the images
 * it names exist.
 */
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommonUIComponents/ButtonWithText.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "TarnwickScreens/OnBoardingScreen/Components/CustomPageControl.h"
#include "TarnwickScreens/OnBoardingScreen/Components/PageView.h"
#include "TarnwickScreens/SplashScreen.h"
#include "Utils/Colors.h"
#include "app/PageChrome/PageChromeFixture.h"
#include "app/support/AppFixture.h"
#include "core/ConfigDecoder.h"
#include "ui/Accessibility.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

// An empty `showSkip` leaves the field out of the page, which counts as not asking for the button.
core::Page page(std::optional<bool> showSkip, std::string title = "Welcome") {
    return {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = std::move(title)}},
            .showSkipButton = showSkip};
}

class OnboardingScreenTest : public ::testing::Test {
protected:
    // Pages one and three ask for Skip and page two does not, so a change of page makes the button
    // come and go. Only the first action button has a url, so a dismissal with a url can be told
    // from one without.
    OnboardingScreenTest() {
        f.platform.windows->windowList.at(0).safeAreaInsets = {};
        f.platform.windows->windowList.at(0).size = {375, 800};
        onboarding().pages = std::vector<core::Page>{page(true, "One"), page(std::nullopt, "Two"), page(true, "Three")};
        onboarding().skipButton = core::ButtonData{.text = "Skip"};
        onboarding().pageIndicator = core::PageIndicator{};
        onboarding().actionButtons =
            std::vector<core::ButtonData>{{.text = "Sign in", .url = "https://a.test/in"}, {.text = "Later"}};
    }
    // Creates the settings if there are none and returns a reference into the configuration, so
    // changes meant for the screen are made before show().
    core::Onboarding& onboarding() {
        if (!f.config().onboarding) f.config().onboarding.emplace();
        return *f.config().onboarding;
    }
    void show() {
        host = std::make_unique<ui::HeadlessHost>(
            f.platform,
            OnBoardingScreen({.onDismiss = [this](const std::optional<std::string>& url) { dismissals.push_back(url); },
                              .networkManagerService = net}));
        host->settle();
    }
    // The page indicator sets no colours, so the visible page's dot has the fallback #494949.
    // Whatever other colour turns up is reported as inactive.
    std::vector<std::string> dotColours() {
        std::vector<std::string> out;
        for (const auto* dot : host->findAll(ui::byId(kPageDotId))) {
            const auto colour = dot->args<ui::ShapeArgs>().fill;
            out.push_back(colour == colorFromHexString("#494949") ? "active" : "inactive");
        }
        return out;
    }
    // What a screen reader hears of each dot: its name, and "*" for the one read as selected.
    std::vector<std::string> dotNames() {
        std::vector<std::string> out;
        for (const auto* dot : host->findAll(ui::byId(kPageDotId))) {
            const auto* a = ui::accessibilityOf(*dot);
            out.push_back(ui::accessibleName(*dot) + (a && a->selected ? "*" : ""));
        }
        return out;
    }
    // Reads the binding the pager was given, so it tells which page the screen holds and not only
    // what the dots show.
    int selectedPage() { return host->find(ui::byId(kOnboardingPagerId)).args<ui::PagerArgs>().selection.get(); }

    AppFixture f;
    // Starts out offline, so a test in which taps should leave the screen first sets it to true.
    std::shared_ptr<ConnectivityStatus> net = std::make_shared<ConnectivityStatus>();
    std::unique_ptr<ui::HeadlessHost> host;
    // One entry for each call of onDismiss; an empty optional means that the button had no url to
    // pass on.
    std::vector<std::optional<std::string>> dismissals;
};

TEST_F(OnboardingScreenTest, TheSkipButtonFollowsTheVisiblePageAndTheDotsSelectPages) {
    show();
    EXPECT_TRUE(host->exists(ui::byId(kSkipButtonId)));
    EXPECT_EQ(dotColours(), (std::vector<std::string>{"active", "inactive", "inactive"}));
    // Selects through the pager, as a swipe would, which shows that the dots and Skip follow the
    // page and not only taps on dots.
    host->selectPage(ui::byId(kOnboardingPagerId), 1);
    EXPECT_FALSE(host->exists(ui::byId(kSkipButtonId)));
    EXPECT_EQ(dotColours(), (std::vector<std::string>{"inactive", "active", "inactive"}));

    EXPECT_EQ(dotNames(), (std::vector<std::string>{"Page 1 of 3", "Page 2 of 3*", "Page 3 of 3"}));

    // nth counts from 0 while the spoken names count from 1, so this taps the dot named "Page 3 of
    // 3".
    host->tap(ui::byId(kPageDotId).nth(2));
    EXPECT_EQ(selectedPage(), 2);
    EXPECT_EQ(dotNames(), (std::vector<std::string>{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3*"}));
    EXPECT_TRUE(host->exists(ui::byId(kSkipButtonId)));
    EXPECT_EQ(dotColours(), (std::vector<std::string>{"inactive", "inactive", "active"}));
    EXPECT_EQ(host->runtime().lastAnimation(), ui::Animation::easeInOut());
}

TEST(OnboardingSkipButton, ShowsOnlyForAPageInBoundsThatAsksWithASkipButtonConfigured) {
    // The skip button is configured but blank: its presence is enough, its text plays no part.
    // Each index then tests one page: 0 asks, 1 refuses, 2 says nothing, and 3 and -1 lie just
    // outside the list of three.
    core::Onboarding o{.pages = std::vector<core::Page>{page(true), page(false), page(std::nullopt)},
                       .skipButton = core::ButtonData{}};
    EXPECT_TRUE(showsSkipButton(o, 0));
    EXPECT_FALSE(showsSkipButton(o, 1));
    EXPECT_FALSE(showsSkipButton(o, 2));
    EXPECT_FALSE(showsSkipButton(o, 3));
    EXPECT_FALSE(showsSkipButton(o, -1));
    auto noSkip = o;
    noSkip.skipButton.reset();
    EXPECT_FALSE(showsSkipButton(noSkip, 0));
    EXPECT_FALSE(
        showsSkipButton(core::Onboarding{.pages = std::vector<core::Page>{}, .skipButton = core::ButtonData{}}, 0));
    EXPECT_FALSE(showsSkipButton(std::nullopt, 0));
}

TEST_F(OnboardingScreenTest, OnlineTapsLeaveWithTheTappedUrlOfflineTheyShowTheToast) {
    show();
    // Offline, all three buttons stay on the screen, even the one with a url, and each tap adds a
    // toast of its own, which gives three equal messages.
    host->tap(ui::byText("Sign in"));
    host->tap(ui::byText("Later"));
    host->tap(ui::byText("Skip"));
    EXPECT_TRUE(dismissals.empty());
    // The toast is shown by work queued on the platform, so the messages can be checked only after
    // that work has run.
    f.platform.runUntilIdle();
    EXPECT_EQ(f.toast->messages, std::vector<std::string>(3, "Please check your network connection"));
    EXPECT_TRUE(host->exists(ui::byId(kOnboardingPagerId)));

    net->isConnected.set(true);
    host->settle();
    host->tap(ui::byText("Sign in"));
    host->tap(ui::byText("Later"));
    host->tap(ui::byText("Skip"));
    // The order is that of the taps: the first action button passes its url, while Later and Skip
    // pass none.
    EXPECT_EQ(dismissals, (std::vector<std::optional<std::string>>{"https://a.test/in", std::nullopt, std::nullopt}));
    f.platform.runUntilIdle();
    // Still the three messages from before, so the taps made online added no toast.
    EXPECT_EQ(f.toast->messages.size(), 3u);
}

TEST_F(OnboardingScreenTest, OfflineWithAConfiguredOfflinePageNoToastShows) {
    // A first page with elements counts as a configured offline page, and that suppresses the
    // toast. The tap still must not leave the screen, because the device is offline.
    f.config().noInternetData = core::NoInternetData{
        .pages = std::vector<core::Page>{
            {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = "Offline"}}}}};
    show();
    host->tap(ui::byText("Skip"));
    f.platform.runUntilIdle();
    EXPECT_TRUE(f.toast->messages.empty());
    EXPECT_TRUE(dismissals.empty());
}

TEST_F(OnboardingScreenTest, EmptyOrMissingPartsDrawNothingAndNeverFail) {
    struct Case {
        const char* name;
        std::function<void(core::Onboarding&)> change;
        // Whether each part is expected on screen, in the order in which the case rows list them.
        bool pager, dots, skip, actions;
    };
    // An empty page list and a missing one differ: the empty list still draws the dots' container,
    // with no dots to fill it, while the missing list draws none. Skip goes in both, since no page
    // is there to ask for it.
    const Case cases[] = {
        {"no dots", [](auto& o) { o.pageIndicator.reset(); }, true, false, true, true},
        {"no skip button", [](auto& o) { o.skipButton.reset(); }, true, true, false, true},
        {"no action buttons", [](auto& o) { o.actionButtons.reset(); }, true, true, true, false},
        {"empty action buttons", [](auto& o) { o.actionButtons = std::vector<core::ButtonData>{}; }, true, true, true,
         false},
        {"empty page list", [](auto& o) { o.pages = std::vector<core::Page>{}; }, false, true, false, true},
        {"no pages", [](auto& o) { o.pages.reset(); }, false, false, false, true},
        {"start index out of bounds", [](auto&) {}, true, true, false, true},
    };
    // A copy taken before the loop, so that a part removed by one case is back for the next.
    const core::Onboarding base = onboarding();
    for (const auto& c : cases) {
        AppFixture fresh;
        fresh.config().onboarding = base;
        c.change(*fresh.config().onboarding);
        // This one case changes the start page and not the settings, so it is recognised by its
        // name. Index 7 lies outside the three pages: pager and dots are still drawn, but Skip is
        // not.
        const int start = std::string(c.name) == "start index out of bounds" ? 7 : 0;
        ui::HeadlessHost h(fresh.platform,
                           OnBoardingScreen({.currentlyActiveIndex = start, .networkManagerService = net}));
        h.settle();
        EXPECT_EQ(h.exists(ui::byId(kOnboardingPagerId)), c.pager) << c.name;
        EXPECT_EQ(h.exists(ui::byId(kPageDotsId)), c.dots) << c.name;
        EXPECT_EQ(h.exists(ui::byId(kSkipButtonId)), c.skip) << c.name;
        EXPECT_EQ(h.exists(ui::byId(kActionButtonId)), c.actions) << c.name;
    }
}

TEST_F(OnboardingScreenTest, LayoutNumbersAndAnimations) {
    onboarding().bgColor = "#1E90FF";
    show();
    const auto& area = host->find(ui::byId(kOnboardingPageAreaId));
    const auto paddings = area.all<ui::Padding>();
    // Exactly one padding, so the 80 points at the bottom are not added to by a second one.
    ASSERT_EQ(paddings.size(), 1u);
    EXPECT_EQ(paddings[0]->edges, ui::EdgeSet{ui::Edge::bottom});
    EXPECT_EQ(paddings[0]->length, 80);
    EXPECT_EQ(area.modifier<ui::Animated>()->animation, ui::Animation::easeInOut());
    const auto& dots = host->find(ui::byView<CustomPageControl>());
    EXPECT_EQ(dots.modifier<ui::Animated>()->animation, ui::Animation::spring(0.5, 1, 0));
    for (const auto* dot : host->findAll(ui::byId(kPageDotId))) {
        EXPECT_EQ(dot->modifier<ui::Frame>()->width, 9);
        EXPECT_EQ(dot->modifier<ui::Frame>()->height, 9);
        EXPECT_EQ(dot->modifier<ui::ClipShape>()->shape.kind, ui::ShapeKind::circle);
    }
    // Each of the two action buttons is offered half of the 375-point width.
    const auto buttons = host->findAll(ui::byView<ButtonWithText>());
    // The width is read from the button's own arguments, that is, what the screen offers it and
    // not what it ends up drawing. 375 divided by two buttons gives 187.5 each, while Skip gets a
    // fixed 100.
    std::vector<double> widths;
    for (const auto* b : buttons)
        widths.push_back(
            std::dynamic_pointer_cast<const ButtonWithText>(b->args<ui::ViewArgs>().view)->args.screenWidth);
    EXPECT_EQ(widths, (std::vector<double>{100, 187.5, 187.5}));  // skip, then the two
}

TEST(OnboardingButtons, AbsentFieldsTakeTheirFallbacks) {
    // An empty ButtonData has no field set, so what comes back is the fallbacks plus the width,
    // which is passed through as given.
    const auto args = buttonArgs(core::ButtonData{}, 120, [] {});
    EXPECT_EQ(args.text, "");
    EXPECT_EQ(args.textColor, "");
    EXPECT_EQ(args.btnBGColor, "");
    EXPECT_EQ(args.borderColor, "");
    EXPECT_EQ(args.roundedCornerPercent, 10);
    EXPECT_EQ(args.borderWidth, 0);
    EXPECT_EQ(args.screenWidth, 120);
}

TEST(OnboardingPageDots, CountsColoursAndTaps) {
    platform::headless::HeadlessPlatform p;
    int current = 1;
    // Reads and writes the local `current`, so a tap on a dot can be checked without a pager. Both
    // lambdas hold it by reference, so it has to outlive the hosts.
    auto binding = ui::Binding<int>([&] { return current; }, [&](int v) { current = v; });
    // A count of zero or below must give no dots, and building the view with it must not fail.
    for (int total : {-3, 0}) {
        ui::HeadlessHost h(p, CustomPageControl({.totalPages = total, .currentPage = binding}));
        EXPECT_EQ(h.count(ui::byId(kPageDotId)), 0u) << total;
    }
    const core::PageIndicator none{};
    // The arguments after the indicator are the dot's index and the current page; the active
    // colour is used when the two are equal.
    EXPECT_EQ(pageDotColor(none, 1, 1), "#494949");
    EXPECT_EQ(pageDotColor(none, 0, 1), "#AAAAAA");
    const core::PageIndicator set{.activeColor = "#FF0000", .inactiveColor = "#00FF00"};
    EXPECT_EQ(pageDotColor(set, 2, 2), "#FF0000");
    EXPECT_EQ(pageDotColor(set, 0, 9), "#00FF00");  // an index outside the dots: all inactive

    ui::HeadlessHost h(p, CustomPageControl({.totalPages = 3, .currentPage = binding}));
    h.tap(ui::byId(kPageDotId).nth(0));
    EXPECT_EQ(current, 0);
}

// Pages drawn with a resource folder holding the image "a" only.
using OnboardingPageView = PageChromeTest;

TEST_F(OnboardingPageView, ElementsMarginAndFallbacks) {
    addImage("a.png");
    // Ten elements, of which three are drawn: both "Hi" texts, since equal elements are not
    // merged, and the image "a". Empty or missing texts, an image with a value but no file name,
    // an empty, unknown or "../" file name and the unlisted type leave nothing behind.
    const core::Page data{
        .elements =
            std::vector<core::Element>{{.type = core::ElementType::text, .value = ""},
                                       {.type = core::ElementType::text},
                                       {.type = core::ElementType::image, .value = "x"},
                                       {.type = core::ElementType::image, .fileName = ""},
                                       {.type = core::ElementType::text, .value = "Hi"},
                                       {.type = core::ElementType::image, .fileName = "not-packaged"},
                                       {.type = core::ElementType::image, .fileName = "../a"},
                                       {.type = core::ElementType::image, .fileName = "a"},
                                       {.type = core::ElementType::unlisted, .value = "video", .fileName = "v.mp4"},
                                       {.type = core::ElementType::text, .value = "Hi"}},
        .topMarginPercent = 25};
    ui::HeadlessHost h(p, PageView({.pageData = data, .screenHeight = 800}));
    EXPECT_EQ(h.count(ui::byId(kPageElementTextId)), 2u) << h.dump();
    EXPECT_EQ(h.count(ui::byId(kPageElementImageId)), 1u);
    const auto& column = h.find(ui::byKind(ui::NodeKind::vstack));
    EXPECT_EQ(column.args<ui::VStackArgs>().spacing, 15);
    EXPECT_EQ(column.children().size(), 4u);  // three elements and the spacer
    // The margin is a share of the screen height: 25 percent of 800 is 200.
    EXPECT_EQ(column.modifier<ui::Padding>()->length, 200);
    EXPECT_EQ(h.find(ui::byId(kPageElementImageId)).args<ui::ImageArgs>().contentMode, ui::ContentMode::fit);

    EXPECT_EQ(pageTopMargin(std::nullopt, 800), 0);
    // A negative percentage is not clamped: -10 percent of 800 gives -80.
    EXPECT_EQ(pageTopMargin(-10, 800), -80);
    ui::HeadlessHost empty(p, PageView({.pageData = {}, .screenHeight = 800}));
    // A page without elements does not get the spacer either, so the column is completely empty.
    EXPECT_TRUE(empty.find(ui::byKind(ui::NodeKind::vstack)).children().empty());
}

TEST(DemoConfiguration, HasASplashAndTwoOnboardingPagesWhoseImagesAreThere) {
    const std::filesystem::path demo = std::filesystem::path(TWK_SOURCE_DIR) / "examples" / "demo";
    std::ifstream in(demo / "config.template.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto decoded = core::parseConfig(text.str());
    // Stops the test here if the template cannot be read or parsed, because the lines below
    // dereference the result.
    ASSERT_TRUE(decoded.config) << (decoded.error ? decoded.error->message : "");
    // A key the decoder does not know, such as a misspelt one, is reported here, so the demo may
    // use known keys only.
    EXPECT_TRUE(decoded.unknownKeys.empty());
    const auto& config = *decoded.config;
    EXPECT_EQ(splashLook(config), SplashLook::framedImage);
    EXPECT_TRUE(std::filesystem::exists(demo / "splashimg.png"));
    ASSERT_TRUE(config.onboarding && config.onboarding->pages);
    ASSERT_EQ(config.onboarding->pages->size(), 2u);
    for (const auto& page : *config.onboarding->pages)
        for (const auto& element : page.elements.value_or(std::vector<core::Element>{}))
            if (element.type == core::ElementType::image) {
                // File names in the configuration carry no extension, so ".png" is added. On
                // screen a missing image simply leaves no slot, so a wrong name would otherwise go
                // unnoticed.
                EXPECT_TRUE(std::filesystem::exists(demo / (element.fileName.value_or("") + ".png")))
                    << element.fileName.value_or("");
            }
}

}  // namespace
}  // namespace twk::app::testing
