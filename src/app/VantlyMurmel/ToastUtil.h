#pragma once

#include <string>

#include "VantlyMurmel/MurmelViewController.h"
#include "ui/Ui.h"

namespace twk::app::murmel {

// The chat component's own toast (not the app's common toast): a dark grey
// box with rounded corners, white centred text that wraps at word boundaries,
// its bottom edge 72 points above the window's bottom edge, at most the
// window's width less 64 points wide and never closer than 72 points to the
// window's top. It shows fully opaque at once and fades out over the whole
// duration, then goes away.
struct ChatToast {
    static constexpr double kCornerRadius = 20;
    static constexpr double kVerticalInset = 10;
    static constexpr double kHorizontalInset = 20;
    static constexpr double kBottomDistance = 72;
    static constexpr double kTopDistance = 72;
    static constexpr double kSideMargin = 32;  // each side: the width is at most the window's less 64
};

inline constexpr const char* kChatToastId = "murmelToast";

// Shows `message` in the key window for `duration` seconds (the length of the
// fade, ease in and out, on the main queue's clock). No key window: nothing.
// No queue: a later toast lies over an earlier one. Main thread only.
void showToast(const std::string& message, double duration);

// The platform's dark grey.
inline constexpr platform::Color kChatToastBackground{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};

// One toast's box with its distances to the window's edges.
ui::Node chatToastBox(const MurmelWindow::ToastItem& item);

}  // namespace twk::app::murmel
