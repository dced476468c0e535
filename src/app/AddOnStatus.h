#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace twk::core {
struct TarnwickConfigData;
}

namespace twk::app {

// The app's add-on features the page may ask about. Raw value: the case name.
enum class AddOnName {
    ONESIGNAL,
    FIREBASE_NOTIFICATION,
    FIREBASE_ANALYTICS,
    IN_APP_PURCHASE,
    BARCODE_SCANNING,
    BACKGROUND_LOCATION,
    BIOMETRIC_AUTHENTICATION,
    HAPTIC_FEEDBACK,
    OFFER_CARD,
    CALENDER,
    APPSFLYER,
    NATIVE_CONTACTS,
    IN_APP_REVIEW,
    FACEBOOK_APP_EVENTS,
    ONBOARDING_SCREEN,
    FLOATING_BUTTON,
    APP_SHORTCUTS,
    SECONDARY_NAVIGATION,
    BOTTOM_NAVIGATION,
    SOCIAL_LOGIN,
};

extern const std::array<AddOnName, 20> kAllAddOnNames;

std::string_view rawValue(AddOnName name);
// The case named exactly `text` (whole text, case-sensitive), or none.
std::optional<AddOnName> addOnName(std::string_view text);

// Whether each add-on is on, by name.
class AddOnStatusMap {
public:
    bool at(AddOnName name) const { return on_.at(static_cast<std::size_t>(name)); }
    void set(AddOnName name, bool on) { on_.at(static_cast<std::size_t>(name)) = on; }

private:
    std::array<bool, 20> on_{};
};

// Which add-ons `config` switches on; without a record only CALENDER is on.
AddOnStatusMap addOnStatusMap(const core::TarnwickConfigData* config);

// Replies {"addOnName": <the name as received, null when none>, "status":
// "active" | "inactive"} from the shared configuration as it is now.
void getAddOnStatus(const std::optional<std::string>& addOnName);

}  // namespace twk::app
