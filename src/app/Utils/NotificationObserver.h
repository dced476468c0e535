#pragma once

#include <functional>
#include <string>

#include "platform/NotificationCenter.h"
#include "ui/Node.h"

namespace twk::app {

// Lets a view react to a named notification of the default centre while it is
// on screen. On appearance one observer is added for the name, from any
// sender, delivering on the main queue whatever thread posted; on
// disappearance exactly that observer is removed. A view shown again observes
// again, with one registration at a time; posts made while it is off screen
// are neither delivered nor kept. The handler of the view's latest rebuild is
// the one called.
//
// The registration lives with the view's identity in the view runtime, which
// adds and removes it as part of its appear and disappear reactions.
struct NotificationObserver {
    std::string notificationName{};
    std::function<void(const platform::Notification&)> onReceive{};

    // `content` unchanged in layout and look, observing while on screen.
    ui::Node body(ui::Node content) const;
};

// `view` with a NotificationObserver for `notification` applied.
ui::Node onReceive(ui::Node view, std::string notification, std::function<void(const platform::Notification&)> perform);

}  // namespace twk::app
