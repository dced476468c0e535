#include <gtest/gtest.h>

#include <set>
#include <string>

#include "WebView/JSInterfaceEvents.h"

using namespace twk::app;

TEST(JSInterfaceEvents, RawValuesAreTheNamesInDeclarationOrder) {
    const std::vector<std::string> expected = {"showOfferCard",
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
                                               "firstCallWhenAppStarted"};
    ASSERT_EQ(kAllJSInterfaceEvents.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(kAllJSInterfaceEvents[i]), expected[i]);
        // Every name builds its own case back.
        EXPECT_EQ(jsInterfaceEvent(expected[i]), kAllJSInterfaceEvents[i]) << expected[i];
    }
}

TEST(JSInterfaceEvents, OnlyTheExactWholeTextNamesACase) {
    for (const char* text : {"", "DeviceInfo", "deviceinfo", "deviceInfo ", " deviceInfo", "deviceInf", "deviceInfoX",
                             "showIntercomIcon", "biometricStatus", "close App"}) {
        EXPECT_FALSE(jsInterfaceEvent(text).has_value()) << '"' << text << '"';
    }
    // An embedded zero byte is part of the text, not its end.
    EXPECT_FALSE(jsInterfaceEvent(std::string("share\0x", 7)).has_value());
}
