#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Utils/DownloadServices.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/WebView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/RecordingWebView.h"

namespace twk::app::testing {

// A main web view that records the scripts run in it and reads the page replies
// back out of them.
class ScriptRecordingWebView final : public platform::headless::RecordingWebView {
public:
    void evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion = nullptr) override {
        scripts.push_back(script);
        if (completion) completion({});
    }
    // The reply bodies, in order: the JSON inside each reply script's call.
    std::vector<nlohmann::json> replies() const {
        std::vector<nlohmann::json> out;
        const std::string call = std::string(core::kPageReplyFunction) + "(";
        for (const std::string& s : scripts) {
            const auto open = s.rfind(call);
            const auto close = s.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            const auto start = open + call.size();
            out.push_back(nlohmann::json::parse(s.substr(start, close - start)));
        }
        return out;
    }

    std::vector<std::string> scripts;
};

class RecordingDownloads final : public DownloadServices {
public:
    void startDownload(const std::string& url, bool toastOnHost, const std::string& askingPage) override {
        calls.push_back("startDownload " + url + (toastOnHost ? " toast" : " no-toast"));
        askingPages.push_back(askingPage);
    }
    void downloadFile(const std::string& fileUrl, const std::optional<std::string>& text,
                      const std::string& askingPage) override {
        calls.push_back("downloadFile " + fileUrl + " text=" + text.value_or("<none>"));
        askingPages.push_back(askingPage);
    }
    void convertBase64StringToFileAndStoreIt(const std::string& dataUrl, const std::string& fileName,
                                             const std::optional<std::string>&,
                                             const std::optional<std::string>&) override {
        calls.push_back("convertBase64 " + dataUrl + " " + fileName);
    }
    void downloadBlobFile(const std::string& url, const std::string& fileName) override {
        calls.push_back("downloadBlobFile " + url + " " + fileName);
    }
    std::vector<std::string> calls;
    // The page each download and share download was asked for by, in order.
    std::vector<std::string> askingPages;
};

class RecordingToast final : public ToastService {
public:
    void show(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// The headless platform, a fresh core with a recording main web view and a host
// view controller, an empty configuration record, and fresh app services with
// recording downloads and toast. Everything is put back when it goes away.
struct AppFixture {
    AppFixture() {
        core::TarnwickCore::webView = web;
        core::TarnwickCore::viewController = std::make_shared<int>(0);
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        appServices().downloads = downloads;
        appServices().toast = toast;
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    core::TarnwickConfigData& config() { return *core::TarnwickConfig::sharedConfig; }

    // Delivers what is due on the main queue, then gives every reply so far.
    std::vector<nlohmann::json> replies() {
        platform.runUntilIdle();
        return web->replies();
    }

    AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
    std::shared_ptr<ScriptRecordingWebView> web = std::make_shared<ScriptRecordingWebView>();
    std::shared_ptr<RecordingDownloads> downloads = std::make_shared<RecordingDownloads>();
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
};

}  // namespace twk::app::testing
