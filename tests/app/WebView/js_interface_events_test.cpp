/*
 * Checks that event names and JSInterfaceEvents cases map onto each other one to one, and that
 * only exact names are accepted.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "WebView/JSInterfaceEvents.h"

using namespace twk::app;

TEST(JSInterfaceEvents, EveryNameBuildsItsOwnCaseBack) {
    std::set<std::string> names;
    // Walks the enum's own case table, so a newly added case is covered without touching this
    // test.
    for (const auto& [event, name] : twk::core::EnumCases<JSInterfaceEvents>::values) {
        EXPECT_EQ(rawValue(event), name);
        EXPECT_EQ(jsInterfaceEvent(name), event) << name;
        // insert reports false for a name already seen.
        EXPECT_TRUE(names.insert(std::string(name)).second) << "named twice: " << name;
    }
    // Names as pages write them.
    EXPECT_EQ(jsInterfaceEvent("showHideStickyFooter"), JSInterfaceEvents::showHideStickyFooter);
    EXPECT_EQ(jsInterfaceEvent("firstCallWhenAppStarted"), JSInterfaceEvents::firstCallWhenAppStarted);
    EXPECT_EQ(rawValue(JSInterfaceEvents::getClipBoardData), "getClipBoardData");
}

TEST(JSInterfaceEvents, OnlyTheExactWholeTextNamesACase) {
    for (const char* text : {"", "DeviceInfo", "deviceinfo", "deviceInfo ", " deviceInfo", "deviceInf", "deviceInfoX",
                             "showIntercomIcon", "biometricStatus", "close App"}) {
        EXPECT_FALSE(jsInterfaceEvent(text).has_value()) << '"' << text << '"';
    }
    // An embedded zero byte is part of the text, not its end.
    EXPECT_FALSE(jsInterfaceEvent(std::string("share\0x", 7)).has_value());
}
