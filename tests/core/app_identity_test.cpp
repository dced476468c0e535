/*
 * Checks how the app's identity is read from a configuration file and what is derived from it:
 * info keys, folder name, id rules and icon file. The parameterised cases write a text into a
 * scratch folder, pass it through readAppIdentity, and compare both the fields and the console
 * lines left behind. The plain tests after them call parseConfig, isApplicationId and appIconFile
 * directly. A value that is merely unusable costs its own field, while a value of the wrong type
 * costs the whole block.
 */
#include "core/AppIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ConfigDecoder.h"
#include "platform/headless/Doubles.h"

using namespace twk::core;
using twk::platform::headless::RecordingConsole;
namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The process id keeps test processes that run side by side apart, and the counter does
        // the same within one process: process 812 would get a folder ending in 812-0, then one
        // ending in 812-1.
        path_ = fs::temp_directory_path() /
                ("twk-identity-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // This overload reports a failed removal through ec instead of throwing, which would end
        // the program from a destructor. Symbolic links are removed rather than followed, so the
        // link back to this folder in the icon test does not lead the removal in circles.
        fs::remove_all(path_, ec);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        const auto file = path_ / name;
        // Opening a stream creates no folders, so a name such as "resources/icons/app.png" needs
        // its parents made first.
        fs::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a caller gets the path.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Takes the expected defaults from the type itself. A changed default therefore shows up in the
// tests that spell the values out, such as InfoKeysAndFolderName, and not in cases that compare
// with this.
ResolvedAppIdentity defaults() { return {}; }

// Nested deeper than any configuration may be.
const char* tooDeep() {
    // BlockCase keeps a bare pointer, so the text has to outlive this call, which a static string
    // does. Its 300 levels exceed the 256 that the loader allows.
    static const std::string text = std::string(300, '[') + std::string(300, ']');
    return text.c_str();
}

// The block as the configuration file holds it, through the whole read.
struct BlockCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    const char* configText;
    ResolvedAppIdentity expected;
    std::vector<std::string> lines;  // substrings, one a console line, in order
};

class AppIdentityRead : public ::testing::TestWithParam<BlockCase> {};

