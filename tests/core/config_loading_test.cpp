/*
 * Tests the load of a whole configuration file, from its bytes to TarnwickConfig::sharedConfig and
 * the lines on the console. The fixture writes each text into a folder of its own, names that file
 * to TarnwickConfig, loads it and hands back what the console recorded. The outcomes fall into
 * three groups: a silent load, a load with warnings, and a refusal with one line and no record.
 * The configuration is state of the whole process, so it is reset before and after each fixture
 * test. Console lines pile up across loads until a test clears them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/ConfigDecoder.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk::core;
using twk::platform::headless::HeadlessPlatform;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh platform, a folder and a reset TarnwickConfig. The loader is handed no
// console, yet its lines are read back from the platform member, so that object has to live
// through each load.
class ConfigLoading : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // Process id and counter together keep the folders of parallel processes, and of
        // successive tests in one process, from colliding.
        dir_ = fs::temp_directory_path() /
               ("twk-config-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        // Forgets a configuration file set by an earlier test; NoFileGivenLoadsNothing relies on
        // starting without one.
        TarnwickConfig::resetForTesting();
    }
    void TearDown() override {
        // Runs while the platform member still exists, because GoogleTest calls TearDown before it
        // destroys the fixture.
        TarnwickConfig::resetForTesting();
        fs::remove_all(dir_);
    }

    fs::path write(const std::string& text, const std::string& name = "config.json") {
        const auto file = dir_ / name;
        // Opening the stream empties an existing file, so a second load in one test replaces the
        // text of the first. The stream closes with this statement, before the loader can open the
        // file. Binary mode matters for the cases with NUL bytes and ill-formed UTF-8.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Loads `text` as the app's configuration file; returns the console lines.
    std::vector<std::string> load(const std::string& text) {
        // Kept in a member because the expected console lines contain the full path.
        file_ = write(text);
        TarnwickConfig::setConfigFile(file_);
        TarnwickConfig::shared().loadAppConfig();
        // Returns what the console holds since it was last cleared, not just the lines of this
        // load. A test that loads in a loop has to clear the console first.
        return platform.console->lines();
    }

    HeadlessPlatform platform;
    fs::path dir_;
    fs::path file_;
};

// Every record and field of the configuration, with list entries of each kind.
const char* kFullConfig = R"json({
  "launchUrl": " https://example.com/start \n",
  "globalCssString": "body { margin: 0 }",
  "globalJsString": "console.log('hi')",
  "customUserAgent": { "type": "custom", "value": "Agent/1.0" },
  "disableCaching": true,
  "enablePullToRefresh": true,
  "disableWebViewOverScrolling": false,
  "customUrlScheme": "demo",
  "openLinkInSameWebview": true,
  "regexInternalExternal": { "rules": [ { "regex": "ads\\.", "type": "twkExternal" }, { "type": "twkCustom" } ] },
  "enableFullScreen": false,
  "showTopSafeArea": true,
  "showBottomSafeArea": true,
  "statusBarColor": "#112233",
  "safeAreaColor": "#445566",
  "orientationType": "landscape",
  "maxProgress": 1,
  "pageNavigationLoader": true,
  "navigationLoader": { "type": "VectorAnimation", "bgColor": "#FFFFFF", "loaderColor": "#0029FF",
                        "enableShadow": true, "animationBgColor": "#EEEEEE", "animationSize": "FIXED_SIZE",
                        "animationShape": "CIRCULAR", "width": 250.5, "height": 300 },
  "stickyFooter": { "enable": true, "data": [ {
      "regEx": ".*", "bgColor": "#FFFFFF", "iconColor": "#000000", "activeIconColor": "#FF0000",
      "textColor": "#333333", "activeTextColor": "#FF0000", "iconFontSize": 25, "fontSize": 15,
      "tabs": [ { "icon": "fas fa-home", "link": "https://example.com/", "label": "Home" },
                { "icon": "images/cart.png", "link": "https://example.com/cart" } ] } ] },
  "secondaryFooter": { "menus": [ null, { "regex": "shop", "bgColor": "#2A2E37", "textColor": "#DCDDDF",
      "bottomMargin": 12, "items": [ { "label": "One", "url": "https://example.com/1", "fileName": "one.png" }, null ] } ] },
  "floatingActionButtonData": [ { "regex": "help", "url": "https://example.com/help", "fileName": "fab.png",
      "bgColor": "#80FF0000", "position": "right", "shape": "circular" }, null ],
  "admobAds": { "data": [ { "regex": ".*", "adId": "unit-1", "adType": "BANNER", "position": "top",
      "initialShowDelay": 3 } ] },
  "showSplashImage": true,
  "splashWithAnimation": false,
  "splashFullScreen": false,
  "splashBackgroundColor": "#FAFAFA",
  "animationBGColor": "#101010",
  "splashIconWidth": 200,
  "splashIconHeight": 400,
  "splashTiming": 4.0,
  "onboarding": { "pages": [ { "elements": [ { "type": "text", "value": "Welcome", "textColor": "#FFFFFF",
      "fontSize": 20, "fontWeight": 700 }, { "type": "image", "fileName": "welcome.png" } ],
      "topMarginPercent": 10, "showSkipButton": true } ],
      "actionButtons": [ { "text": "Start", "textColor": "#FFFFFF", "btnBgColor": "#0671D2",
          "borderColor": "#0671D2", "url": "https://example.com/", "borderWidth": 1, "roundedCornerPercent": 50 } ],
      "skipButton": { "text": "Skip" }, "pageIndicator": { "activeColor": "#494949", "inactiveColor": "#AAAAAA" },
      "bgColor": "#000000", "version": 2, "onboardingShowInterval": 7, "showAlways": false, "showOnAppUpdate": true },
  "noInternetData": { "pages": [ { "elements": [ { "type": "text", "value": "Offline" } ] } ],
      "actionButtons": [ { "text": "Retry" } ], "bgColor": "#FFFFFF" },
  "downloadFileManager": { "enable": true, "title": "Files", "titleBarBgColor": "#ff745c",
      "titleBarContentColor": "#ffffff", "downloadButtonText": "Open Offline Downloads", "textColor": "#ffffff",
      "btnBgColor": "#0671D2", "borderColor": "#0671D2", "borderWidth": 4, "roundedCornerPercent": 8 },
  "keepScreenOn": true,
  "requestTrackingConsentOnLoad": false,
  "enableInAppReview": true,
  "oneSignalId": "abc",
  "onesignalNotificationOptInOptOut": false,
  "appShortcuts": [ { "label": "Inbox", "url": "twk://notification-screen", "fileName": "icons/inbox.png" } ],
  "biometricAuth": { "enable": true, "showOnLoad": true, "enableDomainWhitelisting": true,
      "whiteListDomains": [ "example.com", "shop.example.com" ] },
  "murmelData": { "active": true, "data": { "widgetId": "W1", "fileName": "chat.png", "iconPosition": "RIGHT_CENTER",
      "pageSetting": { "regex": "support" } } },
  "interComm": { "apiKey": "key" },
  "offerCard": { "enabled": true },
  "appsflyer": { "enable": false },
  "socialLogin": { "enable": true },
  "enableFirebaseNotification": true,
  "enableFirebaseEvents": false,
  "enableInAppPurchase": true,
  "enableBarcode": false,
  "enableBackgroundLocation": true,
  "enableHapticEffect": false,
  "enableNativeContacts": true,
  "enableFBAppEvents": false
})json";

TEST_F(ConfigLoading, MinimalExampleLoadsSilently) {
    // Reads the example straight from the source tree, so an edit to it that causes a warning or
    // an error fails here.
    const fs::path example = fs::path(TWK_SOURCE_DIR) / "examples/minimal/config.json";
    TarnwickConfig::setConfigFile(example);
    TarnwickConfig::shared().loadAppConfig();
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // line, so front() is not called on an empty list.
    EXPECT_TRUE(platform.console->lines().empty()) << platform.console->lines().front();
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    EXPECT_EQ(TarnwickConfig::sharedConfig->launchUrl, "https://example.com/");
    ASSERT_TRUE(TarnwickConfig::sharedConfig->stickyFooter);
    EXPECT_TRUE(TarnwickConfig::sharedConfig->stickyFooter->enable);
}

TEST_F(ConfigLoading, EveryRecordAndFieldLoads) {
    // Silence requires that each value also passes the checks made after decoding, such as those
    // for colours, patterns and the launch URL. The eight digits of "#80FF0000" pass because the
    // floating button reads an alpha. Image names raise nothing because no image folder is set. A
    // field added to the text above has to keep to this.
    const auto lines = load(kFullConfig);
    ASSERT_TRUE(lines.empty()) << lines.front();
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    const auto& c = *TarnwickConfig::sharedConfig;

    EXPECT_EQ(c.launchUrl, " https://example.com/start \n") << "texts are kept as written; readers trim";
    EXPECT_EQ(c.customUserAgent->type, UserAgentType::custom);
    // Stops the test on a wrong size, before the entries are indexed.
    ASSERT_EQ(c.regexInternalExternal->rules->size(), 2u);
    EXPECT_EQ((*c.regexInternalExternal->rules)[0].type, LinkHandleType::twkExternal);
    // A rule needs its type but may leave out the regex, which then stays empty.
    EXPECT_FALSE((*c.regexInternalExternal->rules)[1].regex);
    EXPECT_EQ(c.orientationType, OrientationType::landscape);
    EXPECT_EQ(c.maxProgress, 1.0) << "an integer is a number";

    const auto& loader = *c.navigationLoader;
    EXPECT_EQ(loader.type, NavigationLoaderType::VectorAnimation);
    EXPECT_EQ(loader.animationSize, NavigationLoaderAnimationSize::FIXED_SIZE);
    EXPECT_EQ(loader.animationShape, NavigationLoaderAnimationShape::CIRCULAR);
    EXPECT_EQ(loader.width, 250.5);
    // Written as 300 in the file: an integer is accepted where a fractional width or height is
    // possible.
    EXPECT_EQ(loader.height, 300.0);

    const auto& variant = c.stickyFooter->data->at(0);
    EXPECT_EQ(variant.tabs.size(), 2u);
    // The second tab has no label, and that stays distinguishable from an empty one.
    EXPECT_EQ(variant.tabs[1].label, std::nullopt);
    EXPECT_EQ(variant.iconFontSize, 25);

    const auto& menus = *c.secondaryFooter->menus;
    // The null entry is counted, so the menu that follows keeps index 1, the same index that
    // console paths use.
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_FALSE(menus[0]) << "a null list entry is an absent entry";
    EXPECT_EQ(menus[1]->bottomMargin, 12);
    EXPECT_EQ(menus[1]->items->size(), 2u);
    // Null entries keep their place in the nested list too.
    EXPECT_FALSE(menus[1]->items->at(1));

    // One button and one null. Not each list allows this: a null in appShortcuts is refused, as
    // the error cases show.
    ASSERT_EQ(c.floatingActionButtonData->size(), 2u);
    EXPECT_EQ(c.floatingActionButtonData->at(0)->position, FABPosition::right);
    EXPECT_EQ(c.floatingActionButtonData->at(0)->shape, FABShape::circular);

    const auto& ad = c.admobAds->data->at(0);
    // Compared with a value built from the text, unlike position on the next line, which is one of
    // a fixed set of enumerators.
    EXPECT_EQ(ad.adType, AdType{"BANNER"});
    EXPECT_EQ(ad.position, AdPosition::top);
    EXPECT_EQ(ad.initialShowDelay, 3);

    EXPECT_EQ(c.splashTiming, 4) << "4.0 is a whole number";
    const auto& page = c.onboarding->pages->at(0);
    EXPECT_EQ(page.elements->at(1).type, ElementType::image);
    EXPECT_EQ(page.elements->at(0).fontWeight, 700);
    EXPECT_EQ(c.onboarding->skipButton->text, "Skip");
    EXPECT_EQ(c.onboarding->pageIndicator->inactiveColor, "#AAAAAA");
    EXPECT_EQ(c.noInternetData->actionButtons->at(0).text, "Retry");
    EXPECT_EQ(c.downloadFileManager->roundedCornerPercent, 8);
    EXPECT_EQ(c.appShortcuts->at(0).fileName, "icons/inbox.png");
    EXPECT_TRUE(c.biometricAuth->enable);
    EXPECT_EQ(c.biometricAuth->whiteListDomains->size(), 2u);
    EXPECT_EQ(c.murmelData->data->iconPosition, MurmelWidgetPosition::RIGHT_CENTER);
    EXPECT_EQ(c.murmelData->data->pageSetting->regex, "support");
    EXPECT_EQ(c.interComm->apiKey, "key");
    EXPECT_EQ(c.offerCard->enabled, true);
    EXPECT_FALSE(c.appsflyer->enable);
    EXPECT_TRUE(c.socialLogin->enable);
    EXPECT_EQ(c.enableNativeContacts, true);
    EXPECT_EQ(c.enableFBAppEvents, false);
}

// A wrong type, a missing required field or a file that is not JSON: one
// console line naming the file, the JSON path and what was expected, and no
// configuration.
TEST_F(ConfigLoading, ErrorsGiveOneLineAndNoConfiguration) {
    struct Case {
        const char* text;
        const char* detail;  // the line after "Configuration not loaded from <file>: "
    };
    // Each text has one mistake, and the line gives the path down to it with list indexes: the
    // label 5 sits in the second data entry and its first tab, hence data[1].tabs[0]. The number
    // 9223372036854775808 is one more than a signed 64-bit integer can hold. A quoted text is cut
    // after 40 bytes, with the dots placed after the closing quote. For malformed JSON there is no
    // path, only line and column: in the text with the trailing comma, the brace is character 19.
    const std::vector<Case> cases = {
        {R"({"launchUrl": "x", "stickyFooter": {"enable": true, "data": [
             {"regEx": "a", "tabs": []},
             {"regEx": "b", "tabs": [{"icon": "i", "link": "l", "label": 5}]}]}})",
         "$.stickyFooter.data[1].tabs[0].label: expected a string, found the number 5"},
        {R"({"launchUrl": "x", "enableFullScreen": "true"})",
         R"($.enableFullScreen: expected a Boolean, found the string "true")"},
        {R"({"launchUrl": "x", "enableFullScreen": 1})", "$.enableFullScreen: expected a Boolean, found the number 1"},
        {R"({"launchUrl": "x", "maxProgress": true})", "$.maxProgress: expected a number, found the Boolean true"},
        {R"({"launchUrl": "x", "splashTiming": 2.5})", "$.splashTiming: expected an integer, found the number 2.5"},
        {R"({"launchUrl": "x", "splashTiming": 9223372036854775808})",
         "$.splashTiming: expected an integer within the signed 64-bit range, found the number 9223372036854775808"},
        {R"({"launchUrl": "x", "orientationType": 1})",
         R"($.orientationType: expected one of "all", "portrait", "landscape", found the number 1)"},
        {R"({"launchUrl": "x", "floatingActionButtonData": [{"position": ["left"]}]})",
         R"($.floatingActionButtonData[0].position: expected one of "left", "right", "center", found an array)"},
        {R"({})", "$.launchUrl: required key missing (expected a string)"},
        {R"({"launchUrl": null})", "$.launchUrl: expected a string, found null"},
        {R"({"launchUrl": "x", "regexInternalExternal": {"rules": [{"regex": "a"}]}})",
         R"($.regexInternalExternal.rules[0].type: required key missing (expected one of "twkExternal", "twkInternal", "twkInApp", "twkCustom"))"},
        {R"({"launchUrl": "x", "appShortcuts": [null]})", "$.appShortcuts[0]: expected an object, found null"},
        {R"({"launchUrl": "x", "navigationLoader": "ProgressBar"})",
         R"($.navigationLoader: expected an object, found the string "ProgressBar")"},
        {R"({"launchUrl": "x", "noInternetData": {"pages": [{"elements": [{"value": "Offline"}]}]}})",
         R"($.noInternetData.pages[0].elements[0].type: required key missing (expected one of "text", "image"))"},
        {R"({"launchUrl": "x", "biometricAuth": {"showOnLoad": true}})",
         "$.biometricAuth.enable: required key missing (expected a Boolean)"},
        {R"({"launchUrl": "x", "secondaryFooter": {"menus": {"regex": "a"}}})",
         "$.secondaryFooter.menus: expected an array, found an object"},
        {R"({"launchUrl": "x", "customUserAgent": {"type": "custom", "value": "this text is much longer than forty bytes, so it is cut"}, "statusBarColor": 0})",
         "$.statusBarColor: expected a string, found the number 0"},
        {R"({"launchUrl": "x", "murmelData": {"data": {"widgetId": ["a"]}}})",
         "$.murmelData.data.widgetId: expected a string, found an array"},
        {R"({"launchUrl": "x", "downloadFileManager": {"title": "a very long title that goes on and on and on"}, "keepScreenOn": "a very long text that goes on and on and on"})",
         R"($.keepScreenOn: expected a Boolean, found the string "a very long text that goes on and on and"...)"},
        {R"([{"launchUrl": "x"}])", "$: expected an object, found an array"},
        {R"({"launchUrl": "x",})",
         "malformed JSON: parse error at line 1, column 19: syntax error while parsing object key - unexpected '}'; "
         "expected string literal"},
        {"",
         "malformed JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"{\"launchUrl\": \"\xff\"}",
         "malformed JSON: parse error at line 1, column 16: syntax error while parsing value - invalid string: "
         "ill-formed UTF-8 byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // load() does not clear the console, so without this the lines of earlier cases would be
        // counted too.
        platform.console->clear();
        // Plants a record first, so that the check at the end proves a failed load removes the old
        // configuration and does not merely leave it unset.
        TarnwickConfig::sharedConfig = TarnwickConfigData{.launchUrl = "left over from before"};
        const auto lines = load(c.text);
        // Must hold before lines[0] is read, and also shows that one mistake gives no follow-up
        // lines. The launch URL "x" would be reported in a load that succeeds, but is not
        // mentioned here.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Configuration not loaded from " + file_.string() + ": " + c.detail);
        EXPECT_FALSE(TarnwickConfig::sharedConfig);
    }
}

// A text that none of its enumeration's cases lists (a newer case, a typo)
// loads as `unlisted`, which each feature reads as its "any other value"; the
// rest of the file loads, and one line names every such value and its path.
TEST_F(ConfigLoading, UnlistedEnumerationTextsLoadAsUnlistedWithOneLine) {
    struct Case {
        const char* member;  // added to a minimal configuration
        const char* shown;   // the path, the value and the listed texts in the line
        // Looks at the decoded record, since the console line alone would not prove which value
        // the field was given.
        std::function<bool(const TarnwickConfigData&)> isUnlisted;
    };
    // Matching is exact, so "Portrait" does not count as "portrait". Several unlisted values in
    // one file share a single line, joined by semicolons, as the navigationLoader case shows. Long
    // values are cut after 40 bytes, as in the error lines. Only texts are treated this way: a
    // number or an array in such a field still fails the load.
    const std::vector<Case> cases = {
        {R"("floatingActionButtonData": [{"regex": "a", "position": "bottomLeft", "shape": "circular"}])",
         R"($.floatingActionButtonData[0].position is the string "bottomLeft" (listed: "left", "right", "center"))",
         [](const auto& c) {
             // The shape beside the unlisted position must still decode to its listed value.
             return c.floatingActionButtonData->at(0)->position == FABPosition::unlisted &&
                    c.floatingActionButtonData->at(0)->shape == FABShape::circular;
         }},
        {R"("floatingActionButtonData": [null, {"shape": "round"}])",
         R"($.floatingActionButtonData[1].shape is the string "round" (listed: "circular"))",
         [](const auto& c) { return c.floatingActionButtonData->at(1)->shape == FABShape::unlisted; }},
        {R"("orientationType": "Portrait")",
         R"($.orientationType is the string "Portrait" (listed: "all", "portrait", "landscape"))",
         [](const auto& c) { return c.orientationType == OrientationType::unlisted; }},
        {R"("customUserAgent": {"type": "append", "value": "X/1"})",
         R"($.customUserAgent.type is the string "append" (listed: "custom"))",
         [](const auto& c) { return c.customUserAgent->type == UserAgentType::unlisted; }},
        {R"("regexInternalExternal": {"rules": [{"regex": "a", "type": "twkPopup"}]})",
         R"($.regexInternalExternal.rules[0].type is the string "twkPopup" (listed: "twkExternal", "twkInternal", "twkInApp", "twkCustom"))",
         [](const auto& c) { return c.regexInternalExternal->rules->at(0).type == LinkHandleType::unlisted; }},
        {R"("navigationLoader": {"type": "Dots", "animationSize": "HUGE", "animationShape": "SQUARE"})",
         R"($.navigationLoader.type is the string "Dots" (listed: "ProgressBar", "VectorAnimation", "CircularLoader"); )"
         R"($.navigationLoader.animationSize is the string "HUGE" (listed: "FULL", "LARGE", "MEDIUM", "SMALL", "FIXED_SIZE"); )"
         R"($.navigationLoader.animationShape is the string "SQUARE" (listed: "CIRCULAR"))",
         [](const auto& c) {
             const auto& l = *c.navigationLoader;
             // All three fields have to be unlisted, matching the three paths in the one expected
             // line.
             return l.type == NavigationLoaderType::unlisted &&
                    l.animationSize == NavigationLoaderAnimationSize::unlisted &&
                    l.animationShape == NavigationLoaderAnimationShape::unlisted;
         }},
        {R"("admobAds": {"data": [{"regex": "a", "adType": "BANNER", "position": "middle"}]})",
         R"($.admobAds.data[0].position is the string "middle" (listed: "top", "bottom"))",
         [](const auto& c) { return c.admobAds->data->at(0).position == AdPosition::unlisted; }},
        {R"("onboarding": {"pages": [{"elements": [{"type": "video"}, {"type": "text", "value": "Hi"}]}]})",
         R"($.onboarding.pages[0].elements[0].type is the string "video" (listed: "text", "image"))",
         [](const auto& c) {
             const auto& elements = *c.onboarding->pages->at(0).elements;
             // The unlisted element stays in the list, and the text element after it is still
             // decoded normally.
             return elements[0].type == ElementType::unlisted && elements[1].type == ElementType::text;
         }},
        {R"("murmelData": {"data": {"iconPosition": "CENTER"}})",
         R"($.murmelData.data.iconPosition is the string "CENTER" (listed: "BOTTOM_LEFT", "LEFT_CENTER", "BOTTOM_RIGHT", "RIGHT_CENTER", "TOP_LEFT", "TOP_RIGHT"))",
         [](const auto& c) { return c.murmelData->data->iconPosition == MurmelWidgetPosition::unlisted; }},
        {R"("orientationType": "a very long orientation that goes on and on and on")",
         R"($.orientationType is the string "a very long orientation that goes on and"... (listed: "all", "portrait", "landscape"))",
         [](const auto& c) { return c.orientationType == OrientationType::unlisted; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        platform.console->clear();
        // Uses a launch URL that works, because a load that succeeds reports an unusable one with
        // a line of its own and would break the comparison below.
        const auto lines = load(std::string(R"({"launchUrl": "https://site.test/", )") + c.member + "}");
        // Here the load may have failed without writing a line, so the message checks for an empty
        // list before it calls front().
        ASSERT_TRUE(TarnwickConfig::sharedConfig) << (lines.empty() ? "" : lines.front());
        EXPECT_EQ(TarnwickConfig::sharedConfig->launchUrl, "https://site.test/");
        EXPECT_TRUE(c.isUnlisted(*TarnwickConfig::sharedConfig));
        // Comparing the whole list also proves that no other warning came with it.
        EXPECT_EQ(lines, std::vector<std::string>{"Configuration " + file_.string() +
                                                  ": unlisted values, each taken as a value its feature "
                                                  "does not name: " +
                                                  c.shown});
    }
}

// Files no editor makes on purpose: refused with one line that says where and
// what was expected, and no configuration.
TEST_F(ConfigLoading, HostileFilesAreRefusedWithOneLine) {
    using namespace std::string_literals;
    const std::string head = R"({"launchUrl": "x", )";
    struct Case {
        const char* what;
        // A std::string with its length, because some texts contain a NUL byte at which a C string
        // would end.
        std::string text;
        std::uintmax_t size;  // when set, the file is stretched to this size with zero bytes
        std::string detail;
    };
    // Byte offsets count from 0: the text before the first NUL has 18 bytes, so the NUL is at
    // offset 18. The number of 400 nines sits under an unknown key and is still refused, so the
    // range check covers the whole document and not just known fields. The nesting case has 300
    // arrays against a limit of 256 levels. The oversized file is padded with zero bytes, yet the
    // line speaks of its size and not of a NUL, so the size is checked before the content.
    const std::vector<Case> cases = {
        {"text after a NUL byte", "{\"launchUrl\": \"x\"}\0{\"launchUrl\": 5}"s, 0,
         "malformed JSON: unexpected NUL byte at byte offset 18"},
        {"a NUL byte inside a string", "{\"launchUrl\": \"x\0y\"}"s, 0,
         "malformed JSON: unexpected NUL byte at byte offset 16"},
        {"a number beyond the range of a double", head + "\n  \"splashTiming\": 1e400}", 0,
         "$.splashTiming: expected a number within the range of a double, found 1e400 at line 2, column 19"},
        {"a long number beyond the range of a double", head + R"("extra": {"a": [0, )" + std::string(400, '9') + "]}}",
         0,
         "$.extra.a[1]: expected a number within the range of a double, found " + std::string(40, '9') +
             "... at line 1, column 39"},
        {"nesting deeper than the bound", head + R"("extra": )" + std::string(300, '[') + std::string(300, ']') + "}",
         0, "JSON nested deeper than 256 levels (expected at most 256 levels of arrays and objects)"},
        {"a file larger than any configuration", R"({"launchUrl": "x"})", TarnwickConfig::kMaxFileBytes + 1,
         "the file has 16777217 bytes, more than the 16777216 a configuration may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.console->clear();
        // As in the error cases, a record is planted to show that a refusal removes it.
        TarnwickConfig::sharedConfig = TarnwickConfigData{.launchUrl = "left over from before"};
        // Does the steps of load() by hand, because the file may have to be stretched between
        // writing and loading.
        file_ = write(c.text);
        if (c.size) fs::resize_file(file_, c.size);  // sparse: takes no room on disk
        TarnwickConfig::setConfigFile(file_);
        TarnwickConfig::shared().loadAppConfig();
        // Compares the whole list, so a second line for the same file would fail the test as well.
        EXPECT_EQ(platform.console->lines(),
                  std::vector<std::string>{"Configuration not loaded from " + file_.string() + ": " + c.detail});
        EXPECT_FALSE(TarnwickConfig::sharedConfig);
    }
}

TEST_F(ConfigLoading, FileThatCannotBeReadGivesOneLine) {
    struct Case {
        fs::path file;
        const char* why;
    };
    // Filled inside the test because dir_ gets its value in SetUp. The second entry is the folder
    // itself, which exists but cannot serve as a configuration.
    const std::vector<Case> cases = {
        {dir_ / "missing.json", "the file does not exist"},
        {dir_, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        // The list comparison below expects only this case's line.
        platform.console->clear();
        TarnwickConfig::setConfigFile(c.file);
        TarnwickConfig::shared().loadAppConfig();
        EXPECT_EQ(platform.console->lines(),
                  std::vector<std::string>{"Configuration not loaded from " + c.file.string() + ": " + c.why});
        EXPECT_FALSE(TarnwickConfig::sharedConfig);
    }
}

TEST_F(ConfigLoading, NoFileGivenLoadsNothing) {
    // Loads without naming a file, relying on the reset in SetUp. The expected line therefore has
    // no "from" and no path.
    TarnwickConfig::shared().loadAppConfig();
    EXPECT_FALSE(TarnwickConfig::sharedConfig);
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"Configuration not loaded: no configuration file was given"});
}

TEST_F(ConfigLoading, UnknownKeysGiveOneWarningAndTheRestLoads) {
    const auto lines = load(R"({
        "launchUrl": "https://example.com/",
        "colour": "red",
        "stickyFooter": {"enable": true, "extra": 1, "data": [{"regEx": "a", "tabs": [], "odd key": {"deep": 1}}]},
        "statusBarColor": "#000000"
    })");
    ASSERT_EQ(lines.size(), 1u);
    // The paths are sorted by key and do not follow the file: "extra" stands before "data" in the
    // text but comes after it here. Under an unknown key nothing further is listed, so "deep"
    // inside "odd key" does not appear.
    EXPECT_EQ(lines[0],
              "Configuration " + file_.string() +
                  R"(: ignoring unknown keys: $.colour, $.stickyFooter.data[0]["odd key"], $.stickyFooter.extra)");
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    // A known key that follows the unknown ones is still read.
    EXPECT_EQ(TarnwickConfig::sharedConfig->statusBarColor, "#000000");
    EXPECT_EQ(TarnwickConfig::sharedConfig->stickyFooter->data->at(0).regEx, "a");
}

TEST_F(ConfigLoading, RepeatedKeysGiveOneWarningAndTheLastValueCounts) {
    const auto lines = load(R"({
        "launchUrl": "https://one.example/",
        "stickyFooter": {"enable": true, "data": [{"regEx": "a", "tabs": [], "regEx": "b", "odd key": 1, "odd key": 2}]},
        "launchUrl": "https://two.example/",
        "launchUrl": "https://three.example/"
    })");
    // Two lines in a fixed order, repeated keys first. Repeated keys are listed in the order the
    // repeats occur in the file, and launchUrl is named once although it appears three times. The
    // key "odd key" is both repeated and unknown, so it appears in both lines.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Configuration " + file_.string() +
                      R"(: keys repeated in one object, the last value counts: )"
                      R"($.stickyFooter.data[0].regEx, $.stickyFooter.data[0]["odd key"], $.launchUrl)",
                  "Configuration " + file_.string() + R"(: ignoring unknown keys: $.stickyFooter.data[0]["odd key"])",
              }));
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    EXPECT_EQ(TarnwickConfig::sharedConfig->launchUrl, "https://three.example/");
    // The last value also wins inside a nested list entry: "b" replaces "a".
    EXPECT_EQ(TarnwickConfig::sharedConfig->stickyFooter->data->at(0).regEx, "b");
}

TEST_F(ConfigLoading, NullForAnOptionalFieldCountsAsAbsent) {
    const auto lines = load(R"({
        "launchUrl": "https://example.com/",
        "statusBarColor": null,
        "stickyFooter": null,
        "navigationLoader": {"type": null, "width": null},
        "onboarding": {"pages": [{"elements": null, "topMarginPercent": null}]}
    })");
    // A null raises no warning where the field is optional. For a required field such as launchUrl
    // it is an error.
    ASSERT_TRUE(lines.empty()) << lines.front();
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    const auto& c = *TarnwickConfig::sharedConfig;
    EXPECT_FALSE(c.statusBarColor);
    EXPECT_FALSE(c.stickyFooter);
    // The loader object is present although its members are null: null empties the field it stands
    // for, not the object around it.
    ASSERT_TRUE(c.navigationLoader);
    EXPECT_FALSE(c.navigationLoader->type);
    EXPECT_FALSE(c.navigationLoader->width);
    // The page itself still counts as an entry; only its list of elements is absent.
    EXPECT_FALSE(c.onboarding->pages->at(0).elements);
}

TEST_F(ConfigLoading, LoadingAgainReplacesTheRecord) {
    // The returned lines are not looked at here, because the check after the second load covers
    // both.
    load(R"({"launchUrl": "https://one.example/"})");
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    // Saved by an editor that writes a byte-order mark.
    load("\xEF\xBB\xBF{\"launchUrl\": \"https://two.example/\"}");
    // The console was not cleared in between, so this proves that both loads were silent, the one
    // with the byte-order mark included.
    EXPECT_TRUE(platform.console->lines().empty());
    ASSERT_TRUE(TarnwickConfig::sharedConfig);
    EXPECT_EQ(TarnwickConfig::sharedConfig->launchUrl, "https://two.example/");
}

// Calls the path helper directly and so needs no fixture. The paths in the console lines take the
// same form, for example $.stickyFooter.data[0]["odd key"].
TEST(ConfigPaths, MembersThatAreNotIdentifiersAreBracketed) {
    EXPECT_EQ(jsonPathMember("$", "launchUrl"), "$.launchUrl");
    EXPECT_EQ(jsonPathMember("$.a", "odd key"), R"($.a["odd key"])");
    // A leading digit is enough to require brackets, even though the remaining characters are
    // plain letters.
    EXPECT_EQ(jsonPathMember("$", "1st"), R"($["1st"])");
    // An empty key is legal JSON, and the brackets keep it visible in the path.
    EXPECT_EQ(jsonPathMember("$", ""), R"($[""])");
    // Quotes and line breaks in a key are escaped as in JSON, so a path stays on one console line.
    EXPECT_EQ(jsonPathMember("$", "a\"b\n"), R"($["a\"b\n"])");
}

}  // namespace
