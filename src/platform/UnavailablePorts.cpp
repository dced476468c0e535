#include "platform/UnavailablePorts.h"

#include <atomic>

#include "platform/Services.h"

namespace twk::platform {

namespace {

// Writes "<name> is not available" on the first call of any of the port's
// calls; tell(answer) also gives the answer.
class Unavailable {
protected:
    // Keeps the pointer and not a copy, so the text must outlive the object. The constructors
    // below pass string literals, which live for the whole run.
    explicit Unavailable(const char* name) : name_(name) {}
    void tell() const {
        if (!told_.exchange(true)) logUnavailable(name_);
    }
    // Lets a query report and answer in one expression. Answer is deduced from the argument, so
    // callers pass an empty value of the type they return.
    template <typename Answer>
    Answer tell(Answer answer) const {
        tell();
        return answer;
    }

private:
    const char* name_;
    // Mutable because const queries report too, through the const tell().
    mutable std::atomic<bool> told_{false};
};

// Has no Unavailable base: without a console there is nowhere to write the report.
class SilentConsole final : public Console {
public:
    void log(const std::string&) override {}
};

// Tasks are dropped: nothing runs a main loop.
class UnavailableMainQueue final : public MainQueue, Unavailable {
public:
    UnavailableMainQueue() : Unavailable("mainQueue") {}
    void async(Task) override { tell(); }
    void asyncAfter(double, Task) override { tell(); }
    // True on whichever thread asks; no thread is compared.
    bool isMainThread() const override { return tell(true); }
};

// Keeps values for the run; nothing is saved.
class UnavailableUserDefaults final : public UserDefaults, Unavailable {
public:
    UnavailableUserDefaults() : Unavailable("userDefaults") {}

protected:
    // The only member overridden, so keeping and reading values stays with UserDefaults, and the
    // report is written when the base class calls this hook.
    void changed(const nlohmann::json&, std::uint64_t) override { tell(); }
};

// Tasks run at once on the caller's thread: slower for the caller, but nothing
// posted is lost.
class UnavailableWorkQueue final : public WorkQueue, Unavailable {
public:
    UnavailableWorkQueue() : Unavailable("work") {}
    // The task has finished by the time async() returns. A caller must therefore not hold a lock
    // the task takes, and a task that posts another runs it nested inside itself.
    void async(Task task) override {
        tell();
        if (task) task();
    }
};

class UnavailableClock final : public Clock, Unavailable {
public:
    UnavailableClock() : Unavailable("clock") {}
    // Time stands still: two readings differ by 0, so a wait of 60 seconds measured with this
    // clock never ends.
    double now() const override { return tell(0.0); }
};

class UnavailableProcess final : public Process, Unavailable {
public:
    UnavailableProcess() : Unavailable("process") {}
    // Returns to the caller, so the code after an exit() call still runs; the exit code is
    // dropped.
    void exit(int) override { tell(); }
};

class UnavailableWindows final : public WindowEnvironment, Unavailable {
public:
    UnavailableWindows() : Unavailable("windows") {}
    std::vector<WindowInfo> windows() const override { return tell(std::vector<WindowInfo>()); }
    // A factor of 1 leaves sizes unchanged (100 stays 100) and can be divided by, which 0 could
    // not.
    double screenScale() const override { return tell(1.0); }
};

class UnavailableIcons final : public IconProvider, Unavailable {
public:
    UnavailableIcons() : Unavailable("icons") {}
    std::optional<Image> imageForIconIdentifier(const std::string&, double, const Color&) override {
        return tell(std::optional<Image>());
    }
};

// No host exists, so every presentation shows nothing.
class UnavailablePresenter final : public Presenter, Unavailable {
public:
    UnavailablePresenter() : Unavailable("presenter") {}
    std::optional<HostInfo> host(PresentationHost) const override { return tell(std::optional<HostInfo>()); }
    void presentShareSheet(PresentationHost, ShareSheet, bool) override { tell(); }
    // Nothing is returned, so the caller is not told that the alert was dropped; host() giving
    // none is the sign to look for beforehand.
    void presentAlert(PresentationHost, Alert, bool) override { tell(); }
    void presentInAppBrowser(PresentationHost, const std::string&, bool) override { tell(); }
};

class UnavailablePasteboard final : public Pasteboard, Unavailable {
public:
    UnavailablePasteboard() : Unavailable("pasteboard") {}
    std::optional<std::string> string() const override { return tell(std::optional<std::string>()); }
    // The text is not kept: string() still answers none after this call.
    void setString(const std::string&) override { tell(); }
};

class UnavailableSystem final : public SystemServices, Unavailable {
public:
    UnavailableSystem() : Unavailable("system") {}
    // False for every URL, which matches openUrl() dropping whatever it is given.
    bool canOpenUrl(const std::string&) const override { return tell(false); }
    void openUrl(const std::string&) override { tell(); }
    std::string openSettingsUrlString() const override { return tell(std::string()); }
    // The wish is not remembered: after setIdleTimerDisabled(true), isIdleTimerDisabled() still
    // answers false.
    void setIdleTimerDisabled(bool) override { tell(); }
    bool isIdleTimerDisabled() const override { return tell(false); }
};

class UnavailableDevice final : public DeviceInfo, Unavailable {
public:
    UnavailableDevice() : Unavailable("device") {}
    // This query, systemVersion() and timeZoneIdentifier() return plain strings and cannot say
    // "none", so they give empty text; the two optional queries give none.
    std::string name() const override { return tell(std::string()); }
    std::string systemVersion() const override { return tell(std::string()); }
    std::optional<std::string> installationIdentifier() const override { return tell(std::optional<std::string>()); }
    std::optional<std::string> languageCode() const override { return tell(std::optional<std::string>()); }
    std::string timeZoneIdentifier() const override { return tell(std::string()); }
};

// The system does not let the app ask: every answer is "restricted", given at once.
class UnavailableTrackingConsent final : public TrackingConsent, Unavailable {
public:
    UnavailableTrackingConsent() : Unavailable("trackingConsent") {}
    TrackingAuthorizationStatus authorizationStatus() const override {
        return tell(TrackingAuthorizationStatus::restricted);
    }
    // The completion runs on the caller's thread before this returns, so the caller's state must
    // be ready beforehand. The answer equals authorizationStatus(), so asking and reading agree.
    void requestAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) override {
        tell();
        if (completion) completion(TrackingAuthorizationStatus::restricted);
    }
};

class UnavailableReviewPrompt final : public ReviewPrompt, Unavailable {
public:
    UnavailableReviewPrompt() : Unavailable("reviewPrompt") {}
    // With no scene listed, a caller has none to hand to requestReview().
    std::vector<Scene> connectedScenes() const override { return tell(std::vector<Scene>()); }
    void requestReview(const Scene&) override { tell(); }
};

// Neither camera nor microphone: every request is refused at once.
class UnavailableCapturePermission final : public CapturePermission, Unavailable {
public:
    UnavailableCapturePermission() : Unavailable("capturePermission") {}
    RecordPermission recordPermission() const override { return tell(RecordPermission::denied); }
    // Answers false inside the call, in line with the denied status above.
    void requestRecordPermission(std::function<void(bool)> completion) override {
        tell();
        if (completion) completion(false);
    }
    CaptureAuthorizationStatus videoAuthorizationStatus() const override {
        return tell(CaptureAuthorizationStatus::restricted);
    }
    void requestVideoAccess(std::function<void(bool)> completion) override {
        tell();
        if (completion) completion(false);
    }
};

class UnavailableWebViews final : public WebViewFactory, Unavailable {
public:
    UnavailableWebViews() : Unavailable("webViews") {}
    // The result is a null pointer. The port itself is never empty in an installed set, but what
    // it makes can be, so callers must test it before use.
    std::shared_ptr<WebViewPort> makeWebView(const WebViewConfiguration&) override {
        return tell(std::shared_ptr<WebViewPort>());
    }
    void replaceSharedUrlCache(const UrlCacheSettings&) override { tell(); }
};

// Never reports the connectivity.
class UnavailableNetwork final : public NetworkMonitor, Unavailable {
public:
    UnavailableNetwork() : Unavailable("network") {}
    // The handler is dropped uncalled. A caller waiting for a first report gets none, and
    // lastReportOnline() stays false.
    void start(ConnectivityHandler) override { tell(); }
    bool lastReportOnline() const override { return tell(false); }
};

class UnavailableLocation final : public LocationServices, Unavailable {
public:
    UnavailableLocation() : Unavailable("location") {}
    bool locationServicesEnabled() const override { return tell(false); }
    LocationAuthorizationStatus authorizationStatus() const override {
        return tell(LocationAuthorizationStatus::denied);
    }
    // Null, like the web view factory's result: callers must test it before use.
    std::shared_ptr<LocationManager> makeLocationManager() override { return tell(std::shared_ptr<LocationManager>()); }
};

class UnavailablePrinting final : public Printing, Unavailable {
public:
    UnavailablePrinting() : Unavailable("printing") {}
    void printWebView(WebViewPort&, bool) override { tell(); }
};

// Every download fails at once, before anything is fetched.
class UnavailableUrlLoader final : public UrlLoader, Unavailable {
public:
    UnavailableUrlLoader() : Unavailable("urlLoader") {}
    void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) override {
        tell();
        // Fields not named keep their defaults: temporaryFile is absent and statusCode is 0, the
        // values for a transfer that got no response. The requested URL is passed back so the
        // completion can tell which download failed.
        if (completion) completion(DownloadResponse{.error = "urlLoader is not available", .url = request.url});
    }
};

