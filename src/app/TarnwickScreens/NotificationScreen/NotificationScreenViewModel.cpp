/*
 * Keeps a published copy of the stored notifications in step with the store. Writes pass straight
 * to the service and do not touch the list; the store's change observer then schedules a fresh
 * read on the main queue.
 */
#include "TarnwickScreens/NotificationScreen/NotificationScreenViewModel.h"

#include "platform/Services.h"

namespace twk::app {

std::shared_ptr<NotificationScreenViewModel> NotificationScreenViewModel::make(
    std::shared_ptr<CoreDataNotificationService> service) {
    // The constructor is private, which rules out std::make_shared; shared ownership is needed for
    // weak_from_this in scheduleRefresh.
    std::shared_ptr<NotificationScreenViewModel> model(new NotificationScreenViewModel(std::move(service)));
    std::weak_ptr<NotificationScreenViewModel> weak = model;
    // Follows the store before the first read, so a change between the two is not missed. A strong
    // capture would keep the model alive and its destructor from removing the observer.
    model->observerToken_ = model->notificationService_->coreDataManager().addChangeObserver([weak] {
        if (auto self = weak.lock()) self->scheduleRefresh();
    });
    model->notifications.set(model->notificationService_->fetchNotifications());
    return model;
}

NotificationScreenViewModel::NotificationScreenViewModel(std::shared_ptr<CoreDataNotificationService> service)
    : notificationService_(std::move(service)) {}

NotificationScreenViewModel::~NotificationScreenViewModel() {
    notificationService_->coreDataManager().removeChangeObserver(observerToken_);
}

void NotificationScreenViewModel::scheduleRefresh() {
    if (refreshPending_->exchange(true)) return;
    std::weak_ptr<NotificationScreenViewModel> weak = weak_from_this();
    platform::mainQueue().async([weak, pending = refreshPending_] {
        // Cleared before the read, so a change arriving during it queues another refresh.
        pending->store(false);
        if (auto self = weak.lock()) self->controllerDidChangeContent();
    });
}

void NotificationScreenViewModel::controllerDidChangeContent() {
    notifications.set(notificationService_->fetchNotifications());
}

CoreDataNotificationService::InsertOutcome NotificationScreenViewModel::insertNotification(
    const NotificationData& notification) {
    return notificationService_->insertNotification(notification);
}

void NotificationScreenViewModel::updateNotification(const NotificationEntity& entity) {
    notificationService_->updateNotification(entity);
}

void NotificationScreenViewModel::deleteNotification(const std::optional<NotificationEntity>& entity) {
    if (entity) notificationService_->deleteNotification(*entity);
}

}  // namespace twk::app
