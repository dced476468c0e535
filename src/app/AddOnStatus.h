#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/RawValue.h"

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

}  // namespace twk::app

namespace twk::core {

template <>
struct EnumCases<app::AddOnName> {
    using A = app::AddOnName;
    static constexpr auto values = std::to_array<std::pair<A, std::string_view>>({
        {A::ONESIGNAL, "ONESIGNAL"},
        {A::FIREBASE_NOTIFICATION, "FIREBASE_NOTIFICATION"},
        {A::FIREBASE_ANALYTICS, "FIREBASE_ANALYTICS"},
        {A::IN_APP_PURCHASE, "IN_APP_PURCHASE"},
        {A::BARCODE_SCANNING, "BARCODE_SCANNING"},
        {A::BACKGROUND_LOCATION, "BACKGROUND_LOCATION"},
        {A::BIOMETRIC_AUTHENTICATION, "BIOMETRIC_AUTHENTICATION"},
        {A::HAPTIC_FEEDBACK, "HAPTIC_FEEDBACK"},
        {A::OFFER_CARD, "OFFER_CARD"},
        {A::CALENDER, "CALENDER"},
        {A::APPSFLYER, "APPSFLYER"},
        {A::NATIVE_CONTACTS, "NATIVE_CONTACTS"},
        {A::IN_APP_REVIEW, "IN_APP_REVIEW"},
        {A::FACEBOOK_APP_EVENTS, "FACEBOOK_APP_EVENTS"},
        {A::ONBOARDING_SCREEN, "ONBOARDING_SCREEN"},
        {A::FLOATING_BUTTON, "FLOATING_BUTTON"},
        {A::APP_SHORTCUTS, "APP_SHORTCUTS"},
        {A::SECONDARY_NAVIGATION, "SECONDARY_NAVIGATION"},
        {A::BOTTOM_NAVIGATION, "BOTTOM_NAVIGATION"},
        {A::SOCIAL_LOGIN, "SOCIAL_LOGIN"},
    });
};
// The status map is indexed by a name's value.
static_assert(casesInDeclarationOrder<app::AddOnName>());

}  // namespace twk::core

namespace twk::app {

constexpr std::string_view rawValue(AddOnName name) { return core::rawValue(name); }
// The case named exactly `text` (whole text, case-sensitive), or none.
constexpr std::optional<AddOnName> addOnName(std::string_view text) { return core::fromRawValue<AddOnName>(text); }

// Whether each add-on is on, by name.
class AddOnStatusMap {
public:
    bool at(AddOnName name) const { return on_.at(static_cast<std::size_t>(name)); }
    void set(AddOnName name, bool on) { on_.at(static_cast<std::size_t>(name)) = on; }

private:
    std::array<bool, core::EnumCases<AddOnName>::values.size()> on_{};
};

// Which add-ons `config` switches on; without a record only CALENDER is on.
AddOnStatusMap addOnStatusMap(const core::TarnwickConfigData* config);

// Replies {"addOnName": <the name as received, null when none>, "status":
// "active" | "inactive"} from the shared configuration as it is now.
void getAddOnStatus(const std::optional<std::string>& addOnName);

}  // namespace twk::app
