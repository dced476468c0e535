#pragma once

#include <map>
#include <string>

namespace twk::app {

// The title-bar look of the inbox and downloads screens.
struct NotificationScreenConfig {
    std::string titleBarBgColor;
    std::string titleBarContentColor;
    std::string title;
    friend bool operator==(const NotificationScreenConfig&, const NotificationScreenConfig&) = default;
};

// Replaces each field of `config` whose name is a key of `params`.
void applyTitleBarParams(NotificationScreenConfig& config, const std::map<std::string, std::string>& params);
// The query parameters of a link (an item without a value counts as empty).
std::map<std::string, std::string> linkQueryParams(const std::string& url);

}  // namespace twk::app
