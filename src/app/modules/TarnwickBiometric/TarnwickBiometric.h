#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/TarnwickConfigData.h"
#include "modules/TarnwickBiometric/BiometricIDAuth.h"
#include "platform/NotificationCenter.h"
#include "platform/WebView.h"

namespace twk::app {

// The biometric lock: answers the page's four biometric actions, keeps the
// page's secret in the system's secret store (never in the user defaults or
// any file in the clear, never in a console line), lets only secure pages of
// allowed domains touch the secret, and offers the start-up unlock.
class TarnwickBiometric : public std::enable_shared_from_this<TarnwickBiometric> {
public:
    using AuthCompletion = std::function<void(bool, BiometricType, std::optional<BiometricError>)>;

    // The one instance, made on the first read: it registers itself with the
    // core's module registry when the lock is enabled, and observes page
    // actions in every case. Main thread only.
    static TarnwickBiometric& shared();
    ~TarnwickBiometric();
    TarnwickBiometric(const TarnwickBiometric&) = delete;
    TarnwickBiometric& operator=(const TarnwickBiometric&) = delete;

    // The name of the stored secret in the secret store (its label and key attribute).
    const std::string SECRET_KEY = "NIQKFZMI_ZLAFGEYFT_IUEWJY";

    // The comparison form of a URL text: one leading "https://" or "http://"
    // dropped, then one leading "www.", then "/" appended unless it ends in one.
    static std::string getUrlWithoutProtocolAndWWW(const std::string& url);

    // Whether a page in `sender` may save, delete or read the secret. Only a
    // secure page (https, or http on a loopback address) passes. With the
    // allow-list on, its host (less one leading "www.", with its port) must be
    // that of an entry; with it off, the host must be the launch URL's domain
    // (less one leading "www.") or a sub-domain of it.
    static bool isSenderAllowed(const std::optional<platform::FrameInfo>& sender,
                                const std::optional<core::BiometricAuth>& settings, const std::string& launchUrl);

    // Whether `pageUrl` may touch the secret under the allow-list: with it off,
    // every page; with it on, a page whose comparison form begins with an
    // entry's (so an entry with a path covers that path and what is below it);
    // no URL is refused.
    static bool isPageAllowed(const std::optional<std::string>& pageUrl,
                              const std::optional<core::BiometricAuth>& settings);

    // True exactly when the lock is enabled and set to unlock at start-up.
    bool showBiometricAuthOnLoad() const;
    // Checks and prompts with `title` as reason and fallback title (the
    // authenticator's own texts when absent or empty). The completion runs at
    // once on the caller's thread when the check fails, else on the main
    // queue when the prompt ends. One device-owner prompt at a time: while one
    // is open the completion runs at once with `unknown` and nothing is shown.
    void startBiometricAuth(const std::optional<std::string>& title, AuthCompletion completionHandler);

    // The page actions; each ends with one reply to the page that asked (see
    // TarnwickCore::sendDataToCaller). The page must be allowed both as the
    // sending frame (isSenderAllowed) and as the page shown in the main web
    // view and in the asking web view (isPageAllowed). showBiometric's prompt
    // names the app and the asking frame's host before the page's text; while
    // a prompt is open it answers `unknown` at once.
    void checkBiometricStatus();
    void saveSecret(const std::string& secret);
    void deleteSecret();
    void showBiometric(const std::optional<std::string>& title);

private:
    TarnwickBiometric();
    void startObserving();
    void handleNotification(const platform::Notification& notification);
    // The allow-list decision for the page message being delivered now.
    bool isCurrentSenderAllowed() const;
    // Marks a prompt open; false (with a console line) when one is open already.
    bool beginPrompt();
    // Checks and prompts; the completion marks the prompt closed.
    void prompt(const std::optional<std::string>& reason, const std::optional<std::string>& fallbackTitle,
                AuthCompletion completionHandler);

    std::shared_ptr<platform::NotificationCenter> center_;
    platform::ObserverToken observer_ = 0;
    // A device-owner prompt is open or about to open (main thread only).
    bool promptOpen_ = false;
};

// The start-up unlock rule: the app unlocks when the check or prompt
// succeeded, or when the device cannot do it at all (biometry not available
// or not enrolled). Any other answer, an unknown error or no error included,
// keeps the app locked.
bool startUpUnlockSucceeded(bool success, const std::optional<BiometricError>& error);
// The reply the page gets when the start-up unlock fails.
nlohmann::json startUpUnlockFailureReply(const std::optional<BiometricError>& error);

}  // namespace twk::app
