#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/TarnwickConfig.h"
#include "platform/IconNames.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk::core;
using twk::platform::headless::HeadlessPlatform;
namespace fs = std::filesystem;

namespace {

// Loads configuration texts from a folder of its own, beside a folder of
// image resources holding a few images.
class ConfigChecks : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("twk-config-checks-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        images_ = dir_ / "images";
        fs::create_directories(images_);
        for (const char* image : {"cart.png", "fab@2x.png", "welcome.jpg", "chat.png"})
            std::ofstream(images_ / image) << "not really an image";
        TarnwickConfig::resetForTesting();
    }
    void TearDown() override {
        TarnwickConfig::resetForTesting();
        fs::remove_all(dir_);
    }

    // Loads `text`; returns the console lines with the prefix of lines about
    // this file taken off.
    std::vector<std::string> load(const std::string& text, const fs::path& imageFolder = {}) {
        platform.console->clear();
        file_ = dir_ / "config.json";
        std::ofstream(file_, std::ios::binary) << text;
        TarnwickConfig::setConfigFile(file_);
        TarnwickConfig::setImageFolder(imageFolder);
        TarnwickConfig::shared().loadAppConfig();
        std::vector<std::string> lines;
        const std::string prefix = "Configuration " + file_.string() + ": ";
        for (const auto& line : platform.console->lines())
            lines.push_back(line.starts_with(prefix) ? line.substr(prefix.size()) : line);
        return lines;
    }

    // A configuration with a launch URL that works and `members` added.
    static std::string withSite(const std::string& members) {
        return R"({"launchUrl": "https://site.test/")" + (members.empty() ? "" : ", " + members) + "}";
    }

    HeadlessPlatform platform;
    fs::path dir_;
    fs::path images_;
    fs::path file_;
};

