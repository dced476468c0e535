// The folders of the accessibility gate's socket that killed runs of the app
// leave in the runtime folder: the next start removes those and nothing else.

#include "desktop/AccessibilityGateFolders.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopTestSupport.h"

namespace twk::desktop_app {

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A socket at `path`, listening until it is closed; closed at once, the file
// stays with nobody listening at it, as a killed process leaves it.
int socketAt(const fs::path& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

TEST(AccessibilityGateFolders, AStartRemovesOnlyWhatAKilledRunLeft) {
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getppid());
    enum class Socket { none, dead, listening, file };
    struct Case {
        const char* name;
        std::string folder;  // its name in the runtime folder
        Socket socket;
        bool removed;
        fs::perms mode = fs::perms::owner_all;
        bool more = false;    // it holds another file too
        bool linked = false;  // the name is a link to a folder elsewhere
    };
    const Case cases[] = {
        {"a killed run's, its socket left", "tarnwick-a11y-" + ended + "-a1B2c3", Socket::dead, true},
        {"a run killed before its socket was made", "tarnwick-a11y-" + ended + "-d4E5f6", Socket::none, true},
        {"a running app's", "tarnwick-a11y-" + running + "-g7H8i9", Socket::listening, false},
        {"a running app's, its socket not made yet", "tarnwick-a11y-" + running + "-j1K2l3", Socket::none, false},
        {"an ended process's id, the socket listened at", "tarnwick-a11y-" + ended + "-m4N5o6", Socket::listening,
         false},
        {"an earlier build's, its socket left", "tarnwick-a11y-p7Q8r9", Socket::dead, true},
        {"an earlier build's, listened at", "tarnwick-a11y-s1T2u3", Socket::listening, false},
        {"an earlier build's without a socket", "tarnwick-a11y-v4W5x6", Socket::none, false},
        {"one holding another file", "tarnwick-a11y-" + ended + "-y7Z8a9", Socket::dead, false, fs::perms::owner_all,
         true},
        {"one open to others", "tarnwick-a11y-" + ended + "-b1C2d3", Socket::dead, false,
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
        {"one whose socket is a file", "tarnwick-a11y-" + ended + "-e4F5g6", Socket::file, false},
        {"a link named as one", "tarnwick-a11y-" + ended + "-h7I8j9", Socket::dead, false, fs::perms::owner_all, false,
         true},
        {"a name of another kind", "tarnwick-a11y-" + ended + "-short", Socket::dead, false},
        {"a name with more after it", "tarnwick-a11y-" + ended + "-k1L2m3.old", Socket::dead, false},
    };
    desktop_test::TempFolder scratch;
    const fs::path runtime = scratch / "runtime";
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(runtime);
    std::vector<int> listeners;
    for (const Case& c : cases) {
        const fs::path folder = c.linked ? elsewhere / c.folder : runtime / c.folder;
        fs::create_directories(folder);
        if (c.linked) fs::create_directory_symlink(folder, runtime / c.folder);
        if (c.socket == Socket::file) desktop_test::writeFile(folder / "bus", "");
        else if (c.socket != Socket::none) listeners.push_back(socketAt(folder / "bus", c.socket == Socket::listening));
        if (c.more) desktop_test::writeFile(folder / "notes.txt", "the user's");
        fs::permissions(folder, c.mode);
    }

    const auto removed = clearGateFoldersLeftBehind(runtime.string());
    for (int fd : listeners)
        if (fd >= 0) ::close(fd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::count(removed.begin(), removed.end(), c.folder), c.removed ? 1 : 0);
        EXPECT_EQ(fs::exists(fs::symlink_status(runtime / c.folder)), !c.removed);
        if (c.linked) {
            EXPECT_TRUE(fs::exists(elsewhere / c.folder / "bus")) << "followed the link";
        }
        if (c.more) {
            EXPECT_TRUE(fs::exists(runtime / c.folder / "notes.txt"));
        }
    }
    EXPECT_EQ(removed.size(), static_cast<std::size_t>(std::count_if(std::begin(cases), std::end(cases),
                                                                     [](const Case& c) { return c.removed; })));
}

// A new folder's name carries this process's id, which tells a later start
// whether it is still in use.
TEST(AccessibilityGateFolders, ANewFolderIsNamedByItsProcess) {
    EXPECT_EQ(gateFolderTemplate("/run/user/1000"),
              "/run/user/1000/tarnwick-a11y-" + std::to_string(::getpid()) + "-XXXXXX");
}

}  // namespace twk::desktop_app
