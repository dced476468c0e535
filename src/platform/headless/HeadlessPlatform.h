#pragma once

#include <functional>
#include <memory>

#include "platform/Services.h"
#include "platform/headless/AuthenticationDoubles.h"
#include "platform/headless/DeviceDoubles.h"
#include "platform/headless/Doubles.h"
#include "platform/headless/DownloadDoubles.h"
#include "platform/headless/LocationAndPrintDoubles.h"
#include "platform/headless/MediaDoubles.h"
#include "platform/headless/RecordingWebView.h"
#include "platform/headless/ShellDoubles.h"
#include "platform/headless/VirtualMainQueue.h"

namespace twk::platform::headless {

// Builds every headless double, installs them as the platform's services, and
// puts the previous services back when it goes away. Tests hold one per test;
// typed members let them drive and read the doubles (a double that `wrap`
// covered is still the double, not what was installed over it).
class HeadlessPlatform {
public:
    // 2026-01-01T00:00:00Z: a fixed wall-clock start so dates are reproducible.
    static constexpr double kDefaultEpoch = 1767225600.0;
    // The installation identifier the device double keeps in the defaults.
    static constexpr const char* kInstallationId = "F9168C5E-CEB2-4FAA-B6BF-329BF39FA1E4";

    // Given the set of doubles before it is installed: a front end that puts
    // its own ports over some of them (the scenario runner prints each call)
    // does it here, so that the set is installed once, as it is used.
    using Wrap = std::function<void(Services&)>;

    explicit HeadlessPlatform(double epoch = kDefaultEpoch, const Wrap& wrap = {});
    ~HeadlessPlatform();
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    std::shared_ptr<VirtualMainQueue> queue;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<MemoryUserDefaults> defaults;
    std::shared_ptr<RecordingConsole> console;
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<RecordingProcess> process;
    std::shared_ptr<BundleInfo> bundle;
    std::shared_ptr<FakeWindowEnvironment> windows;
    std::shared_ptr<FakeIconProvider> icons;
    std::shared_ptr<RecordingPresenter> presenter;
    std::shared_ptr<MemoryPasteboard> pasteboard;
    std::shared_ptr<RecordingSystemServices> system;
    std::shared_ptr<FakeDeviceInfo> device;
    std::shared_ptr<FakeTrackingConsent> trackingConsent;
    std::shared_ptr<FakeReviewPrompt> reviewPrompt;
    std::shared_ptr<FakeCapturePermission> capturePermission;
    std::shared_ptr<RecordingWebViewFactory> webViews;
    std::shared_ptr<FakeNetworkMonitor> network;
    std::shared_ptr<FakeLocationServices> location;
    std::shared_ptr<RecordingPrinting> printing;
    std::shared_ptr<FakeUrlLoader> urlLoader;
    std::shared_ptr<MemoryCookieStore> cookies;
    std::shared_ptr<TemporaryFolders> folders;
    std::shared_ptr<RecordingDocumentPreview> documentPreview;
    std::shared_ptr<VirtualWorkQueue> work;
    std::shared_ptr<FakeMediaPlayers> media;
    std::shared_ptr<FakeLocalAuthentication> localAuthentication;
    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<FakeUserNotificationCenter> userNotifications;
    std::shared_ptr<FakeRemoteNotifications> remoteNotifications;
    std::shared_ptr<MemoryShortcuts> shortcuts;

    // Runs what is due on the main queue.
    void runUntilIdle() { queue->runUntilIdle(); }
    void advance(double seconds) { queue->advance(seconds); }

private:
    Services previous_;
};

}  // namespace twk::platform::headless
