/*
 * Keeps the launcher's quick actions in step with the configuration and opens the link behind a
 * chosen one. Set-up compares the installed items with the configured labels and rewrites them
 * only on a difference. An item carries its label but no URL, so a choice is resolved against the
 * configuration as it stands at that moment.
 */
#include "AppShortcuts.h"

#include <algorithm>
#include <set>

#include "TwkSchemeHandler.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

// Null means no configuration or no list, while a list that is present but empty comes back
// non-null, hence the separate empty checks. The pointer reaches into the shared configuration, so
// use it at once and don't keep it.
const std::vector<core::AppShortcutData>* configuredShortcuts() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || !config->appShortcuts) return nullptr;
    return &*config->appShortcuts;
}

}  // namespace

void setupAppShortCut() {
    const auto* configured = configuredShortcuts();
    if (!configured || configured->empty()) return;
    auto& port = *platform::services().shortcuts;
    if (shouldUpdateAppShortcut(port.shortcutItems())) port.setShortcutItems(getUpdatedAppShortcuts());
}

bool shouldUpdateAppShortcut(const std::vector<platform::ShortcutItem>& existingShortcuts) {
    const auto* configured = configuredShortcuts();
    if (!configured || configured->empty()) return false;
    std::vector<std::string> labels;
    for (const auto& entry : *configured)
        if (!entry.label.value_or("").empty()) labels.push_back(*entry.label);
    // The count catches removed entries, which the label search can't: with Home, News and Old
    // installed and Home and News configured, both labels are found, yet 3 differs from 2.
    if (existingShortcuts.size() != labels.size()) return true;
    std::set<std::string> installed;
    for (const auto& item : existingShortcuts) installed.insert(item.type);
    return std::ranges::any_of(labels, [&](const std::string& label) { return !installed.contains(label); });
}

std::string shortcutIconName(const std::string& fileName) {
    std::string last;
    std::size_t begin = 0;
    while (begin <= fileName.size()) {
        std::size_t end = fileName.find('/', begin);
        if (end == std::string::npos) end = fileName.size();
        // Empty parts never overwrite the last name: "icons/home.png" gives "home.png",
        // "icons/home/" gives "home", and "" or "//" gives "". The extension stays.
        if (end > begin) last = fileName.substr(begin, end - begin);
        begin = end + 1;
    }
    return last;
}

std::vector<platform::ShortcutItem> getUpdatedAppShortcuts() {
    std::vector<platform::ShortcutItem> items;
    const auto* configured = configuredShortcuts();
    if (!configured) return items;
    for (const auto& entry : *configured) {
        const std::string label = entry.label.value_or("");
        items.push_back({.type = label,
                         .localizedTitle = label,
                         .localizedSubtitle = std::nullopt,
                         .iconName = shortcutIconName(entry.fileName.value_or(""))});
    }
    return items;
}

bool handleShortCutItem(const platform::ShortcutItem& item) {
    const auto* configured = configuredShortcuts();
    if (!configured) return false;
    // An entry without a label is passed over, even for an item whose type is empty.
    const auto match = std::ranges::find_if(
        *configured, [&](const core::AppShortcutData& entry) { return entry.label && *entry.label == item.type; });
    // The search stops at the first equal label, so if that entry has no URL the result is false
    // even when a later duplicate has one.
    if (match == configured->end() || !match->url) return false;
    if (match->url->starts_with("twk://")) TwkSchemeHandler::shared().handleTwkScheme(*match->url);
    else core::TarnwickCore::notifyOpenUrl(*match->url);
    return true;
}

}  // namespace twk::app
