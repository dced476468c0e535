#pragma once

#include <memory>
#include <string>

#include "VantlyMurmel/VantlyMurmel.h"
#include "platform/NotificationCenter.h"

namespace twk::app {

// The chat bridge module: made once at launch, after the configuration is
// loaded and before the launch event is reported. With a chat widget id
// configured it builds the chat component (whose page starts loading), is
// kept by the core's module registry and turns the page's chat actions
// ("login", "setUser", "logout", "setToken", "showConversation", each only
// while the chat is active) and the application's events (launch, push token,
// tapped chat notification) into chat calls. It never replies to the page.
// Main thread only.
class TarnwickVantlyMurmelSDK final : public std::enable_shared_from_this<TarnwickVantlyMurmelSDK> {
public:
    // Makes the module; registers and observes only when a widget id is
    // configured. The registry then keeps it: callers may drop the result.
    static std::shared_ptr<TarnwickVantlyMurmelSDK> make();
    ~TarnwickVantlyMurmelSDK();
    TarnwickVantlyMurmelSDK(const TarnwickVantlyMurmelSDK&) = delete;
    TarnwickVantlyMurmelSDK& operator=(const TarnwickVantlyMurmelSDK&) = delete;

    const std::string& clientId() const { return clientId_; }
    // The chat component; none for a module without a widget id. Replacing it
    // sends later chat calls to the new one; none silences them.
    std::shared_ptr<murmel::VantlyMurmel> vantlyMurmel;

    void login(const std::string& name, const std::string& email, const std::string& phoneNumber,
               const std::string& externalUserId);
    void setUser(const std::string& name, const std::string& email, const std::string& phoneNumber);
    void logout();
    void showConversation();
    void setNotificationToken(const std::string& token);
    void handleApplicationDelegates(const platform::Notification& notification);
    void handleNotification(const platform::Notification& notification);

private:
    TarnwickVantlyMurmelSDK();
    void requestNotificationAuthorization();

    std::string clientId_;
    platform::ObserverToken interfaceObserver_ = 0;
    platform::ObserverToken delegatesObserver_ = 0;
};

// The configured chat widget id; empty when any link of the chain is missing.
std::string configuredWidgetId();
// The push token's bytes as upper-case hexadecimal digits, two per byte.
std::string hexToken(const std::vector<std::uint8_t>& bytes);

}  // namespace twk::app
