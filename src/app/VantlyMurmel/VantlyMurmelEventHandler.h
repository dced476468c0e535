#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace twk::app {
struct AppServices;
}  // namespace twk::app

namespace twk::app::murmel {

// The chat service's host name; its pages (the chat page among them) are its
// subdomains.
inline constexpr const char* kServiceHost = "vantly-murmel.com";

// One event message of the chat page.
struct EventData {
    std::optional<std::string> event{};
    std::optional<std::string> token{};
    std::optional<std::string> fcmToken{};
    std::optional<std::string> apnsToken{};

    friend bool operator==(const EventData&, const EventData&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
    // An object with the present fields, in field order.
    std::string encode() const;
    // All or nothing: the text must be one JSON object whose four keys are
    // missing, null or strings; other keys are skipped. None with `error` set
    // for anything else.
    static std::optional<EventData> decode(std::string_view jsString, std::string* error = nullptr);
};

// Acts on the chat page's token events: "save_user_token" hands its token on,
// "notification_token" asks for the notification token.
class VantlyMurmelEventHandler final {
public:
    VantlyMurmelEventHandler(std::function<void(const std::string&)> onSaveUserToken,
                             std::function<void()> onNotificationToken)
        : onSaveUserToken_(std::move(onSaveUserToken)), onNotificationToken_(std::move(onNotificationToken)) {}

    // A text that does not decode is dropped with one console line
    // ("Chat event dropped: ..."), never thrown.
    void handleEvent(const std::optional<std::string>& jsString) const;

private:
    std::function<void(const std::string&)> onSaveUserToken_;
    std::function<void()> onNotificationToken_;
};

// The way a chat-page event message is handed in.
class MurmelInterface {
public:
    virtual ~MurmelInterface() = default;
    virtual void observerEvent(const std::optional<std::string>& jsString) = 0;
};

class MurmelInterfaceImpl final : public MurmelInterface {
public:
    explicit MurmelInterfaceImpl(std::shared_ptr<VantlyMurmelEventHandler> eventHandler)
        : eventHandler_(std::move(eventHandler)) {}
    void observerEvent(const std::optional<std::string>& jsString) override;

private:
    std::shared_ptr<VantlyMurmelEventHandler> eventHandler_;
};

// Whether a link belongs to the chat service. One instance, an app service
// (AppServices::murmelUrlHandler).
class UrlHandler final {
public:
    static UrlHandler& shared();
    static UrlHandler& urlHandler() { return shared(); }
    // True when `url` contains the service host name (plain, case-sensitive).
    bool shouldOpenInternally(std::string_view url) const;

private:
    friend struct twk::app::AppServices;  // owns the shared instance
    UrlHandler() = default;
};

// The system the component runs on.
class Platform {
public:
    virtual ~Platform() = default;
    virtual std::string name() const = 0;
};

// This device: its system name and version, read when made.
class IOSPlatform final : public Platform {
public:
    IOSPlatform();
    std::string name() const override { return name_; }

private:
    std::string name_;
};

std::shared_ptr<Platform> getPlatform();

class Greeting final {
public:
    Greeting() : platform_(getPlatform()) {}
    std::string greet() const { return "Hello, " + platform_->name() + "!"; }

private:
    std::shared_ptr<Platform> platform_;
};

}  // namespace twk::app::murmel
