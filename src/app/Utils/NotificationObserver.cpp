/*
 * Attaches a notification handler to a view by passing the name and handler to the node's own
 * onReceive, which returns the resulting node.
 */
#include "Utils/NotificationObserver.h"

#include <utility>

namespace twk::app {

ui::Node NotificationObserver::body(ui::Node content) const {
    return std::move(content).onReceive(notificationName, onReceive);
}

ui::Node onReceive(ui::Node view, std::string notification,
                   std::function<void(const platform::Notification&)> perform) {
    return NotificationObserver{std::move(notification), std::move(perform)}.body(std::move(view));
}

}  // namespace twk::app
