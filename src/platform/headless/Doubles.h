#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/IconNames.h"
#include "platform/Icons.h"
#include "platform/Process.h"
#include "platform/WindowEnvironment.h"

namespace twk::platform::headless {

class VirtualMainQueue;

// Keeps every line; optionally echoes them to a callback (the scenario runner).
class RecordingConsole final : public Console {
public:
    void log(const std::string& line) override;
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    void clear();
    std::function<void(const std::string&)> echo;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Wall time that follows the virtual main queue: `epoch` plus the queue's
// virtual seconds plus any offset a test sets.
class VirtualClock final : public Clock {
public:
    VirtualClock(const VirtualMainQueue& queue, double epoch) : queue_(queue), epoch_(epoch) {}
    double now() const override;
    void setNow(double secondsSince1970);
    void shift(double seconds) { offset_ += seconds; }

private:
    const VirtualMainQueue& queue_;
    double epoch_;
    double offset_ = 0;
};

class RecordingProcess final : public Process {
public:
    void exit(int code) override { exitCode = code; }
    std::optional<int> exitCode;
};

class FakeWindowEnvironment final : public WindowEnvironment {
public:
    FakeWindowEnvironment();
    std::vector<WindowInfo> windows() const override { return windowList; }
    double screenScale() const override { return scale; }

    std::vector<WindowInfo> windowList;
    double scale = 3.0;
};

// Gives an image whose source names the identifier, size and colour, for any
// identifier that looks like an icon-font class ("fa..." words); else none.
// Given a table of names, only for the names it resolves, and it tells which
// names it knows.
class FakeIconProvider final : public IconProvider {
public:
    std::optional<Image> imageForIconIdentifier(const std::string& identifier, double size,
                                                const Color& color) override;
    std::optional<bool> knowsIconIdentifier(const std::string& identifier) const override;
    std::vector<std::string> requests;
    std::optional<IconNameTable> names;
};

}  // namespace twk::platform::headless
