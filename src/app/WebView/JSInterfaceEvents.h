#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace twk::app {

// The page actions the app itself knows. Each case's raw value is its own name;
// a text names a case only by exact, case-sensitive match of the whole text.
enum class JSInterfaceEvents {
    showOfferCard,
    hideOfferCard,
    requestTrackingAuthorization,
    trackingConsentStatus,
    share,
    downloadFile,
    deviceInfo,
    getClipBoardData,
    setClipBoardData,
    showAppRating,
    openAppSettingsPage,
    keepScreenOn,
    downloadBlob,
    downloadBlobFile,
    statusBar,
    showSpinnerLoader,
    hideSpinnerLoader,
    showHideStickyFooter,
    retryLoadWebsite,
    hideFloatingActionButton,
    showFloatingActionButton,
    getAddOnStatus,
    closeApp,
    openNewWindow,
    firstCallWhenAppStarted,
};

// Every case in declaration order.
extern const std::array<JSInterfaceEvents, 25> kAllJSInterfaceEvents;

// The case's name as the page writes it.
std::string_view rawValue(JSInterfaceEvents event);

// The case named exactly `text`, or none.
std::optional<JSInterfaceEvents> jsInterfaceEvent(std::string_view text);

}  // namespace twk::app
