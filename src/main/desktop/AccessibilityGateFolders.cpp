#include "desktop/AccessibilityGateFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::desktop_app {

namespace {

constexpr std::string_view kPrefix = "tarnwick-a11y-";
constexpr const char* kSocket = "bus";
// mkdtemp puts letters and digits in place of its six X.
constexpr std::size_t kRandomChars = 6;

bool letterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

struct GateName {
    std::optional<pid_t> process;  // none: a name of before, without it
};

// What a name in the runtime folder says of the gate folder it names; none
// when it names none.
std::optional<GateName> gateName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    if (name.size() < kRandomChars) return std::nullopt;
    for (char c : name.substr(name.size() - kRandomChars))
        if (!letterOrDigit(c)) return std::nullopt;
    name.remove_suffix(kRandomChars);
    if (name.empty()) return GateName{};
    if (!name.ends_with('-')) return std::nullopt;
    name.remove_suffix(1);
    // A process id as the kernel writes it: digits, no leading zero.
    if (name.empty() || name.size() > 9 || name.front() == '0') return std::nullopt;
    pid_t process = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        process = process * 10 + (c - '0');
    }
    return GateName{process};
}

// Whether process `process` has surely ended (one of another user's counts as
// running).
bool ended(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

// Whether the socket in the folder open as `folder` refuses a connection:
// nothing listens there. Reached through the open folder, so nothing put in
// the folder's place meanwhile is followed; a socket whose listener is busy
// (its queue full) listens.
bool nobodyListens(int folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written =
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, kSocket);
    if (written <= 0 || static_cast<std::size_t>(written) >= sizeof address.sun_path) return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool refused =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

enum class Holds { nothing, socket, other };

// What the folder open as `folder` holds: nothing, only the gate's socket (a
// socket of the user's own), or anything else.
Holds contentOf(int folder) {
    const int listing = ::dup(folder);
    if (listing < 0) return Holds::other;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return Holds::other;
    }
    Holds holds = Holds::nothing;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat socket {};
        if (name != kSocket || ::fstatat(folder, kSocket, &socket, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISSOCK(socket.st_mode) || socket.st_uid != ::geteuid()) {
            holds = Holds::other;
            break;
        }
        holds = Holds::socket;
    }
    ::closedir(entries);
    return holds;
}

// Removes gate folder `name` of the runtime folder open as `runtime` when an
// earlier run surely left it; whether it did.
bool removeIfLeftBehind(int runtime, const char* name, const GateName& gate) {
    // A folder process that is still running is in use, whatever it holds.
    if (gate.process && !ended(*gate.process)) return false;
    const int folder = ::openat(runtime, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat shape {};
    bool gone = false;
    if (::fstat(folder, &shape) == 0 && shape.st_uid == ::geteuid() && (shape.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        const Holds holds = contentOf(folder);
        // A folder of before without a socket may be one being made.
        const bool left = holds == Holds::socket ? nobodyListens(folder) : holds == Holds::nothing && gate.process;
        if (left && (holds == Holds::nothing || ::unlinkat(folder, kSocket, 0) == 0))
            gone = ::unlinkat(runtime, name, AT_REMOVEDIR) == 0;
    }
    ::close(folder);
    return gone;
}

}  // namespace

std::string gateFolderTemplate(const std::string& runtimeFolder) {
    return runtimeFolder + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
}

std::vector<std::string> clearGateFoldersLeftBehind(const std::string& runtimeFolder) {
    std::vector<std::string> removed;
    const int runtime = ::open(runtimeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (runtime < 0) return removed;
    const int listing = ::dup(runtime);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0) ::close(listing);
        ::close(runtime);
        return removed;
    }
    std::vector<std::pair<std::string, GateName>> gates;
    while (const dirent* entry = ::readdir(entries))
        if (const auto gate = gateName(entry->d_name)) gates.emplace_back(entry->d_name, *gate);
    ::closedir(entries);
    for (const auto& [name, gate] : gates)
        if (removeIfLeftBehind(runtime, name.c_str(), gate)) removed.push_back(name);
    ::close(runtime);
    return removed;
}

}  // namespace twk::desktop_app
