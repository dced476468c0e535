#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppServices.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenViewModel.h"
#include "platform/Geometry.h"
#include "ui/Ui.h"

namespace twk::app {

// The inbox: the stored notifications, newest first, under the shared title
// bar, or the empty state. A tap marks a row read and, when it carries a
// link, hands the link over and closes the page; a long press asks before it
// deletes the row.
struct NotificationScreen : ui::View {
    struct Args {
        NotificationScreenConfig config{};
        bool isStatusBarHidden = false;
        bool showBottomNotchBar = false;
        // Called once, when the page first enters the tree.
        std::function<std::shared_ptr<NotificationScreenViewModel>()> viewModel{};
        bool showDeleteAlert = false;
        std::optional<NotificationEntity> entityToBeDeleted{};
        std::function<void()> onDismiss{};
        std::function<void(const std::string&)> onNotificationItemClick{};
        std::string statusBarColor = "";
    };
    explicit NotificationScreen(Args args);
    ui::Node body(ui::Context& context) const override;

    Args args;
    platform::EdgeSet ignoredEdges;
    std::string bgColor = "#FFFFFF";
};

// The empty state.
struct NoNotificationView : ui::View {
    NoNotificationView() = default;
    ui::Node body(ui::Context& context) const override;
};

// The accessibility id of the row at `index` of the list.
std::string notificationRowId(std::size_t index);

inline constexpr const char* kNotificationsListId = "notificationsList";
inline constexpr const char* kNoNotificationsId = "noNotifications";

}  // namespace twk::app