// Colours and patterns that their screens cannot use as meant: one line each,
// naming the path, the value and the expected form, and the configuration
// still loads with the value as written.
TEST_F(ConfigChecks, WrongColoursAndPatternsGiveOneLineEachAndStillLoad) {
    struct Case {
        const char* members;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {R"("statusBarColor": "red")", {R"($.statusBarColor: expected a colour "#RRGGBB", found the string "red")"}},
        {R"("safeAreaColor": "#12345")",
         {R"($.safeAreaColor: expected a colour "#RRGGBB", found the string "#12345")"}},
        // Eight digits only where the reader reads an alpha.
        {R"("splashBackgroundColor": "#FF000080")",
         {R"($.splashBackgroundColor: expected a colour "#RRGGBB", found the string "#FF000080")"}},
        {R"("stickyFooter": {"enable": true, "data": [{"regEx": "a", "tabs": [], "bgColor": "#FF000080",
             "activeTextColor": "FF000080"}]})",
         {R"($.stickyFooter.data[0].activeTextColor: expected a colour "#RRGGBB" or "#RRGGBBAA", found the string "FF000080")"}},
        {R"~("floatingActionButtonData": [null, {"bgColor": "#80FF0000"}, {"bgColor": "rgba(0,0,0,0.5)"}])~",
         {R"~($.floatingActionButtonData[2].bgColor: expected a colour "#RRGGBB" or "#AARRGGBB", found the string "rgba(0,0,0,0.5)")~"}},
        {R"("onboarding": {"pages": [{"elements": [{"type": "text", "value": "Hi", "textColor": "white"}]}],
             "skipButton": {"btnBgColor": "#GGHHII"}, "pageIndicator": {"activeColor": "#49494"}})",
         {R"($.onboarding.pages[0].elements[0].textColor: expected a colour "#RRGGBB", found the string "white")",
          R"($.onboarding.skipButton.btnBgColor: expected a colour "#RRGGBB", found the string "#GGHHII")",
          R"($.onboarding.pageIndicator.activeColor: expected a colour "#RRGGBB", found the string "#49494")"}},
        {R"("downloadFileManager": {"titleBarBgColor": "#ff745c", "borderColor": "0671D2 "}, "noInternetData": {"actionButtons": [{"textColor": "black"}]})",
         {R"($.noInternetData.actionButtons[0].textColor: expected a colour "#RRGGBB", found the string "black")"}},
        {R"("downloadFileManager": {"btnBgColor": "blue"})",
         {R"($.downloadFileManager.btnBgColor: expected a colour "#RRGGBB", found the string "blue")"}},
        // The forms every reader takes, the empty text (black) among them: no line.
        {R"("statusBarColor": "", "safeAreaColor": " #aabbcc\n", "animationBGColor": "A0B0C0",
            "navigationLoader": {"bgColor": "#FFFFFF", "loaderColor": "#0029ff"})",
         {}},
        {R"("regexInternalExternal": {"rules": [{"regex": "ads\\.", "type": "twkExternal"},
             {"regex": "(abc", "type": "twkInternal"}, {"regex": "", "type": "twkInternal"}]})",
         {R"($.regexInternalExternal.rules[1].regex: expected a regular expression, found the string "(abc" (U_REGEX_MISMATCHED_PAREN at offset 4); it never matches)"}},
        {R"~("stickyFooter": {"enable": false, "data": [{"regEx": "[a-", "tabs": []}]},
            "secondaryFooter": {"menus": [null, {"regex": "*shop"}]},
            "admobAds": {"data": [{"regex": ".*"}, {"regex": "a{2,1}"}]},
            "murmelData": {"data": {"pageSetting": {"regex": "support)"}}})~",
         {R"($.stickyFooter.data[0].regEx: expected a regular expression, found the string "[a-" (U_REGEX_INVALID_RANGE at offset 3); it never matches)",
          R"($.secondaryFooter.menus[1].regex: expected a regular expression, found the string "*shop" (U_REGEX_RULE_SYNTAX at offset 1); it never matches)",
          R"($.admobAds.data[1].regex: expected a regular expression, found the string "a{2,1}" (U_REGEX_MAX_LT_MIN at offset 6); it never matches)",
          R"~($.murmelData.data.pageSetting.regex: expected a regular expression, found the string "support)" (U_REGEX_MISMATCHED_PAREN at offset 8); it never matches)~"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        EXPECT_EQ(load(withSite(c.members)), c.lines);
        EXPECT_TRUE(TarnwickConfig::sharedConfig);
        EXPECT_FALSE(TarnwickConfig::launchProblem());
    }
}

// A custom scheme that is one of everyone's would make the app the system's
// handler of every such link: named, in any case; the app's own are not.
TEST_F(ConfigChecks, ACustomSchemeThatIsAStandardOneIsNamed) {
    const std::pair<const char*, bool> cases[] = {
        {"https", true},
        {"HTTPS", true},
        {"http", true},
        {"file", true},
        {"ftp", true},
        {"mailto", true},
        {"tel", true},
        {"sms", true},
        {"data", true},
        {"javascript", true},
        {"about", true},
        {"blob", true},
        {"ws", true},
        {"wss", true},
        {"sftp", true},
        {"ssh", true},
        {"irc", true},
        {"news", true},
        {"geo", true},
        {"market", true},
        {"intent", true},
        {"view-source", true},
        {"chrome", true},
        {"chrome-extension", true},
        {"moz-extension", true},
        {"ms-settings", true},
        {"web+coffee", true},
        {"cornershop", false},
        {"twk-demo", false},
        {"shop", false},
        {"httpsx", false},
        {"", false},
    };
    for (const auto& [scheme, named] : cases) {
        SCOPED_TRACE(scheme);
        const auto lines = load(withSite(R"("customUrlScheme": ")" + std::string(scheme) + R"(")"));
        if (named) {
            EXPECT_EQ(lines, std::vector<std::string>{
                                 R"($.customUrlScheme: expected a URL scheme of the app's own, found the string ")" +
                                 std::string(scheme) + R"(" (a standard scheme; the app is not registered for it))"});
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{});
        }
        EXPECT_TRUE(TarnwickConfig::sharedConfig);
    }
}

// An image name is looked up as its screen looks it up (the last piece of a
// path, "@2x" and the usual extensions); one line for each that finds
// nothing. Without an image folder, names are not checked.
TEST_F(ConfigChecks, ImageNamesAreLookedUpInTheImageFolder) {
    const std::string config = withSite(R"(
        "stickyFooter": {"enable": true, "data": [{"regEx": ".*", "tabs": [
            {"icon": "images/cart.png", "link": "https://site.test/cart"},
            {"icon": "fas fa-home", "link": "https://site.test/"},
            {"icon": "images/missing.png", "link": "https://site.test/x"}]}]},
        "secondaryFooter": {"menus": [{"regex": "a", "items": [{"label": "One", "fileName": "pics/one"},
                                                               {"label": "Two"}, null]}]},
        "floatingActionButtonData": [{"fileName": "buttons/fab/"}],
        "onboarding": {"pages": [{"elements": [{"type": "image", "fileName": "welcome"},
                                               {"type": "image", "fileName": "nope.png"},
                                               {"type": "text", "value": "Hi", "fileName": "also-nope.png"}]}]},
        "murmelData": {"data": {"fileName": "icons/chat.png"}})");

    EXPECT_EQ(load(config), std::vector<std::string>{});

    const std::string in = "expected the name of an image in " + images_.string() + ", found the string ";
    EXPECT_EQ(
        load(config, images_),
        (std::vector<std::string>{
            "$.stickyFooter.data[0].tabs[2].icon: " + in + R"("images/missing.png" (no image "missing.png" there))",
            "$.secondaryFooter.menus[0].items[0].fileName: " + in + R"("pics/one" (no image "one" there))",
            "$.onboarding.pages[0].elements[1].fileName: " + in + R"("nope.png" (no image "nope.png" there))",
        }));
    EXPECT_TRUE(TarnwickConfig::sharedConfig);
    EXPECT_FALSE(TarnwickConfig::launchProblem());
}

// A tab's icon text is looked up in the icon set's names as the desktop app
// draws it: the current names of each style, the older and version-4 names
// resolve; a name the set has not gets one line with its path. An icon port
// that cannot tell (no table of names) leaves icon texts unchecked.
TEST_F(ConfigChecks, IconTextsTheIconSetHasNotAreNamed) {
    const std::string config = withSite(R"(
        "stickyFooter": {"enable": true, "data": [{"regEx": "a", "tabs": [
            {"icon": "fas fa-clock", "link": "https://site.test/1"},
            {"icon": "fa-solid fa-house", "link": "https://site.test/2"},
            {"icon": "fa-regular fa-bell", "link": "https://site.test/3"},
            {"icon": "fab fa-github", "link": "https://site.test/4"},
            {"icon": "fa fa-shopping-cart", "link": "https://site.test/5"},
            {"icon": "fas fa-cart-shopping", "link": "https://site.test/6"}]},
          {"regEx": "b", "tabs": [
            {"icon": "fas fa-no-such-icon", "link": "https://site.test/7"},
            {"icon": "images/cart.png", "link": "https://site.test/8"},
            {"icon": "", "link": "https://site.test/9"}]}]})");

    EXPECT_EQ(load(config), std::vector<std::string>{}) << "a port without names cannot tell";

    platform.icons->names = twk::platform::IconNameTable::read(TWK_SOURCE_DIR "/data/icons/names.json");
    EXPECT_EQ(
        load(config),
        (std::vector<std::string>{
            R"($.stickyFooter.data[1].tabs[0].icon: expected an icon of the free icon set such as "fas fa-house", found the string "fas fa-no-such-icon"; no icon is drawn for it)"}))
        << "an empty text asks for no icon";
    EXPECT_TRUE(TarnwickConfig::sharedConfig);
    EXPECT_FALSE(TarnwickConfig::launchProblem());
}

// The launch URL must be an absolute http or https URL once trimmed as the
// main web view trims it. One that is not still loads, but the app has no
// site to show: the line is also kept as the launch problem.
TEST_F(ConfigChecks, LaunchUrlMustBeAnAbsoluteHttpUrl) {
    struct Case {
        const char* launchUrl;  // as JSON
        bool usable;
    };
    const std::vector<Case> cases = {
        {R"("https://site.test/")", true},
        {R"(" http://127.0.0.1:8080/start \n")", true},
        {R"("HTTPS://SITE.TEST")", true},
        {R"("site.test")", false},
        {R"("/index.html")", false},
        {R"("")", false},
        {R"("ftp://site.test/")", false},
        {R"("https://")", false},
        {R"("https://exa mple.test/")", false},
        {R"~("javascript:alert(1)")~", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launchUrl);
        const auto lines = load(std::string(R"({"launchUrl": )") + c.launchUrl + "}");
        ASSERT_TRUE(TarnwickConfig::sharedConfig);
        if (c.usable) {
            EXPECT_EQ(lines, std::vector<std::string>{});
            EXPECT_FALSE(TarnwickConfig::launchProblem());
            continue;
        }
        const std::string line = "$.launchUrl: expected an absolute http or https URL, found the string " +
                                 nlohmann::json::parse(c.launchUrl).dump();
        EXPECT_EQ(lines, std::vector<std::string>{line});
        EXPECT_EQ(TarnwickConfig::launchProblem(), "Configuration " + file_.string() + ": " + line);
    }
}

// Whatever keeps the site from showing is the launch problem, the very line
// the console got; a later load that works clears it.
TEST_F(ConfigChecks, LaunchProblemIsTheLineOfTheLastLoad) {
    load(R"({"launchUrl": "https://site.test/", "statusBarColor": 5})");
    EXPECT_FALSE(TarnwickConfig::sharedConfig);
    ASSERT_TRUE(TarnwickConfig::launchProblem());
    EXPECT_EQ(platform.console->lines(), std::vector<std::string>{*TarnwickConfig::launchProblem()});
    EXPECT_TRUE(TarnwickConfig::launchProblem()->starts_with("Configuration not loaded from " + file_.string()));

    load(withSite(R"("statusBarColor": "red")"));
    EXPECT_FALSE(TarnwickConfig::launchProblem()) << "a wrong colour does not keep the site from showing";

    TarnwickConfig::setConfigFile(std::nullopt);
    TarnwickConfig::shared().loadAppConfig();
    EXPECT_EQ(TarnwickConfig::launchProblem(), "Configuration not loaded: no configuration file was given");
}

}  // namespace
