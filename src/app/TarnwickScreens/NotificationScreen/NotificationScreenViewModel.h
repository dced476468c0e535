#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"
#include "ui/Observable.h"

namespace twk::app {

// The inbox list: every stored notification, newest first. After each change
// the store commits (a new notification, a mark-read, a delete; from any
// thread), the whole list is read again and republished on the main thread;
// changes of one main-queue turn give one republication.
class NotificationScreenViewModel : public ui::ObservableObject,
                                    public std::enable_shared_from_this<NotificationScreenViewModel> {
public:
    // Builds the view model, loads the list and starts following the store.
    static std::shared_ptr<NotificationScreenViewModel> make(std::shared_ptr<CoreDataNotificationService> service);
    ~NotificationScreenViewModel() override;

    ui::Published<std::vector<NotificationEntity>> notifications{*this, {}};

    CoreDataNotificationService::InsertOutcome insertNotification(const NotificationData& notification);
    void updateNotification(const NotificationEntity& entity);
    // Deletes the entry when one is given.
    void deleteNotification(const std::optional<NotificationEntity>& entity);

    // Reads the list again and publishes it (main thread).
    void controllerDidChangeContent();

private:
    explicit NotificationScreenViewModel(std::shared_ptr<CoreDataNotificationService> service);
    void scheduleRefresh();

    std::shared_ptr<CoreDataNotificationService> notificationService_;
    std::uint64_t observerToken_ = 0;
    std::shared_ptr<std::atomic<bool>> refreshPending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace twk::app
