/*
 * Checks what DesktopEntryShortcuts leaves on disk: the entry's text, the items read back from it,
 * and the command a launcher would run from it. The fixture gives each test its own folder and
 * recording console, and the writers a test builds over that folder share one entry file. Both
 * setShortcutItems() and install() write the file; the tests then search its raw text through
 * readAll(), or let GLib's key file parser undo the escapes first. execOf() feeds
 * launchedCommand(), which together cover the way from a stored Exec value to an argument list.
 * The icon, quoting and scheme rules are also checked directly as free functions, with no file.
 */
#include "platform/desktop/system/DesktopEntryShortcuts.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "desktop/DesktopTestSupport.h"
#include "platform/headless/Doubles.h"

namespace twk::platform::desktop {
namespace {

using desktop_test::TempFolder;

// A file that cannot be opened gives an empty string, not an error. A test that looks for text
// that must be absent therefore also asserts install() or searches for text that must be present.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Exec value of `group`, unescaped, as a launcher reads it.
std::string execOf(const std::filesystem::path& file, const char* group) {
    // A missing file, group or key leaves the result empty, because the parser's errors are
    // dropped; the comparison in the calling test then fails.
    GKeyFile* entry = g_key_file_new();
    std::string exec;
    // The parser undoes one layer of escaping, the key file's own, in which two backslashes stand
    // for one. The quoting of the arguments is a second layer and is left for launchedCommand().
    if (g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr))
        if (gchar* value = g_key_file_get_string(entry, group, "Exec", nullptr)) {
            exec = value;
            g_free(value);
        }
    g_key_file_free(entry);
    return exec;
}

// The command a launcher runs for `exec` when it opens `url`, the way GLib's
// does it: field codes expanded ("%%" a percent sign, "%u" the URL quoted for
// the shell), then the line split as a shell would.
std::vector<std::string> launchedCommand(const std::string& exec, const std::string& url) {
    std::string line;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A percent sign at the very end has no code after it and is copied as it is, which also
        // keeps the ++i below inside the string.
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        // The code letter is consumed together with its percent sign, so "100%%u" becomes "100%u":
        // the "u" left over is plain text and not the URL's place. Codes other than "%" and "u"
        // expand to nothing.
        const char code = exec[++i];
        if (code == '%') {
            line += '%';
        } else if (code == 'u') {
            // Without the quoting, a blank or quote in the URL would split it or upset the parsing
            // of the whole line.
            gchar* quoted = g_shell_quote(url.c_str());
            line += quoted;
            g_free(quoted);
        }
    }
    gint argc = 0;
    gchar** argv = nullptr;
    // A line the shell rules reject comes back as one marked word, so the failed comparison shows
    // the line itself. There is no argv to free in that case.
    if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return {"unparsable: " + line};
    std::vector<std::string> command(argv, argv + argc);
    g_strfreev(argv);
    return command;
}

