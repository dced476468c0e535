/*
 * Swaps the engine's download service and hooks for recorders, so a test can drive a web view and
 * then read, in order, what the engine asked for.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppServices.h"
#include "app/CoreFixture.h"
#include "app/support/AppFixture.h"

namespace twk::app::testing {

// CoreTest with recording hooks for the subsystems the engine calls, and the
// notifications the core posts.
class EngineTest : public CoreTest {
protected:
    EngineTest() {
        appServices().downloads = downloads;
        engineHooks().handleTwkScheme = [this](const std::string& url) { twkLinks.push_back(url); };
        engineHooks().getBase64StringFromBlobUrl = [](const std::string& url) { return "fetchBlob('" + url + "')"; };
        // Each post is kept as one line: its name, a blank and the JSON of its userInfo.
        for (const char* name : {"openUrl", "webviewNavigation", "tarnwickInterface"}) {
            platform.notifications->addObserver(
                name, [this](const platform::Notification& n) { posts.push_back(n.name + " " + n.userInfo.dump()); });
        }
    }
    // Built before the constructor body runs, so the body can already hand it to appServices().
    std::shared_ptr<RecordingDownloads> downloads = std::make_shared<RecordingDownloads>();
    std::vector<std::string> twkLinks;
    std::vector<std::string> posts;
};

}  // namespace twk::app::testing
