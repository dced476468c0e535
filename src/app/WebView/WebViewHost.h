#pragma once

#include <memory>

#include "WebView/WebViewCoordinator.h"
#include "platform/WebView.h"
#include "ui/View.h"

namespace twk::app {

// The host view through which the main screen shows the main web view. It
// hosts the bound web view itself (nothing is created, the host keeps the
// widget by identity) and observes the coordinator; a change of the binding or
// of a published field re-evaluates it without touching the web view.
class WebView : public ui::View {
public:
    struct Args {
        ui::Binding<std::shared_ptr<platform::WebViewPort>> webView;
        std::shared_ptr<WebViewCoordinator> coordinator;
    };
    explicit WebView(Args args) : args_(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;

    // The coordinator of the representable: the one given, never a second one.
    const std::shared_ptr<WebViewCoordinator>& makeCoordinator() const { return args_.coordinator; }

private:
    Args args_;
};

}  // namespace twk::app
