// The desktop program's command line as a person types it, and the starts
// that end before any window: what it prints and the status it ends with.
// No session bus is needed; a start that goes as far as its folders needs the
// display (the toolkit starts as the application registers).
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/DesktopTestSupport.h"

namespace {

namespace fs = std::filesystem;
using twk::desktop_test::TempFolder;
using twk::desktop_test::writeFile;

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The program with `arguments`, its folders under `folder`, without a session
// bus (and without a display unless `display`), run to its end.
ProgramRun runProgram(const TempFolder& folder, const std::vector<std::string>& arguments, bool display = false) {
    std::vector<char*> argv{const_cast<char*>(TWK_TARNWICK_BINARY)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char** envp = g_get_environ();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "TWK_APPLICATION_ID"}) envp = g_environ_unsetenv(envp, name);
    if (!display)
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) envp = g_environ_unsetenv(envp, name);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        envp = g_environ_setenv(envp, name, (folder / name).c_str(), TRUE);
    ProgramRun run;
    char* out = nullptr;
    char* err = nullptr;
    int wait = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(folder.path().c_str(), argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                  &err, &wait, &error);
    g_strfreev(envp);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    g_clear_error(&error);
    run.out = out ? out : "";
    run.err = err ? err : "";
    g_free(out);
    g_free(err);
    if (ran && WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
    return run;
}

// A word the program does not know, or a value it cannot take, is named in a
// line before the usage line; the commands that only print the app's name or
// folders print nothing else, whatever image the configuration names; a start
// without a display says why it cannot show the app.
TEST(DesktopCommandLine, SaysWhatItCouldNotFollowAndNothingTheCommandDoesNotNeed) {
    TempFolder folder;
    // The demo's configuration as scripts/run makes it; its icon lies in
    // the demo's resources, which no row names.
    std::ifstream in(fs::path(TWK_SOURCE_DIR) / "examples" / "demo" / "config.template.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text.replace(text.find("@PORT@"), 6, "8080");
    ASSERT_NE(text.find("\"icon\": \"icons/app.svg\""), std::string::npos) << "the demo names no image";
    const std::string demo = folder / "config.json";
    writeFile(demo, text);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string firstLine;  // of the error output; of the output where that is empty
    };
    const Case cases[] = {
        {{"--config", demo, "--resource", "examples/demo"}, 2, "tarnwick: unknown option --resource"},
        {{"--config", demo, "--size"}, 2, "tarnwick: --size needs a value"},
        {{"--config", demo, "--size", "wide"}, 2, "tarnwick: not a value for --size: wide"},
        {{"--config", demo, "--exit-after", "-1"}, 2, "tarnwick: not a value for --exit-after: -1"},
        // A word with a dash in front is an option, whatever follows it: never a URL to open.
        {{"--config", demo, "-h"}, 2, "tarnwick: unknown option -h"},
        {{"--config", demo, "-version"}, 2, "tarnwick: unknown option -version"},
        {{"-", "--config", demo}, 2, "tarnwick: unknown option -"},
        {{"--config", demo, "--paths"}, 0, "app id: org.tarnwick.app"},
        {{"--config", demo, "--version"}, 0, "Tarnwick 1.0.0"},
        // Without a display no window can say what is wrong with the
        // configuration: the line that names it comes first.
        {{"--config", folder / "missing.json"},
         1,
         "Configuration not loaded from " + (folder / "missing.json").string() + ": the file does not exist"},
        {{"--config", demo}, 1, "tarnwick: no display to show the app on (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += " " + a;
        SCOPED_TRACE("tarnwick" + line);
        const ProgramRun run = runProgram(folder, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine) << run.out;
        } else {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine) << run.err;
            // A command line it could not follow is answered with the usage too.
            EXPECT_EQ(run.err.find("\nusage: tarnwick ") != std::string::npos, c.status == 2) << run.err;
        }
    }
}

// A start that cannot lock the app's folders ends with status 1 and a line
// naming the object at fault and why, and leaves that object as it was.
TEST(DisplayCommandLine, AStartThatCannotLockItsFoldersNamesThePathAtFault) {
    struct Case {
        const char* name;
        const char* atFault;  // in the test's folder
        bool folder;          // a folder there, else a plain file
        std::string why;      // after "tarnwick: ", with PATH for what is at fault
    };
    const Case cases[] = {
        {"the settings folder a plain file", "XDG_CONFIG_HOME/tarnwick", false,
         "cannot make the folder PATH: PATH is a file, not a folder"},
        {"the data folder a plain file", "XDG_DATA_HOME/tarnwick", false,
         "cannot make the folder PATH: PATH is a file, not a folder"},
        {"the lock a folder", "XDG_CONFIG_HOME/tarnwick/instance.lock", true,
         "PATH is a folder, not the app's lock file: move it away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        writeFile(folder / "config.json", R"({"launchUrl": "https://site.test/"})");
        const fs::path atFault = folder / c.atFault;
        fs::create_directories(atFault.parent_path());
        if (c.folder) fs::create_directories(atFault);
        else writeFile(atFault, "x");
        std::string expected = "tarnwick: " + c.why;
        for (auto at = expected.find("PATH"); at != std::string::npos; at = expected.find("PATH", at))
            expected.replace(at, 4, atFault.string());
        for (int start = 1; start <= 2; ++start) {
            const ProgramRun run = runProgram(folder, {"--config", (folder / "config.json").string()}, true);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(expected + "\n"), std::string::npos) << run.err;
        }
        EXPECT_EQ(fs::is_directory(atFault), c.folder) << "what was at fault was changed";
    }
}

}  // namespace
