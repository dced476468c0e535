/*
 * Stores notifications in the NotificationEntity table, refuses duplicates, marks rows read,
 * deletes them and lists them newest first. Database work runs in callbacks handed to the
 * CoreDataManager: a write callback returns false when a statement failed and sets `changed` only
 * when a row was really altered. Rows are selected through kColumns and decoded by readEntity,
 * which have to agree on the column order. Inserting also remembers the last notification handled,
 * under mutex_, so that an immediate repeat needs no query.
 */
#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"

#include <sqlite3.h>

#include "platform/Services.h"
#include "platform/values/Characters.h"

namespace twk::app {

namespace {

// Used for the log, and leaves title and body out of it.
std::string describe(const NotificationEntity& entity) {
    return "NotificationEntity(id: " + entity.id.value_or("nil") +
           ", date: " + (entity.date ? std::to_string(*entity.date) : std::string("nil")) + ")";
}

// A title or a body as the store keeps it (see kStoredTextBytes).
std::optional<std::string> storedText(const std::optional<std::string>& text) {
    // An absent text stays absent and does not turn into an empty one.
    if (!text) return std::nullopt;
    return std::string(platform::utf8Prefix(*text, kStoredTextBytes));
}

NotificationEntity readEntity(const Statement& row) {
    // The indexes follow the order in kColumns, so a column added there shifts those after it
    // here. The query cuts by bytes and may split a character; storedText drops the broken rest.
    return NotificationEntity{.key = row.integer(0),
                              .id = row.text(1),
                              .title = storedText(row.text(2)),
                              .body = storedText(row.text(3)),
                              .isRead = row.integer(4) != 0,
                              .imageUrl = row.text(5),
                              .deepLink = row.text(6),
                              .date = row.real(7)};
}

// Title and body are read cut (to the bytes the store keeps, then back to
// the last whole character), so a long text in the file never reaches the
// inbox. They are cut as bytes: SQLite's text functions end a text at its
// first NUL, which a push's text may hold and must read back whole.
const std::string kColumns = "pk, id, substr(CAST(title AS BLOB), 1, " + std::to_string(kStoredTextBytes) +
                             "), substr(CAST(body AS BLOB), 1, " + std::to_string(kStoredTextBytes) +
                             "), isRead, imageUrl, deepLink, date";

}  // namespace

CoreDataNotificationService::CoreDataNotificationService(std::shared_ptr<CoreDataManager> coreDataManager)
    : coreDataManager_(std::move(coreDataManager)) {}

CoreDataNotificationService::InsertOutcome CoreDataNotificationService::insertNotification(
    const NotificationData& notification) {
    // Held over the check, the write and the update of lastNotification_, so two threads
    // delivering the same notification cannot both get past the check.
    std::lock_guard lock(mutex_);
    if (lastNotification_ && *lastNotification_ == notification) return InsertOutcome::repeated;
    // Only absent texts count as no content: an empty but present title is stored.
    if (!notification.title && !notification.body) return InsertOutcome::noContent;

    std::optional<NotificationEntity> match;
    const auto error = coreDataManager_->write([&](sqlite3* db, bool& changed) {
        // Only the fields that are there can match: an absent id or date
        // matches no row.
        if (notification.id || notification.date) {
            // Either field is enough for a match: id "a1" with date 100 matches a row with id "a1"
            // and another date, and also a row with another id and date 100.
            const std::string sql = "SELECT " + kColumns +
                                    " FROM NotificationEntity WHERE (?1 IS NOT NULL AND id = ?1)"
                                    " OR (?2 IS NOT NULL AND date = ?2) LIMIT 1";
            Statement lookup(db, sql.c_str());
            lookup.bind(1, notification.id);
            lookup.bind(2, notification.date);
            if (lookup.step()) match = readEntity(lookup);
            // A failed step also yields no row. Without this check it would pass for "not stored
            // yet" and the insert would go ahead.
            if (lookup.failed()) return false;
        }
        // A found row is a success that leaves `changed` untouched.
        if (match) return true;
        Statement insert(db,
                         "INSERT INTO NotificationEntity (id, title, body, isRead, imageUrl, deepLink, date)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.bind(1, notification.id);
        insert.bind(2, storedText(notification.title));
        insert.bind(3, storedText(notification.body));
        insert.bind(4, std::int64_t{notification.isRead.value_or(false) ? 1 : 0});
        insert.bind(5, notification.imageUrl);
        insert.bind(6, notification.deepLink);
        insert.bind(7, notification.date);
        insert.step();
        if (insert.failed()) return false;
        changed = true;
        return true;
    });
    // Returning before lastNotification_ is set lets the same notification be tried again after a
    // failure.
    if (error) {
        platform::log("Error while adding or updating notification: " + *error);
        return InsertOutcome::failed;
    }
    // Also set when the row was already there, so the next identical delivery is answered as
    // `repeated`.
    lastNotification_ = notification;
    if (match) {
        platform::log("Notification already stored: " + describe(*match));
        return InsertOutcome::alreadyStored;
    }
    platform::log("Inserted successfully");
    return InsertOutcome::inserted;
}

void CoreDataNotificationService::updateNotification(const NotificationEntity& entity) {
    // Spares a write when the caller's copy is already read. The copy may be out of date, so the
    // statement tests isRead again and then changes no row.
    if (entity.isRead) return;
    changeRow("UPDATE NotificationEntity SET isRead = 1 WHERE pk = ?1 AND isRead = 0", entity.key,
              "Error updating notification: ");
}

void CoreDataNotificationService::deleteNotification(const NotificationEntity& entity) {
    changeRow("DELETE FROM NotificationEntity WHERE pk = ?1", entity.key, "Error deleting item: ");
}

// `sql` must take the row's pk as its only parameter, ?1.
void CoreDataNotificationService::changeRow(const char* sql, std::int64_t key, const char* errorPrefix) {
    const auto error = coreDataManager_->write([&](sqlite3* db, bool& changed) {
        Statement change(db, sql);
        change.bind(1, key);
        change.step();
        if (change.failed()) return false;
        // A row that no longer exists is no error: the statement succeeds with zero rows, and
        // `changed` is false.
        changed = sqlite3_changes(db) > 0;
        return true;
    });
    if (error) platform::log(errorPrefix + *error);
}

std::vector<NotificationEntity> CoreDataNotificationService::fetchNotifications() const {
    std::vector<NotificationEntity> entries;
    coreDataManager_->read([&](sqlite3* db) {
        if (!db) return;
        // Rows with equal dates are ordered by the higher pk. SQLite sorts NULL below every value,
        // so undated rows come last.
        const std::string sql = "SELECT " + kColumns + " FROM NotificationEntity ORDER BY date DESC, pk DESC";
        Statement list(db, sql.c_str());
        // The size of the previous list serves as the estimate for this one; a wrong estimate
        // costs only memory or a regrowth.
        entries.reserve(lastCount_);
        while (list.step()) entries.push_back(readEntity(list));
        lastCount_ = entries.size();
    });
    return entries;
}

}  // namespace twk::app
