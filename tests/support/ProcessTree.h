#pragma once

// The web engine's page processes that run under a process of the tests
// (the app, or the test program itself), found through /proc.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace twk::test_support {

// The whole text of `file`; nothing when it cannot be read through. A
// process that ends after it was listed leaves a stat that is gone, or one
// whose read fails once opened (a stream's read then throws).
inline std::optional<std::string> readWhole(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// The processes under `root` whose name starts with `prefix` (the kernel
// keeps 15 characters of a name). `proc`: the process listing to read, /proc but
// for a test's own.
inline std::vector<pid_t> processesUnder(pid_t root, const std::string& prefix,
                                         const std::filesystem::path& proc = "/proc") {
    std::map<pid_t, pid_t> parentOf;
    std::vector<pid_t> named;
    for (const auto& entry : std::filesystem::directory_iterator(proc)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const auto read = readWhole(entry.path() / "stat");
        if (!read) continue;  // the process has ended
        const std::string& stat = *read;
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const pid_t pid = std::stoi(name);
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parentOf[pid] = parent;
        if (stat.compare(open + 1, prefix.size(), prefix) == 0) named.push_back(pid);
    }
    std::vector<pid_t> out;
    for (const pid_t page : named) {
        for (pid_t at = page; at > 1 && parentOf.count(at); at = parentOf[at]) {
            if (at == root) {
                out.push_back(page);
                break;
            }
        }
    }
    return out;
}

// The engine's page processes under `root`.
inline std::vector<pid_t> webProcessesUnder(pid_t root, const std::filesystem::path& proc = "/proc") {
    return processesUnder(root, "WebKitWebProces", proc);
}

}  // namespace twk::test_support
