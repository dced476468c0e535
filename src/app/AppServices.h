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
class OnboardingPrefs;
class StartupUnlock;
class TwkSchemeHandler;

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
// completion is still called exactly once. A shared instance starts fresh.
struct AppServices {
    // Every member at its default.
    AppServices();

    // Hooks the web engine calls (WebView/EngineHooks.h).
    EngineHooks engineHooks;
    // The download operations that page actions and the share sheet start.
    std::shared_ptr<DownloadServices> downloads;
    // The short message over the main web view's host.
    std::shared_ptr<ToastService> toast;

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

    // Gives every empty member its default (installAppServices does this).
    void fillDefaults();
};

// The installed set; a fresh one until something is installed.
AppServices& appServices();
// Replaces the installed set and returns the previous one. A member left empty
// gets its default.
AppServices installAppServices(AppServices replacement);

}  // namespace twk::app
