#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PrivateFolder.h"

namespace twk::platform {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What an earlier run (or another program) left open to other users is
// closed up, down the whole tree; what lies behind a link is not touched.
TEST(KeepPrivate, ClosesTheFolderAndEverythingInItToOthersWithoutFollowingLinks) {
    std::string pattern = (fs::temp_directory_path() / "twk-private-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path app = root / "data" / "app";
    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << "not the app's";
    ::chmod(outside.c_str(), 0644);
    fs::create_directories(app / "web" / "storage");
    for (const auto& file : {app / "Tarnwick.sqlite", app / "web" / "cookies.sqlite", app / "web" / "storage" / "x"})
        std::ofstream(file) << "data";
    fs::create_symlink(outside, app / "link");
    struct Entry {
        fs::path path;
        unsigned before, after;
    };
    const std::vector<Entry> entries = {
        {app, 0755, 0700},
        {app / "web", 0775, 0700},
        {app / "web" / "storage", 02777, 0700},
        {app / "Tarnwick.sqlite", 0644, 0600},
        {app / "web" / "cookies.sqlite", 0666, 0600},
        {app / "web" / "storage" / "x", 04755, 0700},
    };
    for (const auto& e : entries) ASSERT_EQ(::chmod(e.path.c_str(), e.before), 0) << e.path;

    EXPECT_EQ(keepPrivate(app), entries.size());
    for (const auto& e : entries) EXPECT_EQ(modeOf(e.path), e.after) << e.path;
    EXPECT_EQ(modeOf(outside), 0644u) << "a link is not followed";
    EXPECT_EQ(keepPrivate(app), 0u) << "nothing left to close";

    // A folder not there yet is made, the owner's alone.
    keepPrivate(root / "cache" / "app");
    EXPECT_TRUE(fs::is_directory(root / "cache" / "app"));
    EXPECT_EQ(modeOf(root / "cache" / "app"), 0700u);
    fs::remove_all(root);
}

// The app's own new files are the user's alone, while a file it saves for
// the user gets the mode the mask the user started it with gives; a link is
// not followed. In a child process: the mask is the whole process's.
TEST(UserFileMask, NewFilesAreTheUsersAloneAndTheUsersFilesGetTheUsersMode) {
    std::string pattern = (fs::temp_directory_path() / "twk-mask-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path failed = root / "failed";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream out(failed);
        const auto check = [&out](bool ok, const char* what) {
            if (!ok) out << what << "\n";
        };
        ::umask(027);
        keepNewFilesPrivate();
        keepNewFilesPrivate();  // a second call keeps the first one's mask
        check(userFileMask() == 027, "the user's mask is the one the process started with");
        std::ofstream(root / "own") << "x";
        check(modeOf(root / "own") == 0600, "a new file is the user's alone");
        fs::create_directory(root / "folder");
        check(modeOf(root / "folder") == 0700, "a new folder is the user's alone");
        check(giveUserFileMode(root / "own") && modeOf(root / "own") == 0640, "a saved file gets the user's mode");
        std::ofstream(root / "behind") << "x";
        fs::create_symlink(root / "behind", root / "link");
        check(!giveUserFileMode(root / "link") && modeOf(root / "behind") == 0600, "a link is not followed");
        check(!giveUserFileMode(root / "folder") && modeOf(root / "folder") == 0700, "a folder is not a file");
        check(!giveUserFileMode(root / "missing"), "a missing file is not made");
        out.close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(failed);
    const std::string failures((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(failures, "");
    EXPECT_FALSE(fs::exists(root / "missing"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace twk::platform
