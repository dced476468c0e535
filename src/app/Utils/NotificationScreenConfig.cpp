/*
 * Reads a link's query into a map and copies the title-bar entries among them into a screen's
 * settings.
 */
#include "Utils/NotificationScreenConfig.h"

#include "platform/values/Url.h"

namespace twk::app {

void applyTitleBarParams(NotificationScreenConfig& config, const std::map<std::string, std::string>& params) {
    // A key that is present with an empty value still overwrites the field.
    if (auto it = params.find("title"); it != params.end()) config.title = it->second;
    if (auto it = params.find("titleBarBgColor"); it != params.end()) config.titleBarBgColor = it->second;
    if (auto it = params.find("titleBarContentColor"); it != params.end()) config.titleBarContentColor = it->second;
}

std::map<std::string, std::string> linkQueryParams(const std::string& url) {
    std::map<std::string, std::string> params;
    if (auto parsed = platform::Url::parse(url))
        for (const auto& item : parsed->queryItems()) params.emplace(item.name, item.value.value_or(""));
    return params;
}

}  // namespace twk::app
