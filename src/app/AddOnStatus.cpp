/*
 * Works out from the configuration which add-ons are on and answers the page's question about one
 * of them. Small helpers reduce switches, records and lists to a yes or no, the map collects these
 * by name, and the reply is built from a map made anew for the question, so it follows the current
 * configuration.
 */
#include "AddOnStatus.h"

#include <type_traits>

#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"

namespace twk::app {

namespace {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A switch counts only when it is there and true.
template <class T>
bool isOn(const T& value) {
    // An optional is unwrapped and asked again. The choice is made at compile time because a plain
    // bool has no has_value and would not compile in the first branch.
    if constexpr (IsOptional<T>::value) return value.has_value() && isOn(*value);
    else return static_cast<bool>(value);
}

// A record's switch; an absent record is off.
template <class Record, class Field>
bool isOn(const std::optional<Record>& record, Field Record::*field) {
    // The field goes through the other overload, so it may be a bool or an optional one; a record
    // that is present but lacks its switch is off.
    return record.has_value() && isOn((*record).*field);
}

// A list counts by its entries, empty entries included; an absent list is empty.
template <class List>
bool hasEntries(const std::optional<List>& list) {
    return list.has_value() && !list->empty();
}

}  // namespace

AddOnStatusMap addOnStatusMap(const core::TarnwickConfigData* config) {
    AddOnStatusMap map;
    // Set before the null check, so this one is on even without a configuration.
    map.set(AddOnName::CALENDER, true);
    if (!config) return map;
    const core::TarnwickConfigData& c = *config;
    using A = AddOnName;
    map.set(A::ONESIGNAL, c.oneSignalId.has_value() && !c.oneSignalId->empty());
    map.set(A::FIREBASE_NOTIFICATION, isOn(c.enableFirebaseNotification));
    map.set(A::FIREBASE_ANALYTICS, isOn(c.enableFirebaseEvents));
    map.set(A::IN_APP_PURCHASE, isOn(c.enableInAppPurchase));
    map.set(A::BARCODE_SCANNING, isOn(c.enableBarcode));
    map.set(A::BACKGROUND_LOCATION, isOn(c.enableBackgroundLocation));
    map.set(A::BIOMETRIC_AUTHENTICATION, isOn(c.biometricAuth, &core::BiometricAuth::enable));
    map.set(A::HAPTIC_FEEDBACK, isOn(c.enableHapticEffect));
    map.set(A::OFFER_CARD, isOn(c.offerCard, &core::OfferCard::enabled));
    map.set(A::APPSFLYER, isOn(c.appsflyer, &core::Appsflyer::enable));
    map.set(A::NATIVE_CONTACTS, isOn(c.enableNativeContacts));
    map.set(A::IN_APP_REVIEW, isOn(c.enableInAppReview));
    map.set(A::FACEBOOK_APP_EVENTS, isOn(c.enableFBAppEvents));
    // Decided by content: a record with no pages is off. Bottom navigation below goes by its
    // switch instead, whatever entries it has.
    map.set(A::ONBOARDING_SCREEN, c.onboarding.has_value() && hasEntries(c.onboarding->pages));
    map.set(A::FLOATING_BUTTON, hasEntries(c.floatingActionButtonData));
    map.set(A::APP_SHORTCUTS, hasEntries(c.appShortcuts));
    map.set(A::SECONDARY_NAVIGATION, c.secondaryFooter.has_value() && hasEntries(c.secondaryFooter->menus));
    map.set(A::BOTTOM_NAVIGATION, isOn(c.stickyFooter, &core::StickyFooter::enable));
    map.set(A::SOCIAL_LOGIN, isOn(c.socialLogin, &core::SocialLogin::enable));
    return map;
}

void getAddOnStatus(const std::optional<std::string>& name) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    // Stays for a missing name, an unknown name and an add-on that is off; the reply is sent in
    // all three cases and looks alike except for the name.
    std::string status = "inactive";
    if (name) {
        if (auto known = addOnName(*name)) {
            const auto map = addOnStatusMap(config ? &*config : nullptr);
            if (map.at(*known)) status = "active";
        }
    }
    core::TarnwickCore::sendDataToWebView(
        {{"addOnName", name ? nlohmann::json(*name) : nlohmann::json(nullptr)}, {"status", status}});
}

}  // namespace twk::app
