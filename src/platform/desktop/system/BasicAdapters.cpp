#include "platform/desktop/system/BasicAdapters.h"

#include <glib.h>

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
// Set once at start-up, before any thread could read it.
std::string& appFolderName() {
    static std::string name = "tarnwick";
    return name;
}
}  // namespace

void setAppFolderName(std::string name) {
    // A name that would climb out of the XDG folders (or be one of them) keeps the old one.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return;
    appFolderName() = std::move(name);
}

// GLib reads the XDG variables once, on the first call, as the rest of the
// desktop stack does.
std::filesystem::path userConfigFolder() { return std::filesystem::path(g_get_user_config_dir()) / appFolderName(); }
std::filesystem::path userDataFolder() { return std::filesystem::path(g_get_user_data_dir()) / appFolderName(); }
std::filesystem::path userCacheFolder() { return std::filesystem::path(g_get_user_cache_dir()) / appFolderName(); }

}  // namespace twk::platform::desktop
