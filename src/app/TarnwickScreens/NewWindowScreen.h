#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Utils/NewWindowConfig.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app {

// True when a closing rule of `config` finds its pattern anywhere in `url`
// (rules in order; a rule without a pattern, or whose pattern does not
// compile, is skipped). False without a text, a request or rules.
bool matchCloseWindowUrl(const std::optional<std::string>& url, const std::optional<NewWindowConfig>& config);

// The web view of a page-requested window: a web view of its own (default
// configuration, no page-action bridge, no dialogs, no pop-ups), with the
// request's user agent or else the main web view's user-agent rule. Each
// navigation whose address matches a closing rule is reported through
// `callback` with that address; every navigation is then decided by the
// shared navigation policy.
struct NewWindowScreen : ui::View {
    struct Args {
        std::string urlString{};
        std::optional<NewWindowConfig> config{};
        std::function<void(const std::optional<std::string>&)> callback{};
    };

    // The navigation delegate of the window's web view, made once per screen
    // identity before the web view.
    class Coordinator : public platform::NavigationDelegate {
    public:
        Coordinator(Args parent, std::optional<NewWindowConfig> config,
                    std::function<void(const std::optional<std::string>&)> screenVisibility)
            : parent(std::move(parent)), config(std::move(config)), screenVisibility(std::move(screenVisibility)) {}
        void decidePolicy(platform::WebViewPort& webView, const platform::NavigationAction& action,
                          platform::NavigationDecisionHandler decisionHandler) override;

        Args parent;
        const std::optional<NewWindowConfig> config;
        std::function<void(const std::optional<std::string>&)> screenVisibility;
    };

    explicit NewWindowScreen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;

    std::shared_ptr<Coordinator> makeCoordinator() const;
    // Makes and sets up the window's web view; loads nothing.
    std::shared_ptr<platform::WebViewPort> makeUIView(const std::shared_ptr<Coordinator>& coordinator) const;
    // Loads `urlString` when it parses as a URL.
    void updateUIView(platform::WebViewPort& webView) const;

    Args args;
};

// Accessibility id of the window's web view node.
inline constexpr const char* kNewWindowWebViewId = "newWindowWebView";

}  // namespace twk::app
