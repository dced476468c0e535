/*
 * Stands in for the console, clock, windows and icons with values a test can set and inspect. The
 * clock has no time of its own but derives it from the virtual main queue, which must outlive it.
 * The console locks its lines, while the icon provider records requests without a lock.
 */
#include "platform/headless/Doubles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/headless/VirtualMainQueue.h"

namespace twk::platform::headless {

void RecordingConsole::log(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    // Called after the lock is released, so the callback may read the console or log again.
    if (echo) echo(line);
}

std::vector<std::string> RecordingConsole::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool RecordingConsole::contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void RecordingConsole::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

double VirtualClock::now() const { return epoch_ + queue_.now() + offset_; }

// Solves now() for the offset, and time keeps running from there. With epoch 1000 and the queue at
// 5, setNow(2000) stores 995; once the queue reaches 8, now() gives 2003.
void VirtualClock::setNow(double secondsSince1970) { offset_ = secondsSince1970 - epoch_ - queue_.now(); }

FakeWindowEnvironment::FakeWindowEnvironment() {
    WindowInfo window;
    window.isKey = true;
    window.size = {390, 844};
    windowList.push_back(window);
}

std::optional<Image> FakeIconProvider::imageForIconIdentifier(const std::string& identifier, double size,
                                                              const Color& color) {
    // Recorded before the checks, so refused identifiers show up in requests too.
    requests.push_back(identifier);
    if (identifier.find("fa") == std::string::npos) return std::nullopt;
    if (names && !names->resolve(identifier)) return std::nullopt;
    // Clamping keeps each channel within 0 to 255, hence two hex digits: 0.5 becomes 128, written
    // 80.
    auto channel = [](double c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue),
                  channel(color.alpha));
    Image image;
    // The size is cut to a whole number here only: "fa-star" at 24.5 in opaque red gives
    // "icon:fa-star@24#FF0000FF", while width and height keep 24.5.
    image.source = "icon:" + identifier + "@" + std::to_string(static_cast<int>(size)) + hex;
    image.width = size;
    image.height = size;
    return image;
}

std::optional<bool> FakeIconProvider::knowsIconIdentifier(const std::string& identifier) const {
    if (!names) return std::nullopt;
    return names->resolve(identifier).has_value();
}

}  // namespace twk::platform::headless
