#pragma once

#include <optional>
#include <string>
#include <vector>

namespace twk::platform {

// One quick action offered from the app's launcher entry.
struct ShortcutItem {
    std::string type{};  // the identity a choice is resolved by
    std::string localizedTitle{};
    std::optional<std::string> localizedSubtitle{};
    std::string iconName{};  // a template image of the app's packaged images; empty for none
    friend bool operator==(const ShortcutItem&, const ShortcutItem&) = default;
};

// The quick actions the system keeps for the app between launches.
class ShortcutsPort {
public:
    virtual ~ShortcutsPort() = default;
    // The installed quick actions; empty when none are.
    virtual std::vector<ShortcutItem> shortcutItems() const = 0;
    // Replaces the installed quick actions.
    virtual void setShortcutItems(const std::vector<ShortcutItem>& items) = 0;
};

}  // namespace twk::platform
