#pragma once

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/HeldAnswer.h"

namespace twk::desktop_test {

// A loopback port that nothing listens on (and that no engine blocks).
inline int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "twk-desktop-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Iterates the default main context until `done` holds or a generous real-time
// limit passes (a wait for a condition, not a timing). The result is `done()`.
// Each iteration blocks until an event rather than spinning, so a waiting test
// leaves the processor to what it waits on (a web process, a worker, another
// test on a two-core machine); a ticking source wakes it now and then to look
// at a condition that another thread changes and to honour the limit.
inline bool spinUntil(const std::function<bool()>& done, double limitSeconds = 20) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * G_USEC_PER_SEC);
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Asked once a turn, and its last answer is the one returned: a check
    // that does something (a round trip through a page) is not asked again.
    bool ok = done();
    while (!ok && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    return ok;
}

// Starts an asynchronous call with `start`, which hands the call the
// callback it is given, and runs the main context until the call answers or
// `limitSeconds` pass (give heavy work more); none when it has not answered
// by then. The answer lands where that callback keeps it alive, so one that
// comes after the wait gave up never lands in a caller that has returned.
template <class T, class Start>
std::optional<T> answerOf(Start&& start, double limitSeconds = 20) {
    test_support::HeldAnswer<T> answer;
    std::forward<Start>(start)(answer.callback());
    spinUntil([&] { return answer.has_value(); }, limitSeconds);
    return answer.get();
}

}  // namespace twk::desktop_test
