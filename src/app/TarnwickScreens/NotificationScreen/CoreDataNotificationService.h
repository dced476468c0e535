#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Databases/CoreDataManager.h"
#include "TarnwickScreens/NotificationScreen/NotificationData.h"

namespace twk::app {

// The name is the phone app's; here it reads and writes one table of CoreDataManager's SQLite file.
// The inbox's store: every notification the user responded to, kept in the
// "NotificationEntity" table of the database stack. Writes commit one
// transaction each; a failed one is rolled back whole, so the store holds
// exactly what the list shows and the next write starts clean. Failures are
// console lines; nothing is reported to the caller but the outcome.
class CoreDataNotificationService {
public:
    // What an insert did.
    enum class InsertOutcome {
        inserted,       // a row was written
        alreadyStored,  // a stored row has the same id or the same date
        repeated,       // equal to the last record stored through this service
        noContent,      // neither title nor body
        failed,         // the store could not be read or written (logged)
    };

    explicit CoreDataNotificationService(std::shared_ptr<CoreDataManager> coreDataManager);

    // Stores `notification` unless it repeats the last one stored, carries
    // neither title nor body, or a stored row has its id or its exact date.
    // The writer (the handler of notification responses) gives every record a
    // new id (platform::makeRandomUuid()) and the current time; an absent id
    // or date matches no stored row. Writes "Inserted successfully" only when
    // a row was written. Safe from any thread; observers hear of the change
    // on the thread that wrote it.
    InsertOutcome insertNotification(const NotificationData& notification);
    // Marks the entry read; an entry already read is left alone.
    void updateNotification(const NotificationEntity& entity);
    // Removes the entry.
    void deleteNotification(const NotificationEntity& entity);

    // Every stored notification, newest first (by date; rows without a date last).
    std::vector<NotificationEntity> fetchNotifications() const;

    CoreDataManager& coreDataManager() const { return *coreDataManager_; }

private:
    // Runs `sql` on the row `key` in one transaction; a failure is logged after `errorPrefix`.
    void changeRow(const char* sql, std::int64_t key, const char* errorPrefix);

    std::shared_ptr<CoreDataManager> coreDataManager_;
    mutable std::mutex mutex_;
    std::optional<NotificationData> lastNotification_;
    mutable std::size_t lastCount_ = 0;  // the last listing's length, to size the next
};

}  // namespace twk::app