class DesktopEntry : public ::testing::Test {
protected:
    // The default command has a blank in the program's path and a percent sign in the
    // configuration's, so entries made here need both quoting and percent doubling.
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
    // The first two fields are the same in each item. The second item has a leading blank, a line
    // break and shell syntax; the third is empty and must still keep its place as shortcut-3.
    const std::vector<ShortcutItem> items{{"Home", "Home", std::nullopt, "home.png"},
                                          {" Sale\n$(rm -rf ~)", " Sale\n$(rm -rf ~)", std::nullopt, ""},
                                          {"", "", std::nullopt, ""}};
    entry.setShortcutItems(items);
    // Icons are theme names: "home.png" is written (and read back) as "home".
    auto installed = items;
    installed[0].iconName = "home";
    EXPECT_EQ(entry.shortcutItems(), installed);
    const std::string text = readAll(entry.file());
    EXPECT_NE(text.find("Name=Example App\n"), std::string::npos);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/twk;x-scheme-handler/tarnwickdemo;\n"), std::string::npos);
    // Only the path with a blank is quoted. The percent sign in "/etc/100%/config.json" is
    // doubled, since a single one would start a field code, and the closing %u is where the
    // launcher puts the URL.
    EXPECT_NE(text.find("Exec=\"/opt/my apps/tarnwick\" --config /etc/100%%/config.json %u\n"), std::string::npos);
    EXPECT_NE(text.find("Actions=shortcut-1;shortcut-2;shortcut-3;\n"), std::string::npos);
    // A configured text never reaches a command line; each stays on its own line.
    EXPECT_NE(text.find("Exec=\"/opt/my apps/tarnwick\" --config /etc/100%%/config.json --shortcut shortcut-2\n"),
              std::string::npos);
    // The search is limited to the Exec lines because the title, "rm" included, rightly stands in
    // the action's Name line.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Exec=")) {
            EXPECT_EQ(line.find("rm"), std::string::npos) << line;
        }
    // A raw line break would end the value and a leading blank would be lost in parsing, so they
    // are written as \n and \s.
    EXPECT_NE(text.find("Name=\\sSale\\n$(rm -rf ~)\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(entry.file().string() + ".partial"));
}

// The validators refuse a theme icon named with its file's extension.
TEST(DesktopEntryIcon, ThemeIconsLoseTheirImageExtensionFilesKeepTheirPath) {
    // The extension is matched without regard to case, and only known ones are cut:
    // "org.example.Shop" keeps its last part. ".png" stays whole, as cutting it would leave no
    // name.
    for (const auto& [icon, written] : std::vector<std::pair<std::string, std::string>>{
             {"sale.png", "sale"},
             {"Sale.SVG", "Sale"},
             {"logo.svgz", "logo"},
             {"old.xpm", "old"},
             {"org.example.Shop", "org.example.Shop"},
             {"photo.jpg", "photo.jpg"},
             {".png", ".png"},
             {"/opt/shop/resources/icons/app.png", "/opt/shop/resources/icons/app.png"}})
        EXPECT_EQ(desktopIconName(icon), written) << icon;
}

TEST_F(DesktopEntry, ChosenActionIsFoundByPositionOnly) {
    auto entry = make();
    entry.setShortcutItems({{"A", "A", std::nullopt, ""}, {"B", "B", std::nullopt, ""}});
    EXPECT_EQ(entry.itemForAction("shortcut-2")->type, "B");
    // With two items the valid numbers are 1 and 2, so 0 and 3 lie just outside. The rest are a
    // missing number, trailing or leading junk, an item's type in place of an id, and a number too
    // large for 64 bits.
    for (const char* id : {"shortcut-0", "shortcut-3", "shortcut-", "shortcut-1x", "shortcut--1", "B", "",
                           "shortcut-99999999999999999999"})
        EXPECT_FALSE(entry.itemForAction(id).has_value()) << id;
}

TEST_F(DesktopEntry, InstallKeepsTheActionsAndSkipsAnInvalidScheme) {
    // This writer is gone at the end of the statement, so the next one can learn of the action
    // only from the file.
    make().setShortcutItems({{"A", "A", std::nullopt, "a"}});
    // A semicolon separates the entries of MimeType: written unchecked, the second scheme would
    // add a handler for http.
    auto entry = make({"twk", "bad scheme;x-scheme-handler/http", ""});
    ASSERT_TRUE(entry.install());
    EXPECT_EQ(entry.shortcutItems(), (std::vector<ShortcutItem>{{"A", "A", std::nullopt, "a"}}));
    const std::string text = readAll(entry.file());
    EXPECT_NE(text.find("MimeType=x-scheme-handler/twk;\n"), std::string::npos);
    EXPECT_EQ(text.find("x-scheme-handler/http"), std::string::npos);
    // One line for each of the two schemes left out, the empty one included.
    EXPECT_EQ(console->lines().size(), 2u);
}

// A scheme of everyone's would make the app the system's handler of every such
// link once the desktop's database is updated: it is left out, with a line.
TEST_F(DesktopEntry, AStandardSchemeIsNeverClaimed) {
    // "HTTP" shows that case does not matter, "https-shop" that the whole name is compared and not
    // its beginning.
    const std::pair<const char*, bool> cases[] = {
        {"https", false}, {"HTTP", false},       {"mailto", false},           {"file", false},
        {"tel", false},   {"javascript", false}, {"chrome-extension", false}, {"ssh", false},
        {"twk", true},    {"cornershop", true},  {"https-shop", true},
    };
    for (const auto& [scheme, claimed] : cases) {
        SCOPED_TRACE(scheme);
        // The console is shared by all the cases, and the checks below compare its whole content.
        console->clear();
        auto entry = make({scheme});
        ASSERT_TRUE(entry.install());
        const std::string text = readAll(entry.file());
        if (claimed) {
            EXPECT_NE(text.find("MimeType=x-scheme-handler/" + std::string(scheme) + ";\n"), std::string::npos) << text;
            EXPECT_TRUE(console->lines().empty());
        } else {
            // With no scheme left the key is omitted altogether, not written with an empty list.
            EXPECT_EQ(text.find("MimeType="), std::string::npos) << text;
            EXPECT_EQ(console->lines(), std::vector<std::string>{"Desktop entry: \"" + std::string(scheme) +
                                                                 "\" is a standard URL scheme; the app is not "
                                                                 "registered for it"});
        }
    }
}

// The app's name and its line are shown by launchers beside other text: no
// control, direction override or non-character reaches the entry.
TEST_F(DesktopEntry, NamesAreWrittenWithoutControlsOverridesOrNonCharacters) {
    // The second name is split into two literals because a hex escape takes in every hex digit
    // that follows, and the "c" of "cod" is one. A line break is removed here, whereas a
    // shortcut's title keeps it in escaped form.
    const std::pair<std::string, std::string> cases[] = {
        {"Corner Shop", "Corner Shop"},
        {"Shop\xE2\x80\xAE"
         "cod.exe",
         "Shopcod.exe"},                                                                 // U+202E
        {"\xE2\x81\xA6Shop\xE2\x81\xA9", "Shop"},                                        // U+2066, U+2069
        {"Shop\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90", "Shop"},                            // U+FFFE, U+FFFF, U+FDD0
        {"Two\nLines\x01\xC2\x85\xE2\x80\xA8", "TwoLines"},                              // controls, U+0085, U+2028
        {"Bad\xFF\xC3", "Bad"},                                                          // bytes that are no UTF-8
        {"Gr\xC3\xBC\xC3\x9F \xD7\xA9\xD7\x9C", "Gr\xC3\xBC\xC3\x9F \xD7\xA9\xD7\x9C"},  // letters kept
    };
    for (const auto& [name, written] : cases) {
        SCOPED_TRACE(::testing::PrintToString(name));
        DesktopEntryShortcuts entry({.applicationId = "org.example.App",
                                     .name = name,
                                     .comment = "The site " + name,
                                     .icon = "org.example.App",
                                     .exec = {"tarnwick"},
                                     .schemes = {},
                                     .folder = folder / "applications",
                                     .console = console});
        ASSERT_TRUE(entry.install());
        GKeyFile* file = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(file, entry.file().c_str(), G_KEY_FILE_NONE, nullptr));
        gchar* shown = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
        gchar* comment = g_key_file_get_string(file, "Desktop Entry", "Comment", nullptr);
        EXPECT_EQ(std::string(shown ? shown : "<none>"), written);
        EXPECT_EQ(std::string(comment ? comment : "<none>"), "The site " + written);
        g_free(shown);
        g_free(comment);
        g_key_file_free(file);
    }
}

