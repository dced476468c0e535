/*
 * Keeps the web view state that does not depend on the engine. A derived view reports changes
 * through notify() and puts its questions to the OrDefault getters, which return a usable delegate
 * even after the one set has been destroyed.
 */
#include "platform/WebViewBase.h"

#include <utility>

namespace twk::platform {

WebViewBase::WebViewBase(WebViewConfiguration configuration) : configuration_(std::move(configuration)) {
    if (!configuration_.userContentController)
        configuration_.userContentController = std::make_shared<UserContentController>();
}

void WebViewBase::setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
}

void WebViewBase::setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

WebViewPort::ObserverId WebViewBase::addObserver(WebViewProperty property, std::function<void(WebViewPort&)> observer) {
    // Ids count up and are not reused, so removing an old id cannot hit a newer observer.
    const auto id = nextObserver_++;
    observers_.emplace_back(id, property, std::move(observer));
    return id;
}

void WebViewBase::removeObserver(ObserverId id) {
    std::erase_if(observers_, [&](const auto& o) { return std::get<0>(o) == id; });
}

void WebViewBase::notify(WebViewProperty property) {
    // The loop runs over a copy, since changing observers_ during it would invalidate its
    // iterators. An observer removed during the round is therefore still called in it.
    auto snapshot = observers_;
    for (const auto& [id, p, observer] : snapshot)
        if (p == property && observer) observer(*this);
}

FrameInfo WebViewBase::mainFrame() const {
    const auto current = url();
    return FrameInfo{true, current ? originOfUrl(*current) : SecurityOrigin{}, current};
}

std::shared_ptr<NavigationDelegate> WebViewBase::navigationDelegateOrDefault() const {
    if (auto delegate = navigationDelegate()) return delegate;
    // One fallback object serves every view.
    static const auto fallback = std::make_shared<NavigationDelegate>();
    return fallback;
}

std::shared_ptr<UIDelegate> WebViewBase::uiDelegateOrDefault() const {
    if (auto delegate = uiDelegate()) return delegate;
    static const auto fallback = std::make_shared<UIDelegate>();
    return fallback;
}

}  // namespace twk::platform