// An empty store, answered on the main queue as the port promises.
class UnavailableCookies final : public CookieStore, Unavailable {
public:
    UnavailableCookies() : Unavailable("cookies") {}
    void getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) override {
        tell();
        mainQueue().async([completion = std::move(completion)] {
            if (completion) completion({});
        });
    }
    void getCookies(const std::string&, const std::optional<std::string>&,
                    std::function<void(std::vector<HttpCookie>)> completion) override {
        // The URL and the asking page make no difference to an empty store, so the shared path
        // reports and answers with an empty list.
        getAllCookies(std::move(completion));
    }
    std::optional<std::string> registrableDomain(const std::string&) const override {
        return tell(std::optional<std::string>());
    }
};

class UnavailableFolders final : public AppFolders, Unavailable {
public:
    UnavailableFolders() : Unavailable("folders") {}
    // Callers must be ready for there being no folder at all.
    std::optional<std::filesystem::path> documentsDirectory() override {
        return tell(std::optional<std::filesystem::path>());
    }
};

class UnavailableDocumentPreview final : public DocumentPreview, Unavailable {
public:
    UnavailableDocumentPreview() : Unavailable("documentPreview") {}
    void present(const std::filesystem::path&, bool) override { tell(); }
};

// Each player reports that it cannot play as soon as it is asked to.
class UnavailableMediaPlayers final : public MediaPlayers, Unavailable {
public:
    UnavailableMediaPlayers() : Unavailable("media") {}
    // Returns a real object, never null, so the caller meets the failure through the player. The
    // report is written when a player is made, not when it is played.
    std::shared_ptr<MediaPlayer> makePlayer(const std::string& url) override {
        tell();
        return std::make_shared<FailingMediaPlayer>(url);
    }
};

