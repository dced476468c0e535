#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/RecordingWebView.h"

namespace twk::app::testing {

using platform::headless::HeadlessPlatform;
using platform::headless::RecordingWebView;

// The headless platform with a fresh core, fresh app services and no
// configuration, put back afterwards; helpers to configure and to read the console.
class CoreTest : public ::testing::Test {
protected:
    // A configuration record with a launch URL, for the test to fill in.
    core::TarnwickConfigData& configure() {
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::TarnwickConfig::sharedConfig->launchUrl = "https://site.test/";
        return *core::TarnwickConfig::sharedConfig;
    }
    void setRules(std::vector<std::pair<std::optional<std::string>, core::LinkHandleType>> rules) {
        auto& config = core::TarnwickConfig::sharedConfig ? *core::TarnwickConfig::sharedConfig : configure();
        core::RegexInternalExternal record;
        record.rules.emplace();
        for (auto& [regex, type] : rules) record.rules->push_back({regex, type});
        config.regexInternalExternal = record;
    }
    // Lines the console got that start with `prefix`.
    std::vector<std::string> consoleLines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : platform.console->lines())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    AppServicesScope scope;
    HeadlessPlatform& platform = scope.platform();
};

}  // namespace twk::app::testing
