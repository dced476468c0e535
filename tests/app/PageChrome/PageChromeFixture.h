#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AppServices.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {

// The headless platform with an empty configuration record and a folder of
// image resources the test fills by name.
class PageChromeTest : public ::testing::Test {
protected:
    PageChromeTest() {
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::TarnwickConfig::sharedConfig->launchUrl = "https://site.test/";
        std::filesystem::create_directories(resources);
        appServices().imageResources = resources;
    }
    ~PageChromeTest() override {
        std::error_code ec;
        std::filesystem::remove_all(resources, ec);
    }
    core::TarnwickConfigData& config() { return *core::TarnwickConfig::sharedConfig; }
    // An image resource file of that name (its content is never decoded headless).
    void addImage(const std::string& file) { std::ofstream(resources / file) << "png"; }
    void setKeyWindow(double width, double height, double bottomInset) {
        auto& window = p.windows->windowList.at(0);
        window.isKey = true;
        window.size = {width, height};
        window.safeAreaInsets = {0, 0, bottomInset, 0};
    }

    AppServicesScope scope;
    platform::headless::HeadlessPlatform& p = scope.platform();
    std::filesystem::path resources =
        std::filesystem::temp_directory_path() / ("twk-chrome-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The colour's components rounded to 1/1000, for readable comparisons.
inline std::vector<double> rgba(const ui::Color& c) {
    auto r = [](double v) { return std::round(v * 1000) / 1000; };
    return {r(c.red), r(c.green), r(c.blue), r(c.alpha)};
}

}  // namespace twk::app::testing
