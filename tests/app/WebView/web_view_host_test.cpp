/*
 * Hosts a web view created beforehand in a headless UI host and checks that a rebuild caused by a
 * coordinator change still shows that same object.
 */
#include "WebView/WebViewHost.h"

#include "app/CoreFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

class HostView : public CoreTest {};

TEST_F(HostView, HostsTheBoundWebViewAndRebuildsWithoutReplacingIt) {
    auto coordinator = std::make_shared<WebViewCoordinator>();
    std::shared_ptr<platform::WebViewPort> web = std::make_shared<RecordingWebView>();
    ui::HeadlessHost host(
        platform, ui::Node(WebView({.webView = ui::Binding<std::shared_ptr<platform::WebViewPort>>::constant(web),
                                    .coordinator = coordinator})));
    // Searches the tree on each call, so the checks after the rebuild read the current node.
    const auto hosted = [&] { return host.find(ui::byKind(ui::NodeKind::platformView)).args<ui::PlatformViewArgs>(); };
    EXPECT_EQ(hosted().type, "WebView");
    EXPECT_EQ(hosted().as<platform::WebViewPort>(), web);

    // Baseline for the check below; without it the identity check would also pass if nothing had
    // rebuilt.
    const auto rebuilds = host.runtime().rebuildCount();
    coordinator->progress = 0.5;  // a published change re-evaluates the host view
    platform.runUntilIdle();
    EXPECT_GT(host.runtime().rebuildCount(), rebuilds);
    EXPECT_EQ(hosted().as<platform::WebViewPort>(), web) << "the same web view, not a new one";
    // Compares pointers: the coordinator passed in must come back, not an equal new one.
    EXPECT_EQ(WebView({.webView = {}, .coordinator = coordinator}).makeCoordinator(), coordinator);
}

}  // namespace
}  // namespace twk::app::testing
