#pragma once

#include <string>
#include <utility>

namespace twk::app {

// The title and message of the main screen's alert. Both are fixed at
// creation; the screen replaces the whole record before each alert.
class AlertData {
public:
    AlertData(std::string title, std::string message) : title_(std::move(title)), message_(std::move(message)) {}

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }

private:
    std::string title_;
    std::string message_;
};

}  // namespace twk::app
