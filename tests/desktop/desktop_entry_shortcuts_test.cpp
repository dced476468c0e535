#include "platform/desktop/system/DesktopEntryShortcuts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop/DesktopTestSupport.h"
#include "platform/headless/Doubles.h"

namespace twk::platform::desktop {
namespace {

using desktop_test::TempFolder;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DesktopEntry : public ::testing::Test {
protected:
    DesktopEntryShortcuts make(std::vector<std::string> schemes = {"twk", "tarnwickdemo"}) {
        return DesktopEntryShortcuts({.applicationId = "org.example.App",
                                      .name = "Example App",
                                      .icon = "org.example.App",
                                      .exec = {"/opt/my apps/tarnwick", "--config", "/etc/100%/config.json"},
                                      .schemes = std::move(schemes),
                                      .folder = folder / "applications",
                                      .console = console});
    }
    TempFolder folder;
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
};

TEST_F(DesktopEntry, WritesNameIconSchemesAndActionsAndReadsThemBack) {
    auto entry = make();
    EXPECT_TRUE(entry.shortcutItems().empty());  // nothing installed yet
    const std::vector<ShortcutItem> items{{"Home", "Home", std::nullopt, "home.png"},
                                          {" Sale\n$(rm -rf ~)", " Sale\n$(rm -rf ~)", std::nullopt, ""},
                                          {"", "", std::nullopt, ""}};
    entry.setShortcutItems(items);
    EXPECT_EQ(entry.shortcutItems(), items);
    const std::string text = readAll(entry.file());
    EXPECT_NE(text.find("Name=Example App\n"), std::string::npos);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/twk;x-scheme-handler/tarnwickdemo;\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/my apps/tarnwick\" --config /etc/100%%/config.json %u\n"), std::string::npos);
    EXPECT_NE(text.find("Actions=shortcut-1;shortcut-2;shortcut-3;\n"), std::string::npos);
    // A configured text never reaches a command line; each stays on its own line.
    EXPECT_NE(text.find("Exec=\"/opt/my apps/tarnwick\" --config /etc/100%%/config.json --shortcut shortcut-2\n"),
              std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Exec=")) {
            EXPECT_EQ(line.find("rm"), std::string::npos) << line;
        }
    EXPECT_NE(text.find("Name=\\sSale\\n$(rm -rf ~)\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(entry.file().string() + ".partial"));
}

TEST_F(DesktopEntry, ChosenActionIsFoundByPositionOnly) {
    auto entry = make();
    entry.setShortcutItems({{"A", "A", std::nullopt, ""}, {"B", "B", std::nullopt, ""}});
    EXPECT_EQ(entry.itemForAction("shortcut-2")->type, "B");
    for (const char* id : {"shortcut-0", "shortcut-3", "shortcut-", "shortcut-1x", "shortcut--1", "B", "",
                           "shortcut-99999999999999999999"})
        EXPECT_FALSE(entry.itemForAction(id).has_value()) << id;
}

TEST_F(DesktopEntry, InstallKeepsTheActionsAndSkipsAnInvalidScheme) {
    make().setShortcutItems({{"A", "A", std::nullopt, "a"}});
    auto entry = make({"twk", "bad scheme;x-scheme-handler/http", ""});
    ASSERT_TRUE(entry.install());
    EXPECT_EQ(entry.shortcutItems(), (std::vector<ShortcutItem>{{"A", "A", std::nullopt, "a"}}));
    const std::string text = readAll(entry.file());
    EXPECT_NE(text.find("MimeType=x-scheme-handler/twk;\n"), std::string::npos);
    EXPECT_EQ(text.find("x-scheme-handler/http"), std::string::npos);
    EXPECT_EQ(console->lines().size(), 2u);
}

TEST(DesktopEntryValues, ExecArgumentsAreQuotedAsTheFormatAsks) {
    struct Case {
        const char* argument;
        const char* quoted;
    } cases[] = {{"plain", "plain"},     {"a b", "\"a b\""},
                 {"50%", "50%%"},        {"$HOME", "\"\\$HOME\""},
                 {"a\"b", "\"a\\\"b\""}, {"back\\slash", "\"back\\\\slash\""},
                 {"`x`", "\"\\`x\\`\""}, {"", "\"\""}};
    for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.argument), c.quoted) << c.argument;
    EXPECT_TRUE(isUrlScheme("tarnwick-demo+1.x"));
    for (const char* bad : {"", "1abc", "a b", "a;b", "a/b", "ä"}) EXPECT_FALSE(isUrlScheme(bad)) << bad;
}

}  // namespace
}  // namespace twk::platform::desktop
