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

// Folders of the XDG base-directory rules for this app, named by the app:
// "tarnwick" until setAppFolderName names it otherwise (the app's id, for an
// app other than the default one), so two apps never share their settings,
// data or cache.
std::filesystem::path userConfigFolder();  // $XDG_CONFIG_HOME/<name> or ~/.config/<name>
std::filesystem::path userDataFolder();    // $XDG_DATA_HOME/<name> or ~/.local/share/<name>
std::filesystem::path userCacheFolder();   // $XDG_CACHE_HOME/<name> or ~/.cache/<name>
// Names the app's folders. Call once at start-up, before anything reads them;
// a name with a "/", ".", ".." or the empty name is ignored.
void setAppFolderName(std::string name);

}  // namespace twk::platform::desktop
