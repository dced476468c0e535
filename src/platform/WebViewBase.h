#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/WebViewPort.h"

namespace twk::platform {

// What a web view keeps the same way whatever its engine: its configuration,
// the custom agent set on it and the engine's own, the delegates (held
// weakly), the property observers and the bounce switch. An engine's web view
// derives from it, applies what reaches its engine in overrides that call the
// base, and reports property changes through notify().
class WebViewBase : public WebViewPort {
public:
    // A configuration without a user content controller gets an empty one.
    explicit WebViewBase(WebViewConfiguration configuration);

    WebViewConfiguration& configuration() override { return configuration_; }
    const WebViewConfiguration& configuration() const { return configuration_; }
    void setPreferences(const WebPreferences& preferences) override { configuration_.preferences = preferences; }
    std::optional<std::string> customUserAgent() const override { return customUserAgent_; }
    void setCustomUserAgent(std::optional<std::string> agent) override { customUserAgent_ = std::move(agent); }
    std::optional<std::string> engineUserAgent() const override { return engineUserAgent_; }

    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override;
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) override;
    std::shared_ptr<NavigationDelegate> navigationDelegate() const override { return navigationDelegate_.lock(); }
    std::shared_ptr<UIDelegate> uiDelegate() const override { return uiDelegate_.lock(); }

    ObserverId addObserver(WebViewProperty property, std::function<void(WebViewPort&)> observer) override;
    void removeObserver(ObserverId id) override;

    std::uint64_t documentNumber() const override { return document_; }

    void setBounces(bool bounces) override { bounces_ = bounces; }
    bool bounces() const override { return bounces_; }

    // The main frame of the current document, with its origin (opaque before
    // anything loaded).
    virtual FrameInfo mainFrame() const;

protected:
    void setEngineUserAgent(std::optional<std::string> agent) { engineUserAgent_ = std::move(agent); }
    std::size_t observerCount() const { return observers_.size(); }
    // The engine committed a new document in the main frame.
    void documentCommitted() { ++document_; }

    // Calls the observers of `property`; an observer may add or remove
    // observers, which takes effect from the next change.
    void notify(WebViewProperty property);

    // The delegate to ask: the one set, or, while there is none, one whose
    // every answer is the platform's for a web view without a delegate (the
    // delegates' defaults are exactly those answers).
    std::shared_ptr<NavigationDelegate> navigationDelegateOrDefault() const;
    std::shared_ptr<UIDelegate> uiDelegateOrDefault() const;

private:
    WebViewConfiguration configuration_;
    std::optional<std::string> customUserAgent_;
    std::optional<std::string> engineUserAgent_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    std::vector<std::tuple<ObserverId, WebViewProperty, std::function<void(WebViewPort&)>>> observers_;
    ObserverId nextObserver_ = 1;
    bool bounces_ = true;
    std::uint64_t document_ = 0;
};

}  // namespace twk::platform