// No way to check the device owner: every check answers "not available".
class UnavailableLocalAuthenticationContext final : public LocalAuthenticationContext {
public:
    // Writes no report itself: makeContext() has done so before handing the context out. The
    // caller's error is overwritten whatever the policy.
    bool canEvaluatePolicy(int, std::optional<PlatformError>& error) override {
        error = PlatformError{kLAErrorDomain, LAErrorCode::biometryNotAvailable};
        return false;
    }
    int biometryType() const override { return kLABiometryNone; }
    void evaluatePolicy(int, const std::string&,
                        std::function<void(bool, std::optional<PlatformError>)> reply) override {
        // Gives the same error as canEvaluatePolicy(), so a caller that skips that check learns
        // the same reason. The reply runs inside the call.
        if (reply) reply(false, PlatformError{kLAErrorDomain, LAErrorCode::biometryNotAvailable});
    }
};

class UnavailableLocalAuthentication final : public LocalAuthentication, Unavailable {
public:
    UnavailableLocalAuthentication() : Unavailable("localAuthentication") {}
    // Makes a fresh context for each call, and never a null one.
    std::shared_ptr<LocalAuthenticationContext> makeContext() override {
        tell();
        return std::make_shared<UnavailableLocalAuthenticationContext>();
    }
};

// No store: every call fails, on the main queue as the port promises, and
// nothing is kept anywhere.
class UnavailableSecrets final : public SecretStore, Unavailable {
public:
    UnavailableSecrets() : Unavailable("secrets") {}
    // The key and the secret are ignored. Storing and clearing share fail() because both answer
    // with a SecretResult; lookup() has its own result type and so posts its own answer.
    void store(const std::string&, const std::string&, std::function<void(SecretResult)> completion) override {
        fail(std::move(completion));
    }
    void lookup(const std::string&, std::function<void(SecretLookup)> completion) override {
        tell();
        mainQueue().async([completion = std::move(completion)] {
            if (completion)
                completion(SecretLookup{.status = SecretLookup::Status::failed, .secret = {}, .error = kWhy});
        });
    }
    // Reports failure even though nothing is held, so a caller cannot take it as proof that a
    // secret was erased.
    void clear(const std::string&, std::function<void(SecretResult)> completion) override {
        fail(std::move(completion));
    }

private:
    // Static, so the posted closures can use it without capturing the object, which may be gone
    // when they run.
    static constexpr const char* kWhy = "secrets is not available";
    void fail(std::function<void(SecretResult)> completion) {
        tell();
        mainQueue().async([completion = std::move(completion)] {
            if (completion) completion(SecretResult{.ok = false, .error = kWhy});
        });
    }
};

