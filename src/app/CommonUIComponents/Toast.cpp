#include "CommonUIComponents/Toast.h"

#include <algorithm>

#include "platform/Services.h"

namespace twk::app {

namespace {

using Phase = ToastHost::Phase;

}  // namespace

ui::Animation Toast::fadeAnimation(Phase phase) {
    if (phase == Phase::fadingOut) return {ui::Animation::Curve::easeOut, kFadeOutDuration};
    return {ui::Animation::Curve::easeIn, kFadeInDuration};
}

// Each step runs on the main queue and holds the host only weakly: a screen
// that goes away takes its toasts with it.
void Toast::show(const std::string& message, const std::shared_ptr<ToastHost>& controller) {
    if (!controller) return;
    const std::uint64_t id = controller->nextId_++;
    controller->items_.set([&] {
        auto items = controller->items_.get();
        items.push_back({id, message, Phase::added, 0});
        return items;
    }());

    std::weak_ptr<ToastHost> weak = controller;
    auto update = [weak, id](Phase phase, double alpha) {
        auto host = weak.lock();
        if (!host) return;
        auto items = host->items_.get();
        auto it = std::find_if(items.begin(), items.end(), [id](const ToastHost::Item& i) { return i.id == id; });
        if (it == items.end()) return;
        it->phase = phase;
        it->alpha = alpha;
        host->items_.set(std::move(items));
    };
    auto remove = [weak, id] {
        auto host = weak.lock();
        if (!host) return;
        auto items = host->items_.get();
        std::erase_if(items, [id](const ToastHost::Item& i) { return i.id == id; });
        host->items_.set(std::move(items));
    };

    // The box is first drawn transparent, then fades in from there, so a host
    // sees the change of alpha to animate. Each step finds the main queue
    // afresh rather than holding on to the one of the first.
    platform::mainQueue().async([update, remove] {
        update(Phase::fadingIn, 1);
        platform::mainQueue().asyncAfter(kFadeInDuration, [update, remove] {
            update(Phase::shown, 1);
            platform::mainQueue().asyncAfter(kVisibleDelay, [update, remove] {
                update(Phase::fadingOut, 0);
                platform::mainQueue().asyncAfter(kFadeOutDuration, remove);
            });
        });
    });
}

ui::Node toastBox(const ToastHost::Item& item) {
    return ui::Text(item.message)
        .multilineTextAlignment(ui::TextAlignment::center)
        .font({.size = Toast::kFontSize})
        .foregroundColor(ui::colors::white)
        // As wide as its text needs, and never wider than the screen: a
        // longer text goes on over more lines (a box wider than the screen
        // had its text cut at both edges, and widened the desktop's window).
        .fixedSize(false, true)
        .padding(ui::allEdges, Toast::kInset)
        .background(ui::withOpacity(ui::colors::black, Toast::kBackgroundAlpha))
        .cornerRadius(Toast::kCornerRadius)
        .opacity(item.alpha)
        .animation(Toast::fadeAnimation(item.phase), item.alpha)
        .padding(ui::Edge::bottom, Toast::kBottomDistance)
        // Told to a screen reader as it comes, as an alert is: it says what
        // happened where the user may not be looking.
        .accessibility({.role = ui::AccessibilityRole::alert})
        .accessibilityId(kToastId);
}

ui::Node ToastOverlay::body(ui::Context& context) const {
    if (!args.host) return ui::Empty();
    const auto& host = context.observe(*args.host);
    return ui::ZStack({.alignment = ui::Alignment::bottom},
                      ui::ForEach(
                          host.toasts(), [](const ToastHost::Item& i) { return i.id; }, toastBox))
        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::bottom})
        .ignoresSafeArea(ui::allEdges);
}

}  // namespace twk::app
