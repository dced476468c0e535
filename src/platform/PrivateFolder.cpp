/*
 * Strips group and other access from the app's own folders, and gives files meant for the user
 * their ordinary mode. The two meet in startingMask: keepNewFilesPrivate saves the old mask there,
 * and giveUserFileMode reads it through userFileMask.
 */
#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace twk::platform {

namespace fs = std::filesystem;

namespace {

// True only when the mode really changed. 0644 becomes 0600 and 04755 becomes 0700, while 0600 is
// left without a chmod.
bool tighten(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const mode_t kept = st.st_mode & 0700;
    if ((st.st_mode & 07777) == kept) return false;
    return ::chmod(path.c_str(), kept) == 0;
}

// The mask keepNewFilesPrivate replaced; -1 until it runs.
std::atomic<int> startingMask{-1};

// The process's mask, read without changing it (a umask() round trip would
// let another thread make a file under the wrong one).
mode_t currentMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

}  // namespace

std::size_t keepPrivate(const fs::path& folder, std::size_t maxEntries) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder is tightened separately because the iterator yields only what lies inside it.
    std::size_t changed = tighten(folder) ? 1 : 0;
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && seen < maxEntries; it.increment(ec), ++seen)
        if (tighten(it->path())) ++changed;
    return changed;
}

void keepNewFilesPrivate() {
    int unset = -1;
    // A second call still runs umask, which returns 077, but the exchange fails since the value is
    // no longer -1.
    startingMask.compare_exchange_strong(unset, static_cast<int>(::umask(077)));
}

mode_t userFileMask() {
    const int mask = startingMask.load();
    return mask >= 0 ? static_cast<mode_t>(mask) : currentMask();
}

bool giveUserFileMode(const fs::path& file) {
    // Non-blocking, so opening a FIFO does not wait for a writer. The checks and the mode change
    // then use this one descriptor, whatever happens to the path.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // With a mask of 022 the file gets 0644; with 077, 0600.
    const bool done = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      ::fchmod(fd, 0666 & ~userFileMask()) == 0;
    ::close(fd);
    return done;
}

}  // namespace twk::platform