// Nothing is shown and no answer comes; the request is refused.
class UnavailableUserNotifications final : public UserNotificationCenter, Unavailable {
public:
    UnavailableUserNotifications() : Unavailable("userNotifications") {}
    void requestAuthorization(unsigned, AuthorizationCompletion completion) override {
        tell();
        // False with no error: the caller sees a refusal, not a fault. It runs before the call
        // returns.
        if (completion) completion(false, std::nullopt);
    }
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate>) override { tell(); }
    void deliver(const NotificationContent&) override { tell(); }
};

// No push service: no token ever comes.
class UnavailableRemoteNotifications final : public RemoteNotifications, Unavailable {
public:
    UnavailableRemoteNotifications() : Unavailable("remoteNotifications") {}
    // Both handlers are dropped, so no failure is reported either, and a caller must not wait for
    // one of the two.
    void registerForRemoteNotifications(TokenHandler, FailureHandler) override { tell(); }
};

class UnavailableShortcuts final : public ShortcutsPort, Unavailable {
public:
    UnavailableShortcuts() : Unavailable("shortcuts") {}
    std::vector<ShortcutItem> shortcutItems() const override { return tell(std::vector<ShortcutItem>()); }
    // The items are not kept: shortcutItems() stays empty afterwards.
    void setShortcutItems(const std::vector<ShortcutItem>&) override { tell(); }
};

template <typename StandIn, typename Port>
void fill(std::shared_ptr<Port>& member) {
    // A member already set is left alone, so a second pass over the same set changes nothing.
    if (!member) member = std::make_shared<StandIn>();
}

}  // namespace

void fillUnavailablePorts(Services& s) {
    fill<UnavailableMainQueue>(s.mainQueue);
    fill<NotificationCenter>(s.notifications);
    fill<UnavailableUserDefaults>(s.userDefaults);
    fill<SilentConsole>(s.console);
    fill<UnavailableClock>(s.clock);
    fill<UnavailableProcess>(s.process);
    fill<BundleInfo>(s.bundle);
    fill<UnavailableWindows>(s.windows);
    fill<UnavailableIcons>(s.icons);
    fill<UnavailablePresenter>(s.presenter);
    fill<UnavailablePasteboard>(s.pasteboard);
    fill<UnavailableSystem>(s.system);
    fill<UnavailableDevice>(s.device);
    fill<UnavailableTrackingConsent>(s.trackingConsent);
    fill<UnavailableReviewPrompt>(s.reviewPrompt);
    fill<UnavailableCapturePermission>(s.capturePermission);
    fill<UnavailableWebViews>(s.webViews);
    fill<UnavailableNetwork>(s.network);
    fill<UnavailableLocation>(s.location);
    fill<UnavailablePrinting>(s.printing);
    fill<UnavailableUrlLoader>(s.urlLoader);
    fill<UnavailableCookies>(s.cookies);
    fill<UnavailableFolders>(s.folders);
    fill<UnavailableDocumentPreview>(s.documentPreview);
    fill<UnavailableWorkQueue>(s.work);
    fill<UnavailableMediaPlayers>(s.media);
    fill<UnavailableLocalAuthentication>(s.localAuthentication);
    fill<UnavailableSecrets>(s.secrets);
    fill<UnavailableUserNotifications>(s.userNotifications);
    fill<UnavailableRemoteNotifications>(s.remoteNotifications);
    fill<UnavailableShortcuts>(s.shortcuts);
}

}  // namespace twk::platform