// A launcher watching the folder reloads the entry whenever the file is
// replaced: a start that would write the same text leaves the file alone.
TEST_F(DesktopEntry, InstallRewritesTheEntryOnlyWhenItsTextChanges) {
    // A new file renamed over the old one has another inode, while a file left alone keeps its
    // own. Zero stands for a failed stat, and the assertion on the first inode keeps two failures
    // from passing as equal.
    const auto inode = [](const std::filesystem::path& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    DesktopEntryShortcuts entry({.applicationId = "org.example.App",
                                 .name = "Example App",
                                 .icon = "/opt/example/icon.svg",
                                 .startupWmClass = "org.example.App",
                                 .exec = {"/opt/example/tarnwick"},
                                 .schemes = {"twk"},
                                 .folder = folder / "applications",
                                 .console = console});
    ASSERT_TRUE(entry.install());
    const std::string text = readAll(entry.file());
    EXPECT_NE(text.find("Icon=/opt/example/icon.svg\n"), std::string::npos);
    EXPECT_NE(text.find("StartupWMClass=org.example.App\n"), std::string::npos);
    const auto first = inode(entry.file());
    ASSERT_NE(first, ino_t{0});
    ASSERT_TRUE(entry.install());
    EXPECT_EQ(inode(entry.file()), first);
    // The same length but another text is still written.
    desktop_test::writeFile(entry.file(), std::string(text.size(), '#'));
    // The same object installs again after its file was changed from outside, so it has to compare
    // with what is on disk and not with what it last wrote.
    ASSERT_TRUE(entry.install());
    EXPECT_EQ(readAll(entry.file()), text);
    // Taken before setSchemes(), so the check below holds whichever of the two calls does the
    // writing.
    const auto rewritten = inode(entry.file());
    entry.setSchemes({"twk", "shop"});
    ASSERT_TRUE(entry.install());
    EXPECT_NE(inode(entry.file()), rewritten);
    EXPECT_NE(readAll(entry.file()).find("x-scheme-handler/shop;"), std::string::npos);
}

TEST_F(DesktopEntry, ALauncherRunsTheCommandWordForWordWhateverItsPathHolds) {
    const std::string url = "twk://open?a=1&b='2' \"3\"";
    // Each path holds something that one layer could misread. The closing backslash of
    // "/opt/back\slash\" would escape the end quote if it were not doubled, and the "%u" in
    // "/opt/100%u/tarnwick" would be replaced by the URL.
    for (const std::string program :
         {"/opt/my apps/tarnwick", "/opt/it's here/tarnwick", "/opt/\"quoted\"/tarnwick", "/opt/back\\slash\\",
          "/opt/$HOME `id`/tarnwick", "/opt/100%u/tarnwick", "/opt/tab\there/tarnwick", " /opt/leading blank"}) {
        const std::vector<std::string> exec{program, "--config", "/etc/a b/it's \"the\" config.json"};
        DesktopEntryShortcuts entry({.applicationId = "org.example.App",
                                     .name = "Example App",
                                     .icon = "",
                                     .exec = exec,
                                     .schemes = {"twk"},
                                     .folder = folder / "applications",
                                     .console = console});
        entry.setShortcutItems({{"A", "A", std::nullopt, ""}});
        auto expected = exec;
        expected.push_back(url);
        EXPECT_EQ(launchedCommand(execOf(entry.file(), "Desktop Entry"), url), expected) << program;
        // An action's command has no place for a URL: "--shortcut" and the id stand where the main
        // entry has it, and the url handed to launchedCommand() must leave no trace.
        expected.back() = "--shortcut";
        expected.push_back("shortcut-1");
        EXPECT_EQ(launchedCommand(execOf(entry.file(), "Desktop Action shortcut-1"), url), expected) << program;
    }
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
    // A scheme starts with an ASCII letter, followed by letters, digits, "+", "-" or "."; "ä" is a
    // letter but not an ASCII one.
    EXPECT_TRUE(isUrlScheme("tarnwick-demo+1.x"));
    for (const char* bad : {"", "1abc", "a b", "a;b", "a/b", "ä"}) EXPECT_FALSE(isUrlScheme(bad)) << bad;
}

}  // namespace
}  // namespace twk::platform::desktop
