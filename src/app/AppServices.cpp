#include "AppServices.h"

#include "AdMobHandler.h"
#include "AppDelegate.h"
#include "BlobUrlFileDownloadUtil.h"
#include "ExternalInternalUrlHandler.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/OnBoardingScreen/OnboardingPrefs.h"
#include "TarnwickScreens/StartupUnlock.h"
#include "TwkSchemeHandler.h"
#include "Utils/PageRules.h"
#include "VantlyMurmel/VantlyMurmelEventHandler.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

using platform::log;

// The operations return nothing, so a caller can't tell that no download began; the console line
// is the only trace.
class UnavailableDownloads final : public DownloadServices {
public:
    void startDownload(const std::string& url, bool, const std::string&) override {
        log("Downloads unavailable: startDownload " + url);
    }
    void downloadFile(const std::string& fileUrl, const std::optional<std::string>&, const std::string&) override {
        log("Downloads unavailable: downloadFile " + fileUrl);
    }
    void convertBase64StringToFileAndStoreIt(const std::string&, const std::string& fileName,
                                             const std::optional<std::string>&,
                                             const std::optional<std::string>&) override {
        log("Downloads unavailable: convertBase64StringToFileAndStoreIt " + fileName);
    }
    void downloadBlobFile(const std::string& url, const std::string& fileName) override {
        log("Downloads unavailable: downloadBlobFile " + url + " " + fileName);
    }
};

class UnavailableToast final : public ToastService {
public:
    void show(const std::string& message) override { log("Toast unavailable: " + message); }
};

// Each empty hook answers as the web view would without a delegate.
void fillEngineHooks(EngineHooks& hooks) {
    if (!hooks.makePopupWindowHandler)
        hooks.makePopupWindowHandler = [](std::function<void()>) -> std::shared_ptr<PopupWindowHandler> {
            logMissingHook("makePopupWindowHandler");
            return nullptr;
        };
    if (!hooks.runJavaScriptAlert)
        hooks.runJavaScriptAlert = [](platform::WebViewPort&, const std::string&, const platform::FrameInfo&,
                                      platform::AlertCompletion completion) {
            logMissingHook("runJavaScriptAlert");
            completion();
        };
    if (!hooks.runJavaScriptConfirm)
        hooks.runJavaScriptConfirm = [](platform::WebViewPort&, const std::string&, const platform::FrameInfo&,
                                        platform::ConfirmCompletion completion) {
            logMissingHook("runJavaScriptConfirm");
            // False is the answer of a dismissed dialog, so a page asking before an action is told
            // no.
            completion(false);
        };
    if (!hooks.runJavaScriptTextInput)
        hooks.runJavaScriptTextInput = [](platform::WebViewPort&, const std::string&, const std::optional<std::string>&,
                                          const platform::FrameInfo&, platform::PromptCompletion completion) {
            logMissingHook("runJavaScriptTextInput");
            // No value means the prompt was dismissed; an empty string would read as a submitted
            // empty answer.
            completion(std::nullopt);
        };
    if (!hooks.showLoginAlert)
        hooks.showLoginAlert = [](platform::WebViewPort&, const platform::AuthenticationChallenge&,
                                  platform::AuthChallengeHandler completion) {
            logMissingHook("showLoginAlert");
            // Default handling without a credential lets the request go on as if no login prompt
            // existed, instead of leaving the challenge unanswered.
            completion(platform::AuthChallengeDisposition::performDefaultHandling, std::nullopt);
        };
    if (!hooks.handleTwkScheme) hooks.handleTwkScheme = [](const std::string&) { logMissingHook("handleTwkScheme"); };
    if (!hooks.getBase64StringFromBlobUrl)
        hooks.getBase64StringFromBlobUrl = [](const std::string&) {
            logMissingHook("getBase64StringFromBlobUrl");
            return std::string();
        };
}

// Built on the first call, so use during start-up doesn't depend on the initialization order of
// globals. That first build runs fillDefaults, so no constructor called there may come back here
// through appServices() or a shared(): re-entering a local static's initialization is undefined
// behaviour.
AppServices& installed() {
    static AppServices services;
    return services;
}

}  // namespace

// orientationLock's first value, written as a number in the header.
static_assert(InterfaceOrientationMask::all == 30);

AppServices::AppServices() { fillDefaults(); }

// Touches empty members only, so running it again on a complete set changes nothing. The image
// folder, the biometric instance and the chat window are left out because empty is a valid state
// for them.
void AppServices::fillDefaults() {
    fillEngineHooks(engineHooks);
    if (!downloads) downloads = std::make_shared<UnavailableDownloads>();
    if (!toast) toast = std::make_shared<UnavailableToast>();
    if (!webViewInFront) webViewInFront = [](const platform::WebViewPort&) { return true; };
    if (!externalInternalUrlHandler)
        externalInternalUrlHandler = std::shared_ptr<ExternalInternalUrlHandler>(new ExternalInternalUrlHandler());
    if (!blobUrlFileDownloadUtil) blobUrlFileDownloadUtil = std::make_shared<BlobUrlFileDownloadUtil>();
    if (!adMobHandler) adMobHandler = std::shared_ptr<AdMobHandler>(new AdMobHandler());
    if (!onboardingPrefs) onboardingPrefs = std::make_shared<OnboardingPrefs>();
    if (!startupUnlock) startupUnlock = std::make_shared<UnavailableStartupUnlock>();
    if (!twkSchemeHandler) twkSchemeHandler = std::make_shared<TwkSchemeHandler>();
    if (!murmelUrlHandler) murmelUrlHandler = std::shared_ptr<murmel::UrlHandler>(new murmel::UrlHandler());
    if (!murmelWidgetData) murmelWidgetData = std::make_shared<MurmelWidgetData>();
    if (!pageChromePatterns) pageChromePatterns = std::make_shared<PageChromePatterns>();
}

AppServices& appServices() { return installed(); }

AppServices installAppServices(AppServices replacement) {
    // Completed while the old set is still installed, so the accessors never meet a null member,
    // and a constructor run here that asks for appServices() sees the old set.
    replacement.fillDefaults();
    // The old set must be moved out before the assignment overwrites it. A caller that drops the
    // result releases the old set's hold on its instances; a test scope keeps it to install again
    // later.
    AppServices previous = std::move(installed());
    installed() = std::move(replacement);
    return previous;
}

void logMissingHook(const char* name) { platform::logUnavailable(name); }

// The accessors the subsystems call.
EngineHooks& engineHooks() { return appServices().engineHooks; }
// Dereferenced unchecked, relying on fillDefaults; resetting a member through appServices() would
// break that. The reference points into the current set's object, so fetch it anew instead of
// storing it across an install.
DownloadServices& downloadServices() { return *appServices().downloads; }
ToastService& toastService() { return *appServices().toast; }
// The shared instances live in the set and not in statics of their own, so installing a fresh set
// also replaces their state.
ExternalInternalUrlHandler& ExternalInternalUrlHandler::shared() { return *appServices().externalInternalUrlHandler; }
BlobUrlFileDownloadUtil& BlobUrlFileDownloadUtil::shared() { return *appServices().blobUrlFileDownloadUtil; }
AdMobHandler& AdMobHandler::shared() { return *appServices().adMobHandler; }
murmel::UrlHandler& murmel::UrlHandler::shared() { return *appServices().murmelUrlHandler; }

}  // namespace twk::app
