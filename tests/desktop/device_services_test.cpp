/*
 * Checks the desktop side of the platform services: device information, scripted dialogs, opening
 * of URLs, consent prompts, a serial worker and the network monitor. Parsing and decision
 * functions run over tables of input and expected output, while the stateful classes get temporary
 * folders, a recording console and a VirtualMainQueue whose work waits until a test calls
 * runUntilIdle. A DialogScript goes into a GtkPresenter, which takes one answer per alert, runs
 * the chosen handler from that queue and writes a JSON line that the tests read back. Answers
 * delivered on other threads come through HeldAnswer, so waitFor has to succeed before get is
 * read. The last test uses the process's default GIO monitor and so compares with the state that
 * monitor gives, not with a fixed one.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <set>
#include <thread>

#include "desktop/DesktopTestSupport.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/system/DesktopDeviceInfo.h"
#include "platform/desktop/system/DesktopSystemServices.h"
#include "platform/desktop/system/GioNetworkMonitor.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/system/PromptedPermissions.h"
#include "platform/desktop/system/SerialWorker.h"
#include "platform/desktop/system/TestSettings.h"
#include "platform/headless/DeviceDoubles.h"
#include "platform/headless/Doubles.h"
#include "platform/headless/VirtualMainQueue.h"
#include "support/HeldAnswer.h"

using namespace twk::platform;
using namespace twk::platform::desktop;
using headless::RecordingConsole;
using headless::RecordingPresenter;
using headless::VirtualMainQueue;
using twk::desktop_test::readLines;
using twk::desktop_test::spinUntil;
using twk::desktop_test::TempFolder;
using twk::desktop_test::writeFile;
using twk::test_support::HeldAnswer;

// --- device information -----------------------------------------------------

TEST(OsRelease, ParsesQuotingEscapesAndSkipsWhatIsNoAssignment) {
    // Good and bad lines are mixed so that a bad one is shown not to stop those after it. The
    // lower-case name, the line without an equals sign and the value whose quote never closes are
    // all absent from the expected map, while leading blanks and the carriage return after
    // VERSION_ID do no harm.
    const auto values = parseOsRelease(
        "# a comment\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "\n"
        "ID=debian\n"
        "VERSION_ID=\"12\"\r\n"
        "NAME='Single Quoted'\n"
        "ESCAPED=\"say \\\"hi\\\" \\\\ \\$HOME \\` \\n\"\n"
        "  INDENTED=yes\n"
        "lower=ignored\n"
        "NO_EQUALS\n"
        "UNCLOSED=\"never closed\n"
        "EMPTY=\n"
        "TRAILING=word # comment\n");
    // Inside double quotes a backslash goes away only before a quote, a backslash, a dollar sign
    // or a backtick, so the final \n stays as two characters. An empty value is kept as an entry,
    // and an unquoted value ends before the blank and the comment. Comparing whole maps also
    // catches a key that should have been dropped.
    const std::map<std::string, std::string> expected{
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"ID", "debian"},
        {"VERSION_ID", "12"},
        {"NAME", "Single Quoted"},
        {"ESCAPED", "say \"hi\" \\ $HOME ` \\n"},
        {"INDENTED", "yes"},
        {"EMPTY", ""},
        {"TRAILING", "word"},
    };
    EXPECT_EQ(values, expected);
}

// An empty VERSION_ID counts as missing and lets BUILD_ID step in. VERSION is no fallback: it
// holds text for people, such as "12 (bookworm)", so with nothing else the result is empty.
TEST(OsRelease, VersionComesFromVersionIdThenBuildId) {
    EXPECT_EQ(systemVersionFromOsRelease({{"VERSION_ID", "12"}, {"BUILD_ID", "x"}}), "12");
    EXPECT_EQ(systemVersionFromOsRelease({{"VERSION_ID", ""}, {"BUILD_ID", "rolling"}}), "rolling");
    EXPECT_EQ(systemVersionFromOsRelease({{"VERSION", "12 (bookworm)"}}), "");
}

TEST(DesktopDeviceInfo, ReadsTheFirstOsReleaseFileThatExists) {
    TempFolder folder;
    writeFile(folder / "usr-os-release", "VERSION_ID=\"24.04\"\n");
    // The list is in order of preference, and a path that does not exist is passed over instead of
    // ending the search.
    DesktopDeviceInfo info({.store = nullptr, .osReleaseFiles = {folder / "missing", folder / "usr-os-release"}});
    EXPECT_EQ(info.systemVersion(), "24.04");
    EXPECT_FALSE(info.installationIdentifier().has_value()) << "no store, no identifier";
    // The name depends on the machine that runs the test, so only its presence can be checked.
    EXPECT_FALSE(info.name().empty());

    // With no file to read the version is an empty string, not an error.
    DesktopDeviceInfo none({.store = nullptr, .osReleaseFiles = {folder / "missing"}});
    EXPECT_EQ(none.systemVersion(), "");
}

TEST(DesktopDeviceInfo, LanguageOfTheLocale) {
    // The language is the part before an underscore, hyphen, dot or at sign, put in lower case:
    // "EN_us" gives "en" and "sr_RS@latin" gives "sr". C and POSIX name no language, with or
    // without an encoding, and "e1" is refused because of its digit.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"de_DE.UTF-8", "de"},   {"en", "en"},       {"EN_us", "en"},         {"sr_RS@latin", "sr"},
        {"fil_PH", "fil"},       {"pt-BR", "pt"},    {"C", std::nullopt},     {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt}, {"", std::nullopt}, {"e1_XX", std::nullopt},
    };
    for (const auto& [locale, code] : cases) EXPECT_EQ(languageCodeFromLocale(locale), code) << locale;

    // A map takes the place of the process environment, so the result does not depend on the
    // machine and no real variable is changed. The lookup returns null for an unset name, as
    // getenv does, and its pointer is good only until that entry changes.
    std::map<std::string, std::string> env;
    auto lookup = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(currentLanguageCode(lookup), std::nullopt);
    env["LANG"] = "fr_FR.UTF-8";
    EXPECT_EQ(currentLanguageCode(lookup), "fr");
    // LANG still says French here, so the German answer shows that LC_MESSAGES ranks above it.
    env["LC_MESSAGES"] = "de_DE";
    EXPECT_EQ(currentLanguageCode(lookup), "de");
    env["LC_ALL"] = "";
    EXPECT_EQ(currentLanguageCode(lookup), "de") << "an empty variable is not set";
    // C counts as a value that is set, so the search ends here with no language. It does not go on
    // to LC_MESSAGES, which still says "de_DE".
    env["LC_ALL"] = "C";
    EXPECT_EQ(currentLanguageCode(lookup), std::nullopt) << "LC_ALL wins, and C has no language";
}

TEST(DesktopDeviceInfo, TimeZoneIdentifiers) {
    // A leading colon and the zoneinfo folder are both taken off, so
    // ":/usr/share/zoneinfo/America/New_York" becomes "America/New_York". An empty text means UTC,
    // and a plain identifier passes through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Europe/Berlin", "Europe/Berlin"},
        {":Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {":/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"Etc/UTC", "Etc/UTC"},
        {"", "UTC"},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(normalizedTimeZoneIdentifier(given), expected) << given;
    // The zone of the machine is unknown to the test, but some identifier has to come back.
    DesktopDeviceInfo info({});
    EXPECT_FALSE(info.timeZoneIdentifier().empty());
}

TEST(DesktopDeviceInfo, TheInstallationIdentifierSurvivesARestartAndConcurrentFirstReads) {
    TempFolder folder;
    RecordingConsole console;
    std::string first;
    {
        // The inner scope destroys the first store and its device information before the file is
        // opened again, so the identifier compared at the end can only have come from disk.
        auto store =
            std::make_shared<FileUserDefaults>(folder / "defaults.json", console, std::make_shared<VirtualMainQueue>());
        DesktopDeviceInfo info({.store = store});
        // All eight slots exist before the first thread starts. Each thread writes to its own
        // element through a reference, so no lock is needed, but the vector must not grow while
        // they run.
        std::vector<std::optional<std::string>> seen(8);
        std::vector<std::thread> threads;
        for (auto& slot : seen) threads.emplace_back([&info, &slot] { slot = info.installationIdentifier(); });
        // The slots may be read only after the joins, and destroying a thread that was not joined
        // would end the process.
        for (auto& thread : threads) thread.join();
        ASSERT_TRUE(seen[0].has_value());
        first = *seen[0];
        EXPECT_TRUE(isUuidText(first)) << first;
        for (const auto& id : seen) EXPECT_EQ(id, first) << "one identifier, however many ask at once";
    }
    auto reopened =
        std::make_shared<FileUserDefaults>(folder / "defaults.json", console, std::make_shared<VirtualMainQueue>());
    DesktopDeviceInfo afterRestart({.store = reopened});
    EXPECT_EQ(afterRestart.installationIdentifier(), first);
    // Both stores write to this one console, so its silence covers the first run, where no file
    // existed yet, as well as the reopening.
    EXPECT_TRUE(console.lines().empty());
}

// --- scripted dialogs and presentations -------------------------------------

TEST(DialogScript, ParsesAnswersAndRejectsMalformedScripts) {
    std::string error;
    // The three forms of an answer: a bare string is a button title, an object may name the button
    // by title in "action" or by place in "button", and "fields" holds the texts to type in.
    auto script = parseDialogScript(nlohmann::json::parse(R"({"record": "/tmp/r.jsonl",
                                  "answers": ["OK", {"action": "Log In", "fields": ["ann", "pw"]},
                                              {"button": 1, "fields": ["x"]}]})"),
                                    error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->record, "/tmp/r.jsonl");
    ASSERT_EQ(script->answers.size(), 3u);
    // Each call to next uses up one answer, so the second and third are kept in variables to be
    // checked more than once.
    EXPECT_EQ(script->next()->action, "OK");
    const auto second = script->next();
    EXPECT_EQ(second->action, "Log In");
    EXPECT_EQ(second->fieldTexts, (std::vector<std::string>{"ann", "pw"}));
    EXPECT_FALSE(second->button.has_value());
    const auto third = script->next();
    EXPECT_EQ(third->button, 1u);
    EXPECT_EQ(third->fieldTexts, (std::vector<std::string>{"x"}));
    // A used-up script gives no answer rather than repeating the last one. Presenters rely on this
    // to close further alerts.
    EXPECT_FALSE(script->next().has_value());

    // Each text breaks one rule. The top level must be an object, "record" a string and "answers"
    // an array. An answer must be a string or an object that names a button, its fields must be
    // texts, and its place must be a whole number from zero up. A wrong "action" is refused even
    // when a valid "button" stands beside it.
    for (const char* bad : {R"([])", R"({"record": 3})", R"({"answers": "OK"})", R"({"answers": [3]})",
                            R"({"answers": [{"fields": []}]})", R"({"answers": [{"action": "OK", "fields": [1]}]})",
                            R"({"answers": [{"button": -1}]})", R"({"answers": [{"button": 0.5}]})",
                            R"({"answers": [{"button": 0, "action": 2}]})"}) {
        // Cleared on each round, so that a message left by the previous script cannot pass for one
        // about this script.
        error.clear();
        EXPECT_FALSE(parseDialogScript(nlohmann::json::parse(bad), error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(DialogScript, AnUnreadableScriptStillMeansTestMode) {
    TempFolder folder;
    writeFile(folder / "broken.json", "{not json");
    RecordingConsole console;
    ::setenv(kDialogAnswersVariable, (folder / "broken.json").c_str(), 1);
    // The variable is unset right after this call and before the first assertion, because a
    // failing ASSERT leaves the test at once and would let the setting leak into later tests in
    // the process.
    const auto script = dialogScriptFromEnvironment(console);
    ::unsetenv(kDialogAnswersVariable);
    ASSERT_TRUE(script.has_value()) << "a test run never falls back to real dialogs";
    EXPECT_TRUE(script->answers.empty());
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("is not valid JSON"), std::string::npos) << console.lines()[0];
    EXPECT_FALSE(dialogScriptFromEnvironment(console).has_value()) << "unset: no test mode";

    // Nested past the bound: refused before it is parsed, with the reason.
    writeFile(folder / "deep.json", R"({"answers":[)" + std::string(300, '[') + std::string(300, ']') + "]}");
    // The object and the answers array add two levels to the 300 brackets, so the text reaches 302
    // levels against a bound of 256.
    std::string error;
    EXPECT_FALSE(loadDialogScript(folder / "deep.json", error).has_value());
    EXPECT_EQ(error, (folder / "deep.json").string() + ": JSON nested deeper than 256 levels");
}

TEST(AlertAnswers, ClosingActionAndScriptedOutcomes) {
    using S = AlertAction::Style;
    // Handlers stay null because the functions tested here only work out which button is meant.
    // Running its handler is left to the presenter.
    auto alertWith = [](std::vector<std::pair<std::string, S>> buttons) {
        Alert alert;
        for (auto& [title, style] : buttons) alert.actions.push_back({title, style, nullptr});
        return alert;
    };
    // A cancel button is the one that closes an alert. Without one, Keep is chosen over the
    // destructive Delete before it, but a lone destructive button is still taken, and an alert
    // without buttons has no closing action at all.
    EXPECT_EQ(closingActionIndex(alertWith({{"OK", S::defaultStyle}, {"Cancel", S::cancel}})), 1u);
    EXPECT_EQ(closingActionIndex(alertWith({{"Delete", S::destructive}, {"Keep", S::defaultStyle}})), 1u);
    EXPECT_EQ(closingActionIndex(alertWith({{"Delete", S::destructive}})), 0u);
    EXPECT_EQ(closingActionIndex(alertWith({})), std::nullopt);

    Alert prompt = alertWith({{"OK", S::defaultStyle}, {"Cancel", S::cancel}});
    prompt.textFields = {{"Name", "preset", false}, {"Password", "", true}};
    // Texts are matched to fields by position. "ann" replaces "preset" in the first field, while
    // the second has no scripted text and keeps its own empty one.
    auto outcome = scriptedOutcome(prompt, DialogAnswer{"OK", {"ann"}});
    EXPECT_EQ(outcome.action, 0u);
    EXPECT_TRUE(outcome.scripted);
    EXPECT_EQ(outcome.fieldTexts, (std::vector<std::string>{"ann", ""})) << "missing texts keep the field's own";

    // The texts of an answer that matches no button are dropped with it: "x" and "y" are not used,
    // and both fields keep what they held.
    outcome = scriptedOutcome(prompt, DialogAnswer{"No Such Button", {"x", "y"}});
    EXPECT_EQ(outcome.action, 1u) << "an unknown title closes the alert";
    EXPECT_FALSE(outcome.scripted);
    EXPECT_EQ(outcome.fieldTexts, (std::vector<std::string>{"preset", ""}));

    // No answer is what next returns once a script has run out. It leads to the same closing
    // button as an unknown title.
    outcome = scriptedOutcome(prompt, std::nullopt);
    EXPECT_EQ(outcome.action, 1u);

    // A place picks the button whatever its title says; a place past the end closes.
    DialogAnswer byPlace{.action = "Cancel", .fieldTexts = {"bo"}, .button = 0};
    outcome = scriptedOutcome(prompt, byPlace);
    EXPECT_EQ(outcome.action, 0u);
    EXPECT_TRUE(outcome.scripted);
    EXPECT_EQ(outcome.fieldTexts, (std::vector<std::string>{"bo", ""}));
    // With two buttons the valid places are 0 and 1. The title "Cancel" is not tried as a second
    // chance: that would also give button 1, but with scripted set to true and "bo" in the first
    // field.
    byPlace.button = 2;
    outcome = scriptedOutcome(prompt, byPlace);
    EXPECT_EQ(outcome.action, 1u);
    EXPECT_FALSE(outcome.scripted);
    EXPECT_EQ(outcome.fieldTexts, (std::vector<std::string>{"preset", ""}));
}

// Sets up a GtkPresenter that has no main window and takes its answers from a script. Members are
// destroyed in reverse order, so the presenter goes before the queue, the console and the folder
// that holds its record file.
class ScriptedPresenterTest : public ::testing::Test {
protected:
    // A second call in the same test replaces the presenter, which leaves the reference returned
    // earlier dangling.
    GtkPresenter& presenterWith(std::vector<DialogAnswer> answers) {
        DialogScript script;
        script.answers.assign(answers.begin(), answers.end());
        script.record = folder / "record.jsonl";
        presenter = std::make_unique<GtkPresenter>(GtkPresenter::Options{
            .queue = queue, .console = console, .mainWindow = nullptr, .script = std::move(script)});
        return *presenter;
    }
    // Every line of the record is a JSON document of its own. A line that does not parse throws,
    // which fails the test that asked.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        for (const auto& line : readLines(folder / "record.jsonl")) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    TempFolder folder;
    std::shared_ptr<VirtualMainQueue> queue = std::make_shared<VirtualMainQueue>();
    std::shared_ptr<RecordingConsole> console = std::make_shared<RecordingConsole>();
    std::unique_ptr<GtkPresenter> presenter;
};

TEST_F(ScriptedPresenterTest, AnswersAlertsInOrderOnTheMainQueueAndRecordsThem) {
    // Three answers for four alerts, so that the last alert meets an empty script.
    auto& p = presenterWith({{"OK", {}}, {"Cancel", {}}, {"OK", {"Alice", "s3cret"}}});
    // The host has a size even though there is no window behind it, so code that lays out by the
    // view size still gets a usable value.
    EXPECT_EQ(p.host(PresentationHost::mainWebView)->viewSize, (Size{390, 844}));
    std::vector<std::string> calls;
    // Builds a button whose handler notes its title and the field texts joined by bars, so
    // "OK|Alice|s3cret" shows both which handler ran and what it was given. The title is captured
    // by value because the handler runs long after this lambda has returned.
    auto button = [&](std::string title, AlertAction::Style style) {
        return AlertAction{title, style, [&calls, title](const std::vector<std::string>& texts) {
                               std::string call = title;
                               for (const auto& t : texts) call += "|" + t;
                               calls.push_back(call);
                           }};
    };
    // This alert never gets a title, while the next one gets an empty title. The record has to
    // keep the two apart, as null and as "".
    Alert alert;
    alert.message = "Hello";
    alert.actions = {button("OK", AlertAction::Style::defaultStyle)};
    Alert confirm;
    confirm.title = "";
    confirm.message = "Sure?";
    confirm.actions = {button("OK", AlertAction::Style::defaultStyle), button("Cancel", AlertAction::Style::cancel)};
    Alert login;
    login.title = "Log in";
    login.textFields = {{"User", "", false}, {"Password", "k33p-me", true}};
    login.actions = {button("Cancel", AlertAction::Style::cancel), button("OK", AlertAction::Style::defaultStyle)};
    Alert extra = confirm;

    p.presentAlert(PresentationHost::mainWebView, alert, true);
    p.presentAlert(PresentationHost::keyWindowTop, confirm, true);
    p.presentAlert(PresentationHost::mainWebView, login, true);
    p.presentAlert(PresentationHost::mainWebView, extra, true);
    EXPECT_TRUE(calls.empty()) << "handlers never run inside the presenting call";
    queue->runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"OK", "Cancel", "OK|Alice|s3cret", "Cancel"}))
        << "a script that ran out closes the alert";

    const auto lines = records();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["kind"], "alert");
    EXPECT_TRUE(lines[0]["title"].is_null()) << "an absent title is kept apart from an empty one";
    EXPECT_EQ(lines[1]["title"], "");
    EXPECT_EQ(lines[1]["host"], "keyWindowTop");
    EXPECT_EQ(lines[1]["answer"], "Cancel");
    EXPECT_EQ(lines[2]["fieldTexts"], (nlohmann::json{"Alice", "***"})) << "a secure text is never written";
    // The text a secure field started with is masked as well as the one typed into it.
    EXPECT_EQ(lines[2]["fields"][1]["text"], "***");
    EXPECT_EQ(lines[2]["scripted"], true);
    EXPECT_EQ(lines[3]["scripted"], false);
    // The raw line is searched too, so a secret written under a key that the checks above do not
    // look at would still be found.
    const std::string raw = readLines(folder / "record.jsonl")[2];
    EXPECT_EQ(raw.find("s3cret"), std::string::npos);
    EXPECT_EQ(raw.find("k33p-me"), std::string::npos);
}

TEST_F(ScriptedPresenterTest, RecordsShareSheetsAndBrowsersAndRefusesNonWebPages) {
    auto& p = presenterWith({});
    // Share sheets and browser pages are recorded within the presenting call itself. That is why
    // this test reads the record without ever running the queue.
    p.presentShareSheet(PresentationHost::mainWebView,
                        {{{ShareItem::Kind::url, "https://example.com/a"}, {ShareItem::Kind::text, "look"}}, {}}, true);
    p.presentInAppBrowser(PresentationHost::keyWindowTop, "https://example.com/page", true);
    // A site's address as the engine has it, though a strict parser refuses it.
    p.presentInAppBrowser(PresentationHost::keyWindowTop, "https://example.com/sale-50%off|a%zz?x=%", true);
    // Besides other schemes, this covers a text with no scheme, an https address with a single
    // slash, and addresses that hold a blank or a line break.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "about:blank", "not a url", "https:/x",
                                "https://example.com/a b", "https://example.com/a\nb"})
        p.presentInAppBrowser(PresentationHost::keyWindowTop, refused, true);
    const auto lines = records();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (nlohmann::json{{"kind", "shareSheet"},
                                        {"host", "mainWebView"},
                                        {"items",
                                         {{{"kind", "url"}, {"value", "https://example.com/a"}},
                                          {{"kind", "text"}, {"value", "look"}}}}}));
    EXPECT_EQ(lines[1]["url"], "https://example.com/page");
    EXPECT_EQ(lines[2]["url"], "https://example.com/sale-50%off|a%zz?x=%");
    // One message for each of the seven refused addresses, and none for the three that were
    // recorded.
    EXPECT_EQ(console->lines().size(), 7u);
    // The last refused address had a line break between "a" and "b". The message shows a blank in
    // its place, so that one refusal stays on one console line.
    EXPECT_EQ(console->lines().back(),
              "In-app browser: only http and https pages open here; not opening https://example.com/a b");
}

// --- system services ---------------------------------------------------------

TEST(DesktopSystemServices, TestModeRecordsUrlsAndNoFileUrlLeavesTheApp) {
    TempFolder folder;
    auto console = std::make_shared<RecordingConsole>();
    // With a record file given, openUrl writes accepted addresses to that file, one per line, and
    // the test can read back what would have been opened.
    DesktopSystemServices system({.console = console, .application = nullptr, .openUrlRecord = folder / "opened.txt"});
    EXPECT_TRUE(system.canOpenUrl("mailto:someone@example.com"));
    EXPECT_TRUE(system.canOpenUrl("https://example.com/"));
    EXPECT_FALSE(system.canOpenUrl("file:///etc/passwd"));
    // The scheme is compared without regard to case, so capitals do not get a file address
    // through.
    EXPECT_FALSE(system.canOpenUrl("FILE:///etc/passwd"));
    EXPECT_FALSE(system.canOpenUrl("no scheme here"));
    // A site's address as the engine keeps it, also where a strict parser
    // would refuse it, goes as it is.
    EXPECT_TRUE(system.canOpenUrl("https://shop.example/sale-50%off"));
    system.openUrl("https://example.com/?q=1");
    system.openUrl("file:///home/someone/run.sh");
    system.openUrl("tel:+15551234");
    system.openUrl("https://shop.example/sale-50%off");
    system.openUrl("https://maps.example/q?x=%&path=a|b");
    // No text that a blank or a line break could make two.
    system.openUrl("https://example.com/a b");
    system.openUrl("https://example.com/a\n--new-window");
    // Of the seven calls, four reach the file in the order they were made, with their percent
    // signs and bars untouched.
    EXPECT_EQ(readLines(folder / "opened.txt"),
              (std::vector<std::string>{"https://example.com/?q=1", "tel:+15551234", "https://shop.example/sale-50%off",
                                        "https://maps.example/q?x=%&path=a|b"}));
    ASSERT_EQ(console->lines().size(), 3u);
    EXPECT_NE(console->lines()[0].find("file:///home/someone/run.sh"), std::string::npos);
    EXPECT_EQ(system.openSettingsUrlString(), "") << "no settings page: the app's settings action does nothing";
}

TEST(DesktopSystemServices, KeepScreenOnStaysAsSetWithoutAnApplication) {
    auto console = std::make_shared<RecordingConsole>();
    DesktopSystemServices system({.console = console});
    system.setIdleTimerDisabled(true);
    EXPECT_TRUE(system.isIdleTimerDisabled());
    // A cookie of zero means that no inhibition is held, as there is no application to ask for
    // one. The flag the caller set is kept apart from it and reads back as set.
    EXPECT_EQ(system.inhibitCookie(), 0u);
    EXPECT_EQ(console->lines().size(), 1u);
    system.setIdleTimerDisabled(false);
    EXPECT_FALSE(system.isIdleTimerDisabled());
}

// --- consent and capture stand-ins -------------------------------------------

class PromptedPermissionsTest : public ::testing::Test {
protected:
    // Each call hands out the same fixture objects, so a test can see through the members what the
    // class under test did with them. The display name ends up in the alert's title and the usage
    // text in its message.
    PromptDependencies deps() {
        return {presenter, store, queue,
                std::make_shared<BundleInfo>(nlohmann::json{{"CFBundleDisplayName", "Sample"},
                                                            {"NSMicrophoneUsageDescription", "To record notes."}},
                                             nlohmann::json::object()),
                console};
    }
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<MemoryUserDefaults> store = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<VirtualMainQueue> queue = std::make_shared<VirtualMainQueue>();
    std::shared_ptr<RecordingConsole> console = std::make_shared<RecordingConsole>();
};

TEST_F(PromptedPermissionsTest, OnePromptForWaitingRequestsAnswersOffTheMainThreadAndIsKept) {
    PromptedCapturePermission capture(deps());
    const auto mainThread = std::this_thread::get_id();
    HeldAnswer<std::pair<bool, bool>> first, second;  // granted, on the main thread
    // The callback compares its own thread with the test's and sends the result back with the
    // answer, which leaves the assertions to the test's thread.
    capture.requestRecordPermission([answer = first.callback(), mainThread](bool granted) {
        answer({granted, std::this_thread::get_id() == mainThread});
    });
    capture.requestRecordPermission([answer = second.callback(), mainThread](bool granted) {
        answer({granted, std::this_thread::get_id() == mainThread});
    });
    // The queue has not been run yet, so a request made on the main thread shows its alert within
    // the call.
    ASSERT_EQ(presenter->openAlerts().size(), 1u) << "requests while the question is open share it";
    const Alert& alert = *presenter->openAlerts()[0];
    EXPECT_EQ(alert.title, "\"Sample\" would like to access the microphone.");
    EXPECT_EQ(alert.message, "To record notes.");
    // Asking alone changes nothing. The status stays undetermined until a button is chosen.
    EXPECT_EQ(capture.recordPermission(), RecordPermission::undetermined);

    // This single tap has to answer both waiting requests.
    ASSERT_TRUE(presenter->tapAlertAction("Allow"));
    ASSERT_TRUE(first.waitFor(10) && second.waitFor(10));
    EXPECT_EQ(first.get(), std::make_pair(true, false)) << "granted, delivered off the main thread";
    EXPECT_EQ(second.get(), std::make_pair(true, false));
    EXPECT_EQ(capture.recordPermission(), RecordPermission::granted);
    EXPECT_EQ(store->object(kMicrophoneAllowedKey), nlohmann::json(true));

    HeldAnswer<bool> again;
    capture.requestRecordPermission(again.callback());
    ASSERT_TRUE(again.waitFor(10));
    EXPECT_EQ(again.get(), true);
    // The presentations list still holds the answered alert, so a count of one shows that the
    // third request opened nothing new.
    EXPECT_EQ(presenter->presentations.size(), 1u) << "a stored answer asks nothing";
    EXPECT_EQ(capture.videoAuthorizationStatus(), CaptureAuthorizationStatus::notDetermined) << "the camera is apart";
}

TEST_F(PromptedPermissionsTest, TrackingDeniedIsKeptAndNoWindowMeansNotDetermined) {
    // Takes away the host an alert would be shown on. The request must still be answered, or its
    // caller would wait for good, but nothing may be stored, so that a later request can ask
    // properly.
    presenter->keyWindowTopHost.reset();
    PromptedTrackingConsent consent(deps());
    HeldAnswer<TrackingAuthorizationStatus> noWindow;
    consent.requestAuthorization(noWindow.callback());
    ASSERT_TRUE(noWindow.waitFor(10));
    EXPECT_EQ(noWindow.get(), TrackingAuthorizationStatus::notDetermined);
    EXPECT_EQ(consent.authorizationStatus(), TrackingAuthorizationStatus::notDetermined) << "nothing stored";
    EXPECT_EQ(console->lines().size(), 1u);

    // The same consent object asks now that a host is back, which shows that the answer given
    // without a window was not remembered.
    presenter->keyWindowTopHost = HostInfo{{390, 844}};
    HeldAnswer<TrackingAuthorizationStatus> answered;
    consent.requestAuthorization(answered.callback());
    ASSERT_EQ(presenter->openAlerts().size(), 1u);
    EXPECT_EQ(presenter->openAlerts()[0]->title,
              "Allow \"Sample\" to track your activity across other companies' apps and websites?");
    ASSERT_TRUE(presenter->tapAlertAction("Don't Allow"));
    ASSERT_TRUE(answered.waitFor(10));
    EXPECT_EQ(answered.get(), TrackingAuthorizationStatus::denied);
    EXPECT_EQ(consent.authorizationStatus(), TrackingAuthorizationStatus::denied);
}

TEST_F(PromptedPermissionsTest, ARequestFromAWorkerAsksOnTheMainQueueAndTheScriptAnswersIt) {
    TempFolder folder;
    DialogScript script;
    script.answers.push_back({"Allow", {}});
    script.record = folder / "record.jsonl";
    // This presenter shares the fixture's queue, so one runUntilIdle drives both the question and
    // the scripted handler.
    auto scripted = std::make_shared<GtkPresenter>(
        GtkPresenter::Options{.queue = queue, .console = console, .script = std::move(script)});
    auto d = deps();
    d.presenter = scripted;
    PromptedCapturePermission capture(d);
    HeldAnswer<bool> granted;
    // Joining at once works only because the request returns without waiting for its answer. The
    // queue is not running yet, so a request that waited would hang the test here.
    std::thread([&] { capture.requestVideoAccess(granted.callback()); }).join();
    EXPECT_TRUE(readLines(folder / "record.jsonl").empty()) << "the presenter is used on the main queue only";
    queue->runUntilIdle();  // asks
    queue->runUntilIdle();  // the scripted answer's handler
    ASSERT_TRUE(granted.waitFor(10));
    EXPECT_EQ(granted.get(), true);
    EXPECT_EQ(capture.videoAuthorizationStatus(), CaptureAuthorizationStatus::authorized);
    const auto lines = readLines(folder / "record.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["title"], "\"Sample\" would like to access the camera.");
}

// --- network monitor and worker ----------------------------------------------

TEST(SerialWorker, RunsTasksInOrderOffTheCallingThread) {
    // The worker goes before what its tasks write into: it ends the task
    // under way and drops the rest.
    std::vector<int> order;
    HeldAnswer<std::thread::id> ran;
    SerialWorker worker("twk-test");
    // The tasks write to the vector without a lock. That is sound because the worker runs one task
    // at a time and the test reads the vector only after the marker task below has answered.
    for (int i = 0; i < 50; ++i) worker.post([&order, i] { order.push_back(i); });
    // Posted last, so its answer means that the fifty tasks before it are done. It also reports
    // which thread they ran on.
    worker.post([answer = ran.callback()] { answer(std::this_thread::get_id()); });
    ASSERT_TRUE(ran.waitFor(10));
    EXPECT_NE(ran.get(), std::this_thread::get_id());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

// Availability is looked at first: without it even full connectivity is offline. With it, a merely
// local network is still offline, a limited one counts as online, and a portal has a state of its
// own.
TEST(GioNetworkMonitor, ConnectivityForGioStates) {
    EXPECT_EQ(connectivityFor(false, G_NETWORK_CONNECTIVITY_FULL), NetworkConnectivity::offline);
    EXPECT_EQ(connectivityFor(true, G_NETWORK_CONNECTIVITY_LOCAL), NetworkConnectivity::offline);
    EXPECT_EQ(connectivityFor(true, G_NETWORK_CONNECTIVITY_LIMITED), NetworkConnectivity::online);
    EXPECT_EQ(connectivityFor(true, G_NETWORK_CONNECTIVITY_PORTAL), NetworkConnectivity::captivePortal);
    EXPECT_EQ(connectivityFor(true, G_NETWORK_CONNECTIVITY_FULL), NetworkConnectivity::online);
}

TEST(GioNetworkMonitor, ReportsTheCurrentConnectivityThenEveryChangeOnItsOwnThread) {
    // GIO keeps ownership of the default monitor, so the test must not release it.
    GNetworkMonitor* gio = g_network_monitor_get_default();
    // Taken before the monitor under test starts, with the same mapping that the previous test
    // checks, so the first report can be compared on any machine.
    const NetworkConnectivity current =
        connectivityFor(g_network_monitor_get_network_available(gio), g_network_monitor_get_connectivity(gio));
    std::mutex mutex;
    std::vector<std::pair<NetworkConnectivity, bool>> reports;  // connectivity, flag already written
    std::set<std::thread::id> threads;
    // Gone before what its reports write into: it finishes a report under way.
    GioNetworkMonitor monitor;
    // The flag is read inside the report itself, because reading it later could not show which was
    // written first. It must be true for online and false for the other states, a captive portal
    // included.
    monitor.start([&](NetworkConnectivity status) {
        std::lock_guard lock(mutex);
        reports.emplace_back(status, monitor.lastReportOnline() == (status == NetworkConnectivity::online));
        threads.insert(std::this_thread::get_id());
    });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return reports.size();
    };
    // Waits for the first report before sending the signal, so that the two cannot be mistaken for
    // each other.
    ASSERT_TRUE(spinUntil([&] { return count() >= 1; }));
    // Sends GIO's change signal by hand with the availability as it stands. The state need not
    // differ from before, and a second report is still expected.
    g_signal_emit_by_name(gio, "network-changed", g_network_monitor_get_network_available(gio));
    ASSERT_TRUE(spinUntil([&] { return count() >= 2; }));
    // Declared after the monitor, so the lock is released before the monitor is destroyed. In the
    // other order, a report under way would wait for the mutex while the monitor waited for the
    // report.
    std::lock_guard lock(mutex);
    EXPECT_EQ(reports[0].first, current);
    for (const auto& [status, flagFirst] : reports) EXPECT_TRUE(flagFirst) << "the flag is written before the report";
    ASSERT_EQ(threads.size(), 1u) << "one serial queue";
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}
