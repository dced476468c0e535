/*
 * Shows brief notices over the chat by editing the key window's toast list. showToast() adds an
 * opaque item, a queued step sets its alpha to 0, and a delayed step removes it; chatToastBox()
 * draws an item and animates the alpha change. Both steps hold the window weakly and find their
 * item by id.
 */
#include "VantlyMurmel/ToastUtil.h"

#include <algorithm>

#include "platform/Services.h"

namespace twk::app::murmel {

void showToast(const std::string& message, double duration) {
    auto window = MurmelWindow::key();
    if (!window) return;
    const std::uint64_t id = window->nextToastId++;
    auto items = window->toasts.get();
    items.push_back({id, message, 1, duration});
    window->toasts = std::move(items);

    // Shown opaque at once; the fade starts on the next turn (so a host sees
    // the change of alpha to animate) and the box goes when it has run.
    std::weak_ptr<MurmelWindow> weak = window;
    platform::mainQueue().async([weak, id, duration] {
        auto window = weak.lock();
        if (!window) return;
        // Read afresh, because writing back the earlier copy would undo toasts added or removed
        // since.
        auto items = window->toasts.get();
        for (auto& item : items)
            if (item.id == id) item.alpha = 0;
        window->toasts = std::move(items);
        // The delay counts from the start of the fade: a duration of 3 removes the item 3 seconds
        // after its alpha became 0.
        platform::mainQueue().asyncAfter(duration, [weak, id] {
            auto window = weak.lock();
            if (!window) return;
            auto items = window->toasts.get();
            std::erase_if(items, [id](const MurmelWindow::ToastItem& i) { return i.id == id; });
            window->toasts = std::move(items);
        });
    });
}

ui::Node chatToastBox(const MurmelWindow::ToastItem& item) {
    // Order matters: padding before the background enlarges the box, padding after it is outer
    // margin. A 400 point width leaves the box at most 400 - 2 * 32 = 336.
    return ui::Text(item.message)
        .multilineTextAlignment(ui::TextAlignment::center)
        .foregroundColor(ui::colors::white)
        .padding(ui::verticalEdges, ChatToast::kVerticalInset)
        .padding(ui::horizontalEdges, ChatToast::kHorizontalInset)
        .background(kChatToastBackground)
        .cornerRadius(ChatToast::kCornerRadius)
        .opacity(item.alpha)
        .animation(ui::Animation::easeInOut(item.duration), item.alpha)
        .padding(ui::horizontalEdges, ChatToast::kSideMargin)
        .padding(ui::Edge::top, ChatToast::kTopDistance)
        .padding(ui::Edge::bottom, ChatToast::kBottomDistance)
        .accessibilityId(kChatToastId);
}

}  // namespace twk::app::murmel
