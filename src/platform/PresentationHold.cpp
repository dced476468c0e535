/*
 * Turns requests to show something into closures that run at once or wait in one queue. The four
 * wrappers forward plain questions and settings straight to the service beneath, and send what
 * would appear through PresentationHold::present. Closures leave the queue only through showHeld
 * or drop; nothing here notices the condition turning false, so the owner calls showHeld then. A
 * wrapper shares ownership of the hold, while a queued closure keeps only the inner service, so
 * the queue never keeps its own hold alive.
 */
#include "platform/PresentationHold.h"

#include <filesystem>
#include <string>
#include <utility>

#include "platform/WebViewPort.h"

namespace twk::platform {

namespace {

class HeldPresenter final : public Presenter {
public:
    HeldPresenter(std::shared_ptr<PresentationHold> hold, std::shared_ptr<Presenter> inner)
        : hold_(std::move(hold)), inner_(std::move(inner)) {}

    std::optional<HostInfo> host(PresentationHost which) const override { return inner_->host(which); }
    void presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) override {
        // The closure is mutable so that it can move the sheet out when it runs, which makes it
        // good for one run; present and showHeld run each closure once.
        hold_->present([inner = inner_, on, sheet = std::move(sheet), animated]() mutable {
            inner->presentShareSheet(on, std::move(sheet), animated);
        });
    }
    void presentAlert(PresentationHost on, Alert alert, bool animated) override {
        hold_->present([inner = inner_, on, alert = std::move(alert), animated]() mutable {
            inner->presentAlert(on, std::move(alert), animated);
        });
    }
    void presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) override {
        // The text is captured by copy, since the caller's string may be gone when the closure's
        // turn comes.
        hold_->present([inner = inner_, on, url, animated] { inner->presentInAppBrowser(on, url, animated); });
    }

private:
    std::shared_ptr<PresentationHold> hold_;
    std::shared_ptr<Presenter> inner_;
};

class HeldPrinting final : public Printing {
public:
    HeldPrinting(std::shared_ptr<PresentationHold> hold, std::shared_ptr<Printing> inner)
        : hold_(std::move(hold)), inner_(std::move(inner)) {}

    void printWebView(WebViewPort& webView, bool animated) override {
        // Now, by the reference, when nothing waits: a view no shared pointer
        // owns prints too.
        if (!hold_->waits()) return inner_->printWebView(webView, animated);
        // Held weakly, so waiting does not prolong the view's life; the lock keeps it alive for
        // the call itself.
        hold_->present([inner = inner_, view = webView.weak_from_this(), animated] {
            if (const auto alive = view.lock()) inner->printWebView(*alive, animated);
        });
    }

private:
    std::shared_ptr<PresentationHold> hold_;
    std::shared_ptr<Printing> inner_;
};

class HeldSystemServices final : public SystemServices {
public:
    HeldSystemServices(std::shared_ptr<PresentationHold> hold, std::shared_ptr<SystemServices> inner)
        : hold_(std::move(hold)), inner_(std::move(inner)) {}

    bool canOpenUrl(const std::string& url) const override { return inner_->canOpenUrl(url); }
    void openUrl(const std::string& url) override {
        hold_->present([inner = inner_, url] { inner->openUrl(url); });
    }
    std::string openSettingsUrlString() const override { return inner_->openSettingsUrlString(); }
    void setIdleTimerDisabled(bool disabled) override { inner_->setIdleTimerDisabled(disabled); }
    bool isIdleTimerDisabled() const override { return inner_->isIdleTimerDisabled(); }

private:
    std::shared_ptr<PresentationHold> hold_;
    std::shared_ptr<SystemServices> inner_;
};

class HeldDocumentPreview final : public DocumentPreview {
public:
    HeldDocumentPreview(std::shared_ptr<PresentationHold> hold, std::shared_ptr<DocumentPreview> inner)
        : hold_(std::move(hold)), inner_(std::move(inner)) {}

    void present(const std::filesystem::path& file, bool animated) override {
        hold_->present([inner = inner_, file, animated] { inner->present(file, animated); });
    }

private:
    std::shared_ptr<PresentationHold> hold_;
    std::shared_ptr<DocumentPreview> inner_;
};

}  // namespace

// Replaces the condition without looking at the queue: what already waits stays until showHeld.
void PresentationHold::holdWhile(std::function<bool()> held) { held_ = std::move(held); }

void PresentationHold::present(std::function<void()> show) {
    // Asks about the queue as well as the condition. If A and B wait and the condition has just
    // turned false, a new C still queues third instead of appearing before them.
    if (waits()) {
        waiting_.push_back(std::move(show));
        return;
    }
    show();
}

void PresentationHold::showHeld() {
    // The condition is asked again before each item, so if showing one makes it true, the rest
    // stay queued in order.
    while (!waiting_.empty() && !holding()) {
        // Taken off the queue before it runs, because the closure may itself call present or drop
        // and change the deque. With A and B queued, a C asked for by A lands behind B; one asked
        // for by the last item finds the queue empty and shows at once unless held.
        auto show = std::move(waiting_.front());
        waiting_.pop_front();
        show();
    }
}

std::shared_ptr<Presenter> PresentationHold::presenter(std::shared_ptr<Presenter> inner) {
    // shared_from_this needs a hold already owned by a shared pointer, and throws
    // std::bad_weak_ptr otherwise.
    return std::make_shared<HeldPresenter>(shared_from_this(), std::move(inner));
}

std::shared_ptr<Printing> PresentationHold::printing(std::shared_ptr<Printing> inner) {
    return std::make_shared<HeldPrinting>(shared_from_this(), std::move(inner));
}

std::shared_ptr<SystemServices> PresentationHold::systemServices(std::shared_ptr<SystemServices> inner) {
    return std::make_shared<HeldSystemServices>(shared_from_this(), std::move(inner));
}

std::shared_ptr<DocumentPreview> PresentationHold::documentPreview(std::shared_ptr<DocumentPreview> inner) {
    return std::make_shared<HeldDocumentPreview>(shared_from_this(), std::move(inner));
}

}  // namespace twk::platform
