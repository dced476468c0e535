#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Utils/DownloadServices.h"
#include "ui/Ui.h"

namespace twk::app {

// What a toast lands on: the root view of a screen, as far as toasts go (the
// "view controller" a toast is shown over). A screen that can carry toasts owns
// one and draws it with ToastOverlay above its own content; whoever may show a
// toast over that screen is handed the shared pointer. A host that is not drawn
// still takes toasts, on the same schedule, unseen.
class ToastHost : public ui::ObservableObject {
public:
    enum class Phase { added, fadingIn, shown, fadingOut };
    struct Item {
        std::uint64_t id = 0;
        std::string message{};
        Phase phase = Phase::added;
        double alpha = 0;  // the box's alpha
    };

    // The toasts on screen, earliest first (later ones are drawn above).
    const std::vector<Item>& toasts() const { return items_.get(); }

private:
    friend class Toast;
    ui::Published<std::vector<Item>> items_{*this};
    std::uint64_t nextId_ = 1;
};

// A short message in a dark rounded box near the bottom of a screen: it fades
// in over 0.5 s (ease-in), stays 1.5 s, fades out over 0.5 s (ease-out) and
// removes itself, 2.5 s in all, on the main queue's clock. No queue, no limit,
// no cancelling: each call adds its own box at the same spot, above earlier ones.
class Toast {
public:
    static constexpr double kFadeInDuration = 0.5;
    static constexpr double kVisibleDelay = 1.5;
    static constexpr double kFadeOutDuration = 0.5;
    static constexpr double kCornerRadius = 25;
    static constexpr double kBackgroundAlpha = 0.8;
    static constexpr double kInset = 15;           // around the text, every side
    static constexpr double kBottomDistance = 40;  // from the screen's bottom edge, not its safe area
    static constexpr double kFontSize = 10;

    // Shows `message` over `controller` and returns at once. Main thread only.
    // A null controller shows nothing.
    static void show(const std::string& message, const std::shared_ptr<ToastHost>& controller);

    // The animation of the fade a toast in `phase` is in.
    static ui::Animation fadeAnimation(ToastHost::Phase phase);
};

// Draws a ToastHost's toasts, bottom-centred over the whole area it is given
// (safe area included). Place it above a screen's content.
struct ToastOverlay : ui::View {
    struct Args {
        std::shared_ptr<ToastHost> host{};
    };
    explicit ToastOverlay(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// One toast's box. Accessibility id "toast".
ui::Node toastBox(const ToastHost::Item& item);

inline constexpr const char* kToastId = "toast";

// The common toast as the app's ToastService (the short message over the main
// web view's host): every message is shown over `host`. The screen that hosts
// the main web view owns that host and draws it; wire it once at start-up:
//   auto toasts = std::make_shared<ToastHost>();
//   services.toast = std::make_shared<HostToastService>(toasts);
//   ... ZStack(mainScreen, ToastOverlay({.host = toasts})) ...
class HostToastService final : public ToastService {
public:
    explicit HostToastService(std::shared_ptr<ToastHost> host) : host_(std::move(host)) {}
    void show(const std::string& message) override { Toast::show(message, host_); }
    const std::shared_ptr<ToastHost>& host() const { return host_; }

private:
    std::shared_ptr<ToastHost> host_;
};

}  // namespace twk::app
