#pragma once

#include <filesystem>
#include <memory>

#include "Utils/DownloadServices.h"
#include "WebView/EngineHooks.h"

namespace twk::app {

class BlobUrlFileDownloadUtil;
class AdMobHandler;
class ExternalInternalUrlHandler;
class TarnwickBiometric;
class MurmelWidgetData;
class OnboardingPrefs;
struct PageChromePatterns;
class StartupUnlock;
class TwkSchemeHandler;

namespace murmel {
class MurmelWindow;
class UrlHandler;
}  // namespace murmel

// Every late-bound service of the app, the app's counterpart of
// platform::Services: what one subsystem calls in another that may be built
// later, and the app's shared instances. The wiring fills one set, one line per
// subsystem, and installs it once at launch; a test scope installs a fresh set
// and puts the previous one back.
//
// No member is ever empty. Until its subsystem fills it, a member is its
// stand-in, which writes its console line ("<hook> is not available" for a
// hook, "Downloads unavailable: ..." and "Toast unavailable: ..." for the two
// services, one line per call) and answers as if nothing were there: every
// completion is still called exactly once. A shared instance, a cache and a
// remembered value start fresh.
struct AppServices {
    // Every member at its default.
    AppServices();

    // Hooks the web engine calls (WebView/EngineHooks.h).
    EngineHooks engineHooks;
    // The download operations that page actions and the share sheet start.
    std::shared_ptr<DownloadServices> downloads;
    // The short message over the main web view's host.
    std::shared_ptr<ToastService> toast;
    // Whether a web view of the app is the one the user has in front now, as
    // the screens tell (no pop-up, chat or other screen over it). The wiring
    // fills it; by default every view counts as in front.
    std::function<bool(const platform::WebViewPort&)> webViewInFront;

    // The shared instances (X::shared()).
    std::shared_ptr<ExternalInternalUrlHandler> externalInternalUrlHandler;
    std::shared_ptr<BlobUrlFileDownloadUtil> blobUrlFileDownloadUtil;
    std::shared_ptr<AdMobHandler> adMobHandler;

    // The folder of the application's image resources, looked up by name
    // (Utils/ImageNames.h); empty: the application has none.
    std::filesystem::path imageResources;
    // Empty until the first read of TarnwickBiometric::shared(), whose making
    // registers the module and starts its observing; not a stand-in.
    std::shared_ptr<TarnwickBiometric> tarnwickBiometric;
    std::shared_ptr<OnboardingPrefs> onboardingPrefs;

    // The splash's start-up unlock (the biometric module fills it).
    std::shared_ptr<StartupUnlock> startupUnlock;
    std::shared_ptr<TwkSchemeHandler> twkSchemeHandler;

    // The chat component: the window it draws in (held weakly, the app owns
    // it; none until the app makes one key) and its check of chat links.
    std::weak_ptr<murmel::MurmelWindow> murmelKeyWindow;
    std::shared_ptr<murmel::UrlHandler> murmelUrlHandler;
    // The chat button's settings, taken from the configuration at first use.
    std::shared_ptr<MurmelWidgetData> murmelWidgetData;
    // The compiled patterns of the page-chrome lists (Utils/PageRules.h).
    std::shared_ptr<PageChromePatterns> pageChromePatterns;
    // The last mask answered to the supported-orientations question; every
    // orientation (InterfaceOrientationMask::all) until it is asked.
    unsigned orientationLock = 30;
    // The last key given to the onboarding page area's animations: each
    // rebuild takes the next one.
    long long onboardingAnimationKey = 0;

    // Gives every empty member its default (installAppServices does this).
    void fillDefaults();
};

// The installed set; a fresh one until something is installed.
AppServices& appServices();
// Replaces the installed set and returns the previous one. A member left empty
// gets its default.
AppServices installAppServices(AppServices replacement);

}  // namespace twk::app
