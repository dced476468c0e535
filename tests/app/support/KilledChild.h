#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace twk::app::testing {

// Runs one test of this executable in a child process that writes a line to
// a pipe after each step it finished, and kills it with SIGKILL once it has
// written `linesBeforeKill` lines. The child finds `environment` set plus
// TWK_KILL_FD, the pipe to write to. Returns every line the child wrote;
// `killedBySignal` says whether SIGKILL ended it.
struct KilledChild {
    std::vector<std::string> lines;
    bool killedBySignal = false;
    int status = 0;
};

inline KilledChild runAndKill(const std::string& gtestFilter,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              std::size_t linesBeforeKill, const std::function<void()>& beforeKill = nullptr) {
    KilledChild result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    const std::string filter = "--gtest_filter=" + gtestFilter;
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        ::close(fds[0]);
        // The child runs its one test whichever shard of the suite its parent is.
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("TWK_KILL_FD", std::to_string(fds[1]).c_str(), 1);
        const char* argv[] = {"tests", filter.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        _exit(5);
    }
    ::close(fds[1]);
    std::string received;
    char buffer[4096];
    std::size_t lineCount = 0;
    while (lineCount < linesBeforeKill) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        lineCount = static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n'));
    }
    if (beforeKill) beforeKill();
    ::kill(child, SIGKILL);
    ::waitpid(child, &result.status, 0);
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    result.killedBySignal = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGKILL;
    for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1)
        result.lines.push_back(received.substr(start, end - start));
    return result;
}

// The child side: the pipe runAndKill gave it, or -1 when the test was not
// started by runAndKill (it should then skip).
inline int killPipe() {
    const char* fd = std::getenv("TWK_KILL_FD");
    return fd ? std::atoi(fd) : -1;
}

// Writes one line to the parent; ends the child when the parent is gone.
inline void reportToParent(int fd, const std::string& text) {
    const std::string line = text + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
}

}  // namespace twk::app::testing
