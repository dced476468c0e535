#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "core/RawValue.h"

namespace twk::app {

// The page actions the app itself knows. Each case's raw value is its own name;
// a text names a case only by exact, case-sensitive match of the whole text.
// What each one does is its row in the page-action table (WebView/PageActions).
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

}  // namespace twk::app

namespace twk::core {

template <>
struct EnumCases<app::JSInterfaceEvents> {
    using E = app::JSInterfaceEvents;
    static constexpr auto values = std::to_array<std::pair<E, std::string_view>>({
        {E::showOfferCard, "showOfferCard"},
        {E::hideOfferCard, "hideOfferCard"},
        {E::requestTrackingAuthorization, "requestTrackingAuthorization"},
        {E::trackingConsentStatus, "trackingConsentStatus"},
        {E::share, "share"},
        {E::downloadFile, "downloadFile"},
        {E::deviceInfo, "deviceInfo"},
        {E::getClipBoardData, "getClipBoardData"},
        {E::setClipBoardData, "setClipBoardData"},
        {E::showAppRating, "showAppRating"},
        {E::openAppSettingsPage, "openAppSettingsPage"},
        {E::keepScreenOn, "keepScreenOn"},
        {E::downloadBlob, "downloadBlob"},
        {E::downloadBlobFile, "downloadBlobFile"},
        {E::statusBar, "statusBar"},
        {E::showSpinnerLoader, "showSpinnerLoader"},
        {E::hideSpinnerLoader, "hideSpinnerLoader"},
        {E::showHideStickyFooter, "showHideStickyFooter"},
        {E::retryLoadWebsite, "retryLoadWebsite"},
        {E::hideFloatingActionButton, "hideFloatingActionButton"},
        {E::showFloatingActionButton, "showFloatingActionButton"},
        {E::getAddOnStatus, "getAddOnStatus"},
        {E::closeApp, "closeApp"},
        {E::openNewWindow, "openNewWindow"},
        {E::firstCallWhenAppStarted, "firstCallWhenAppStarted"},
    });
};
static_assert(casesInDeclarationOrder<app::JSInterfaceEvents>());

}  // namespace twk::core

namespace twk::app {

// The case's name as the page writes it.
constexpr std::string_view rawValue(JSInterfaceEvents event) { return core::rawValue(event); }

// The case named exactly `text`, or none.
constexpr std::optional<JSInterfaceEvents> jsInterfaceEvent(std::string_view text) {
    return core::fromRawValue<JSInterfaceEvents>(text);
}

}  // namespace twk::app
