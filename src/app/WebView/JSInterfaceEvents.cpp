/*
 * Translates between page action names and enum cases. Case to name is an array lookup by the
 * case's number; name to case is a binary search in a sorted copy of the same table, built on
 * first use. Both directions therefore depend on the table's order matching the enum's.
 */
#include "WebView/JSInterfaceEvents.h"

#include <algorithm>

namespace twk::app {

namespace {

using E = JSInterfaceEvents;

// Entry i must name the case with value i: share is the fifth case, value 4, and its name stands
// at index 4.
constexpr std::array<std::string_view, 25> kNames = {
    "showOfferCard",
    "hideOfferCard",
    "requestTrackingAuthorization",
    "trackingConsentStatus",
    "share",
    "downloadFile",
    "deviceInfo",
    "getClipBoardData",
    "setClipBoardData",
    "showAppRating",
    "openAppSettingsPage",
    "keepScreenOn",
    "downloadBlob",
    "downloadBlobFile",
    "statusBar",
    "showSpinnerLoader",
    "hideSpinnerLoader",
    "showHideStickyFooter",
    "retryLoadWebsite",
    "hideFloatingActionButton",
    "showFloatingActionButton",
    "getAddOnStatus",
    "closeApp",
    "openNewWindow",
    "firstCallWhenAppStarted",
};

// The names sorted, each with its case, for a binary search per message.
struct Entry {
    std::string_view name;
    E event;
};

std::array<Entry, 25> makeIndex() {
    std::array<Entry, 25> index{};
    for (std::size_t i = 0; i < kNames.size(); ++i) index[i] = {kNames[i], static_cast<E>(i)};
    std::sort(index.begin(), index.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return index;
}

const std::array<Entry, 25>& sortedIndex() {
    static const std::array<Entry, 25> index = makeIndex();
    return index;
}

}  // namespace

const std::array<JSInterfaceEvents, 25> kAllJSInterfaceEvents = [] {
    std::array<JSInterfaceEvents, 25> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<E>(i);
    return all;
}();

std::string_view rawValue(JSInterfaceEvents event) {
    const auto i = static_cast<std::size_t>(event);
    // A number past the table, which a cast can produce, gives an empty view.
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::optional<JSInterfaceEvents> jsInterfaceEvent(std::string_view text) {
    const auto& index = sortedIndex();
    auto it = std::lower_bound(index.begin(), index.end(), text,
                               [](const Entry& e, std::string_view t) { return e.name < t; });
    // The search stops at the first name not less than the text, so equality still has to be
    // checked: "shar" lands on "share" and is refused.
    if (it != index.end() && it->name == text) return it->event;
    return std::nullopt;
}

}  // namespace twk::app