TEST_P(AppIdentityRead, GivesTheDeclaredIdentityOrTheDefaults) {
    const auto& c = GetParam();
    TempDir dir;
    RecordingConsole console;
    const auto identity = readAppIdentity(dir.write("config.json", c.configText), console);
    // Comparing field by field makes a failure name the field. A field added to the identity needs
    // its own line here.
    EXPECT_EQ(identity.appId, c.expected.appId);
    EXPECT_EQ(identity.name, c.expected.name);
    EXPECT_EQ(identity.version, c.expected.version);
    EXPECT_EQ(identity.versionCode, c.expected.versionCode);
    EXPECT_EQ(identity.icon, c.expected.icon);
    EXPECT_EQ(identity.trackingUsageDescription, c.expected.trackingUsageDescription);
    const auto lines = console.lines();
    // Stops the test when the counts differ, because the loop uses one index for both lists. With
    // no expected lines it demands a silent read.
    ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Searching backwards from position 0 can match only at the very start, so this asserts a
        // prefix.
        EXPECT_EQ(lines[i].rfind("App identity: ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
    }
}

ResolvedAppIdentity declared() {
    ResolvedAppIdentity identity;
    identity.appId = "org.example.Shop";
    identity.name = "Shop";
    identity.version = "2.3.1";
    // A string, although the file holds the number 42: the resolved identity carries the version
    // code as text.
    identity.versionCode = "42";
    identity.icon = "icons/shop.svg";
    identity.trackingUsageDescription = "To show you fewer ads";
    return identity;
}

// Works on its own copy, so a case can state just the fields that differ from the defaults.
ResolvedAppIdentity with(ResolvedAppIdentity identity, auto change) {
    change(identity);
    return identity;
}

// Two kinds of mistake are told apart here. The appId "shop" has the right type but is no
// application id, so it alone falls back and the name "Shop" is kept. The versionCode "42" is a
// string where an integer belongs, so the whole block falls back, including the good appId beside
// it. Texts that cannot be parsed give the defaults without a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppIdentityRead,
    ::testing::Values(
        BlockCase{"Valid",
                  R"({"launchUrl": "https://shop.example/", "appIdentity": {"appId": "org.example.Shop",
                      "name": "Shop", "version": "2.3.1", "versionCode": 42, "icon": "icons/shop.svg",
                      "trackingUsageDescription": "To show you fewer ads"}})",
                  declared(),
                  {}},
        BlockCase{"MissingBlock", R"({"launchUrl": "https://shop.example/"})", defaults(), {}},
        BlockCase{"NullBlock", R"({"launchUrl": "https://shop.example/", "appIdentity": null})", defaults(), {}},
        BlockCase{"OnlyTheId",
                  R"({"appIdentity": {"appId": "org.example.Shop"}})",
                  with(defaults(), [](auto& i) { i.appId = "org.example.Shop"; }),
                  {}},
        // An empty description still declares one: only its presence counts.
        BlockCase{"EmptyTrackingDescription",
                  R"({"appIdentity": {"trackingUsageDescription": ""}})",
                  with(defaults(), [](auto& i) { i.trackingUsageDescription = ""; }),
                  {}},
        BlockCase{"BadIdKeepsTheRest",
                  R"({"appIdentity": {"appId": "shop", "name": "Shop"}})",
                  with(defaults(), [](auto& i) { i.name = "Shop"; }),
                  {"$.appIdentity.appId \"shop\" is not an application id"}},
        BlockCase{"IdWithAnElementStartingWithADigit",
                  R"({"appIdentity": {"appId": "org.3d.Viewer"}})",
                  defaults(),
                  {"is not an application id"}},
        BlockCase{"IdWithALineBreakStaysOnOneLine",
                  R"({"appIdentity": {"appId": "org.example\nApp"}})",
                  defaults(),
                  {"\"org.example\\nApp\""}},
        BlockCase{"IconClimbingOut",
                  R"({"appIdentity": {"icon": "../../etc/passwd"}})",
                  defaults(),
                  {"$.appIdentity.icon \"../../etc/passwd\" is neither an image name nor a path inside"}},
        BlockCase{"AbsoluteIcon",
                  R"({"appIdentity": {"icon": "/usr/share/icons/a.png"}})",
                  defaults(),
                  {"$.appIdentity.icon"}},
        BlockCase{
            "IconWithAnEmptyPart", R"({"appIdentity": {"icon": "icons//a.png"}})", defaults(), {"$.appIdentity.icon"}},
        BlockCase{"EmptyNameAndNegativeVersionCode",
                  R"({"appIdentity": {"name": "", "versionCode": -3, "version": "0.9"}})",
                  with(defaults(), [](auto& i) { i.version = "0.9"; }),
                  {"$.appIdentity.name is empty; using \"Tarnwick\"", "$.appIdentity.versionCode -3 is negative"}},
        // A block of the wrong shape: the defaults, with the path that is wrong.
        BlockCase{"VersionCodeAsText",
                  R"({"appIdentity": {"appId": "org.example.Shop", "versionCode": "42"}})",
                  defaults(),
                  {"$.appIdentity.versionCode: expected an integer, found the string \"42\"; using the default"}},
        BlockCase{"BlockNotAnObject",
                  R"({"appIdentity": "org.example.Shop"})",
                  defaults(),
                  {"$.appIdentity: expected an object"}},
        // A mistake elsewhere does not change which app starts (loading the
        // configuration reports it), nor does a file that is not JSON at all.
        BlockCase{"WrongTypeElsewhere",
                  R"({"launchUrl": 5, "appIdentity": {"appId": "org.example.Shop"}})",
                  with(defaults(), [](auto& i) { i.appId = "org.example.Shop"; }),
                  {}},
        BlockCase{"NotJson", R"({"appIdentity": {"appId": "org.example.Shop"})", defaults(), {}},
        BlockCase{"TooDeep", tooDeep(), defaults(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stays silent for a path that does not exist and for a folder, both of which loading the whole
// configuration does report.
TEST(AppIdentity, AMissingFileGivesTheDefaultsQuietly) {
    RecordingConsole console;
    EXPECT_EQ(readAppIdentity("/nonexistent/twk/config.json", console), defaults());
    EXPECT_EQ(readAppIdentity(fs::temp_directory_path(), console), defaults());  // a folder
    EXPECT_TRUE(console.lines().empty());
}

// The whole configuration knows the block: it loads without an unknown-key
// warning, and a wrong type in it fails the load as anywhere else.
TEST(AppIdentity, TheConfigurationRecordHoldsTheBlock) {
    auto loaded = parseConfig(R"({"launchUrl": "https://a.example/",
        "appIdentity": {"appId": "org.example.A", "versionCode": 7, "colour": 1}})");
    ASSERT_TRUE(loaded.config);
    ASSERT_TRUE(loaded.config->appIdentity);
    EXPECT_EQ(loaded.config->appIdentity->appId, "org.example.A");
    EXPECT_EQ(loaded.config->appIdentity->versionCode, 7);
    // Only the key inside the block is listed, which shows that the decoder knows appIdentity
    // itself, and that an unknown key does not stop the load.
    EXPECT_EQ(loaded.unknownKeys, std::vector<std::string>{"$.appIdentity.colour"});
    auto wrong = parseConfig(R"({"launchUrl": "https://a.example/", "appIdentity": {"name": true}})");
    ASSERT_TRUE(wrong.error);
    EXPECT_EQ(wrong.error->path, "$.appIdentity.name");
}

TEST(AppIdentity, InfoKeysAndFolderName) {
    const auto standard = defaults();
    // Exactly four keys: without a declared tracking description there is no key for it.
    EXPECT_EQ(standard.infoKeys(), (nlohmann::json{{"CFBundleIdentifier", "org.tarnwick.app"},
                                                   {"CFBundleName", "Tarnwick"},
                                                   {"CFBundleShortVersionString", "1.0.0"},
                                                   {"CFBundleVersion", "1"}}));
    // The standard identity gives this short name and not its id, whereas a declared id is used as
    // the folder name unchanged.
    EXPECT_EQ(standard.folderName(), "tarnwick");
    const auto shop = declared();
    EXPECT_EQ(shop.infoKeys()["CFBundleVersion"], "42");
    EXPECT_EQ(shop.infoKeys()["NSUserTrackingUsageDescription"], "To show you fewer ads");
    EXPECT_EQ(shop.folderName(), "org.example.Shop");
}

TEST(AppIdentity, ApplicationIdRules) {
    for (const char* id : {"org.example.App", "a.b", "org.example.my-app", "org._private.App_2", "A.B.C.D"})
        EXPECT_TRUE(isApplicationId(id)) << id;
    // 2 + 253 makes 255 characters, the longest id accepted; one more is refused.
    const std::string longest = "a." + std::string(253, 'b');
    EXPECT_TRUE(isApplicationId(longest));
    EXPECT_FALSE(isApplicationId(longest + "c"));
    // In order: nothing at all, a single element, an empty element at the start, end and middle, a
    // leading digit, a space, a slash, a letter outside ASCII, and the form of a D-Bus unique
    // name.
    for (const char* id : {"", "app", ".org.example", "org.example.", "org..example", "org.example.1app",
                           "org.exa mple", "org.example/app", "org.\xC3\xA9xample.app", ":1.42"})
        EXPECT_FALSE(isApplicationId(id)) << id;
    // GLib would read this one only up to the NUL, as another id.
    EXPECT_FALSE(isApplicationId(std::string("org.ex\0ample.App", 16)));
}

TEST(AppIdentity, IconFileStaysInsideTheResources) {
    TempDir dir;
    const fs::path resources = dir.path() / "resources";
    dir.write("resources/appicon.svg", "<svg/>");
    dir.write("resources/icons/app.png", "png");
    dir.write("outside.png", "png");
    // Both links lie inside the resources but lead out of them, one to a file and one to a folder.
    fs::create_symlink(dir.path() / "outside.png", resources / "escape.png");
    fs::create_symlink(dir.path(), resources / "up");
    // The icon's path is expected with links resolved, as the temporary folder may itself be
    // reached through one. canonical throws for a missing file, so use this only for files written
    // above.
    const auto inside = [&](const std::string& name) { return fs::canonical(resources / name); };

    EXPECT_EQ(appIconFile(resources, "appicon"), inside("appicon.svg"));  // a name, as images are found
    EXPECT_EQ(appIconFile(resources, "appicon.svg"), inside("appicon.svg"));
    EXPECT_EQ(appIconFile(resources, "icons/app.png"), inside("icons/app.png"));
    EXPECT_EQ(appIconFile(resources, "missing"), std::nullopt);
    EXPECT_EQ(appIconFile(resources, "icons"), std::nullopt);  // a folder
    EXPECT_EQ(appIconFile(resources, "escape.png"), std::nullopt);
    // The lookup by bare name must not get round the check that the full file name meets.
    EXPECT_EQ(appIconFile(resources, "escape"), std::nullopt);
    // Holds no "..", so only resolving the link "up" shows that the file lies outside.
    EXPECT_EQ(appIconFile(resources, "up/outside.png"), std::nullopt);
    EXPECT_EQ(appIconFile(resources, "../outside.png"), std::nullopt);
    EXPECT_EQ(appIconFile({}, "appicon"), std::nullopt);
}

}  // namespace
