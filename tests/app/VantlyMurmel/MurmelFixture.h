#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VantlyMurmel/MurmelViewController.h"
#include "VantlyMurmel/VantlyMurmel.h"
#include "app/CoreFixture.h"

namespace twk::app::murmel::testing {

using platform::headless::RecordingWebView;

// The headless world with a key chat window and helpers to read the chat web
// view's scripts.
class MurmelTest : public app::testing::CoreTest {
protected:
    MurmelTest() { MurmelWindow::makeKey(window); }

    static std::shared_ptr<RecordingWebView> recording(const std::shared_ptr<platform::WebViewPort>& webView) {
        return std::dynamic_pointer_cast<RecordingWebView>(webView);
    }
    static std::vector<std::string> scripts(const std::shared_ptr<platform::WebViewPort>& webView) {
        std::vector<std::string> out;
        for (const auto& call : recording(webView)->scripts()) out.push_back(call.script);
        return out;
    }
    // Runs the main queue `seconds` on (what falls due runs).
    void advance(double seconds) { platform.queue->advance(seconds); }

    std::filesystem::path documents() { return *platform.folders->documentsDirectory(); }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::shared_ptr<MurmelWindow> window = std::make_shared<MurmelWindow>();
};

}  // namespace twk::app::murmel::testing
