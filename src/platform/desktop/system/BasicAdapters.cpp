#include "platform/desktop/system/BasicAdapters.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace twk::platform::desktop {

void StdoutConsole::log(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void ExitProcess::exit(int code) {
    if (beforeExit_) beforeExit_();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

std::vector<WindowInfo> PreviewWindowEnvironment::windows() const {
    WindowInfo info;
    info.isKey = true;
    info.size = size_;
    info.safeAreaInsets = safeArea_;
    return {info};
}

namespace {
std::filesystem::path xdgFolder(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v) return std::filesystem::path(v) / "tarnwick";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / fallback / "tarnwick";
}
}  // namespace

std::filesystem::path userConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path userDataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace twk::platform::desktop
