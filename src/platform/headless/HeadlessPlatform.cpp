/*
 * Assembles one complete set of in-memory platform services and swaps it in for the set in force,
 * for as long as the object lives. The constructor builds the doubles, copies their pointers into
 * a `Services` value, lets `wrap` replace entries there and installs the result with a single
 * call. What that call hands back is kept in `previous_`, which the destructor installs again. The
 * typed members and the installed set share the same objects, except where `wrap` put something
 * else.
 */
#include "platform/headless/HeadlessPlatform.h"

namespace twk::platform::headless {

// Members are built in the order the header declares them, not the order written here. The clock
// needs `queue`, the device `defaults`, the cookies `queue` and `clock`, and the work queue
// `queue`, so those must stay declared ahead of their users.
HeadlessPlatform::HeadlessPlatform(double epoch, const Wrap& wrap)
    : queue(std::make_shared<VirtualMainQueue>()),
      notifications(std::make_shared<NotificationCenter>()),
      defaults(std::make_shared<MemoryUserDefaults>()),
      console(std::make_shared<RecordingConsole>()),
      clock(std::make_shared<VirtualClock>(*queue, epoch)),
      process(std::make_shared<RecordingProcess>()),
      bundle(std::make_shared<BundleInfo>(nlohmann::json{{"CFBundleIdentifier", "com.example.tarnwick"},
                                                         {"CFBundleShortVersionString", "1.0.0"},
                                                         {"CFBundleVersion", "1"}},
                                          nlohmann::json::object())),
      windows(std::make_shared<FakeWindowEnvironment>()),
      icons(std::make_shared<FakeIconProvider>()),
      presenter(std::make_shared<RecordingPresenter>()),
      pasteboard(std::make_shared<MemoryPasteboard>()),
      system(std::make_shared<RecordingSystemServices>()),
      device(std::make_shared<FakeDeviceInfo>(defaults, [] { return std::string(kInstallationId); })),
      trackingConsent(std::make_shared<FakeTrackingConsent>()),
      reviewPrompt(std::make_shared<FakeReviewPrompt>()),
      capturePermission(std::make_shared<FakeCapturePermission>()),
      webViews(std::make_shared<RecordingWebViewFactory>()),
      network(std::make_shared<FakeNetworkMonitor>()),
      location(std::make_shared<FakeLocationServices>()),
      printing(std::make_shared<RecordingPrinting>()),
      urlLoader(std::make_shared<FakeUrlLoader>()),
      cookies(std::make_shared<MemoryCookieStore>(queue, clock)),
      folders(std::make_shared<TemporaryFolders>()),
      documentPreview(std::make_shared<RecordingDocumentPreview>()),
      work(std::make_shared<VirtualWorkQueue>(queue)),
      media(std::make_shared<FakeMediaPlayers>()),
      localAuthentication(std::make_shared<FakeLocalAuthentication>()),
      secrets(std::make_shared<MemorySecretStore>()),
      userNotifications(std::make_shared<FakeUserNotificationCenter>()),
      remoteNotifications(std::make_shared<FakeRemoteNotifications>()),
      shortcuts(std::make_shared<MemoryShortcuts>()) {
    Services s;
    s.mainQueue = queue;
    s.notifications = notifications;
    s.userDefaults = defaults;
    s.console = console;
    s.clock = clock;
    s.process = process;
    s.bundle = bundle;
    s.windows = windows;
    s.icons = icons;
    s.presenter = presenter;
    s.pasteboard = pasteboard;
    s.system = system;
    s.device = device;
    s.trackingConsent = trackingConsent;
    s.reviewPrompt = reviewPrompt;
    s.capturePermission = capturePermission;
    s.webViews = webViews;
    s.network = network;
    s.location = location;
    s.printing = printing;
    s.urlLoader = urlLoader;
    s.cookies = cookies;
    s.folders = folders;
    s.documentPreview = documentPreview;
    s.media = media;
    s.work = work;
    s.localAuthentication = localAuthentication;
    s.secrets = secrets;
    s.userNotifications = userNotifications;
    s.remoteNotifications = remoteNotifications;
    s.shortcuts = shortcuts;
    // An empty `wrap` is skipped, since calling it would throw. If `wrap` itself throws, nothing
    // has been installed yet and the earlier services stay in force.
    if (wrap) wrap(s);
    previous_ = installServices(std::move(s));
}

// Platforms that overlap must end in reverse order of creation, because each one puts back the set
// it displaced.
HeadlessPlatform::~HeadlessPlatform() { installServices(std::move(previous_)); }

}  // namespace twk::platform::headless
