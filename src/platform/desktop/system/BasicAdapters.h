#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/WindowEnvironment.h"

namespace twk::platform::desktop {

// Console lines on standard output, one line each, flushed.
class StdoutConsole final : public Console {
public:
    void log(const std::string& line) override;

private:
    std::mutex mutex_;
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// Ends the process after `beforeExit` (saving what must not be lost) and
// flushing standard streams.
class ExitProcess final : public Process {
public:
    explicit ExitProcess(std::function<void()> beforeExit = {}) : beforeExit_(std::move(beforeExit)) {}
    void exit(int code) override;

private:
    std::function<void()> beforeExit_;
};

// The desktop window as the app sees it: the window size and the safe-area
// insets given on the command line, so a phone's bands can be previewed.
class PreviewWindowEnvironment final : public WindowEnvironment {
public:
    PreviewWindowEnvironment(Size size, EdgeInsets safeArea, double scale)
        : size_(size), safeArea_(safeArea), scale_(scale) {}
    std::vector<WindowInfo> windows() const override;
    double screenScale() const override { return scale_; }
    void setSize(Size size) { size_ = size; }

private:
    Size size_;
    EdgeInsets safeArea_;
    double scale_;
};

// Folders of the XDG base-directory rules for this app.
std::filesystem::path userConfigFolder();  // $XDG_CONFIG_HOME/tarnwick or ~/.config/tarnwick
std::filesystem::path userDataFolder();    // $XDG_DATA_HOME/tarnwick or ~/.local/share/tarnwick
std::filesystem::path userCacheFolder();   // $XDG_CACHE_HOME/tarnwick or ~/.cache/tarnwick

}  // namespace twk::platform::desktop
