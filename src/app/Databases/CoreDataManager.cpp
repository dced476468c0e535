#include "Databases/CoreDataManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <system_error>

#include "platform/DatabaseAside.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"

namespace twk::app {

namespace fs = std::filesystem;

// ---- Statement ---------------------------------------------------------------

Statement::Statement(sqlite3* db, const char* sql) {
    if (!db || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        failed_ = true;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, const std::optional<std::string>& text) {
    if (!stmt_) return;
    const int rc = text
                       ? sqlite3_bind_text(stmt_, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT)
                       : sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) failed_ = true;
}

void Statement::bind(int index, std::optional<double> real) {
    if (!stmt_) return;
    const int rc = real ? sqlite3_bind_double(stmt_, index, *real) : sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) failed_ = true;
}

void Statement::bind(int index, std::int64_t integer) {
    if (stmt_ && sqlite3_bind_int64(stmt_, index, integer) != SQLITE_OK) failed_ = true;
}

bool Statement::step() {
    if (!stmt_ || failed_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<std::string> Statement::text(int column) const {
    if (isNull(column)) return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<double> Statement::real(int column) const {
    if (isNull(column)) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// ---- CoreDataManager -----------------------------------------------------------

namespace {

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The schema, one step per version: step N takes a database at version N to
// version N + 1. A later change appends a step and raises kSchemaVersion.
const char* const kMigrations[] = {
    "CREATE TABLE IF NOT EXISTS NotificationEntity ("
    " pk INTEGER PRIMARY KEY,"
    " id TEXT, title TEXT, body TEXT,"
    " isRead INTEGER NOT NULL DEFAULT 0,"
    " imageUrl TEXT, deepLink TEXT, date REAL);"
    "CREATE INDEX IF NOT EXISTS NotificationEntityByDate ON NotificationEntity (date);"
    "CREATE INDEX IF NOT EXISTS NotificationEntityById ON NotificationEntity (id);",
};
static_assert(std::size(kMigrations) == CoreDataManager::kSchemaVersion);

// The indexes the migrations make; SQLite's own (sqlite_autoindex_...) have no SQL.
constexpr const char* kOwnIndexes[] = {"NotificationEntityByDate", "NotificationEntityById"};

// What an open found in the file's schema that the app's own schema of that
// version does not have: the error text starts with this, and the rest names it.
constexpr std::string_view kForeignSchema = "foreign schema: ";

// A schema entry as SQLite keeps it in sqlite_schema: type and name, and the
// table it belongs to and its SQL text (SQLite's normalised form).
using SchemaEntries = std::map<std::pair<std::string, std::string>, std::pair<std::string, std::optional<std::string>>>;

SchemaEntries schemaOf(sqlite3* db) {
    SchemaEntries entries;
    Statement list(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
    while (list.step())
        entries[{list.text(0).value_or(""), list.text(1).value_or("")}] = {list.text(2).value_or(""), list.text(3)};
    return entries;
}

// The schema the migrations make at `version`, as SQLite writes it down: made
// in a database in memory, so that the file's entries compare text for text.
SchemaEntries ownSchema(int version) {
    sqlite3* db = nullptr;
    SchemaEntries entries;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        bool made = true;
        for (int step = 0; step < version && made; ++step) made = exec(db, kMigrations[step]);
        if (made) entries = schemaOf(db);
    }
    sqlite3_close_v2(db);
    return entries;
}

// Time and size an open gives to the copy of the rows of a store it set
// aside: the file's own schema may compute each value it reads (generated
// columns), so neither is left to the file.
constexpr auto kCopyTime = std::chrono::seconds(5);
constexpr int kCopyValueBytes = 1 << 20;
// All the rows of a copy together (their values, and 64 bytes a row): the
// inbox keeps a few kilobytes a notification.
constexpr std::int64_t kCopyTotalBytes = 16 << 20;

// `name` as an SQL identifier: in double quotes, each double quote doubled.
std::string quotedIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

CoreDataManager::CoreDataManager(std::string modelName, fs::path folder)
    : modelName_(std::move(modelName)), folder_(std::move(folder)), file_(folder_ / (modelName_ + ".sqlite")) {}

// The file is opened on the store's first use rather than at launch: a start
// that never touches the inbox loads no database (about 1 MB of the app's memory).
sqlite3* CoreDataManager::db() {
    std::lock_guard lock(mutex_);
    if (!openTried_) {
        openTried_ = true;
        open();
    }
    return db_;
}

void CoreDataManager::open() {
    const fs::path& folder = folder_;
    if (folder.empty()) {
        platform::log("Notification store unavailable: no data folder");
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string error;
    // A FIFO at the file or beside it would hold the open, and the thread
    // that opens, for good: the kinds of the files are looked at first,
    // without opening any. What is wrong beside a store holds none of it and
    // goes alone: the store keeps its notifications.
    for (const auto& wrong : platform::setWrongFilesBesideAside(file_, "damaged")) {
        if (!wrong.aside) {
            platform::log("Notification store unavailable: " + wrong.file.string() + " is " + wrong.kind +
                          " and cannot be moved aside: " + wrong.error);
            return;
        }
        platform::log("Notification store: " + wrong.file.string() + " is " + wrong.kind + "; moved to " +
                      wrong.aside->string() + ", the store is kept");
    }
    const auto wrongKind = platform::databaseFileDamage(file_);
    if (wrongKind) error = "damaged: " + *wrongKind;
    else if (openFile(error)) return;
    close();
    const bool damaged = error.starts_with("damaged: ");
    const bool foreign = error.starts_with(kForeignSchema);
    if ((!wrongKind && !fs::exists(file_, ec)) || (!damaged && !foreign)) {
        platform::log("Notification store unavailable: " + file_.string() + ": " + error);
        return;
    }
    // A file that is no sound database, or holds a schema the app did not
    // make, is kept for a person to look at, and the inbox goes on in a new
    // file: with the rows of the old one where its table can be read.
    const std::string what = damaged ? error.substr(9) : error.substr(kForeignSchema.size());
    const fs::path file = file_;
    std::string moveError;
    const auto aside = moveAside(damaged ? "damaged" : "foreign", moveError);
    if (!aside) {
        platform::log("Notification store unavailable: " + file.string() +
                      (damaged ? " is damaged (" : " has a schema the app did not make (") + what +
                      ") and cannot be moved aside: " + moveError);
        return;
    }
    std::string again;
    if (!openFile(again)) {
        close();
        platform::log("Notification store unavailable: " + file_.string() + ": " + again);
        return;
    }
    if (damaged) {
        platform::log("Notification store: " + file_.string() + " is damaged (" + what + "); moved to " +
                      aside->string() + ", the inbox starts empty");
        return;
    }
    const auto kept = copyRowsFrom(*aside);
    platform::log("Notification store: " + file_.string() + " had a schema the app did not make (" + what +
                  "); moved to " + aside->string() +
                  (kept ? ", " + std::to_string(*kept) + " notifications kept"
                        : ", its notifications could not be read: the inbox starts empty"));
}

CoreDataManager::~CoreDataManager() { close(); }

void CoreDataManager::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Every use of the handle holds the stack's own lock, so SQLite's per-call
// locking is left off.
bool CoreDataManager::openFile(std::string& error) {
    const int rc =
        sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // The file is a file on disk that anything running as the user can
    // change. Its schema is not trusted: functions with side effects and
    // virtual tables cannot be used from it, and the schema cannot be
    // written around SQLite's checks through this connection.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    return prepareSchema(error);
}

bool CoreDataManager::prepareSchema(std::string& error) {
    auto damagedOr = [&](const std::string& what) {
        const int code = sqlite3_errcode(db_) & 0xff;
        error = (code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? "damaged: " : "") + what + ": " + lastError();
        return false;
    };
    // WAL: a commit is one append, so a process killed at any point leaves
    // every committed row and no half-written one. NORMAL syncs at checkpoints;
    // it keeps all commits through a crash of the app (not of the machine).
    {
        Statement mode(db_, "PRAGMA journal_mode=WAL");
        if (!mode.step()) return damagedOr("journal mode");
        if (mode.text(0).value_or("") != "wal") {
            error = "the journal cannot be switched to WAL";
            return false;
        }
    }
    if (!exec(db_, "PRAGMA synchronous=NORMAL")) return damagedOr("synchronous");
    {
        Statement check(db_, "PRAGMA quick_check");
        if (!check.step()) return damagedOr("integrity check");
        const auto verdict = check.text(0).value_or("");
        if (verdict != "ok") {
            error = "damaged: integrity check: " + verdict;
            return false;
        }
    }
    int version = 0;
    {
        Statement user(db_, "PRAGMA user_version");
        if (!user.step()) return damagedOr("schema version");
        version = static_cast<int>(user.integer(0));
    }
    if (version > kSchemaVersion) {
        error = "written by a newer version (schema " + std::to_string(version) + ")";
        return false;
    }
    // What runs inside the app's writes is checked before the first write:
    // what can simply go (a trigger, a view, an index of another name) goes;
    // any other difference from the app's own schema of that version (a table
    // with a CHECK, an index of the app's name over an expression, a table
    // more) sets the whole file aside.
    if (!dropForeignSchema(error)) return false;
    if (const auto differences = foreignSchema(version)) {
        error = std::string(kForeignSchema) + *differences;
        return false;
    }
    for (int step = version; step < kSchemaVersion; ++step) {
        // The version moves with its step in one transaction.
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(step + 1);
        if (!exec(db_, "BEGIN IMMEDIATE")) return damagedOr("migration");
        if (!exec(db_, kMigrations[step]) || !exec(db_, setVersion.c_str()) || !exec(db_, "COMMIT")) {
            const std::string what = "migration to schema " + std::to_string(step + 1);
            damagedOr(what);
            exec(db_, "ROLLBACK");
            return false;
        }
    }
    return true;
}

// Triggers and views run inside the store's own statements (a trigger placed
// in the file runs in every insert), and an index over an expression is
// computed on every write. The app makes none but its two indexes, so any
// other trigger, view or index was put there by something else: it is
// dropped, with one console line. Tables are left: they run nothing.
bool CoreDataManager::dropForeignSchema(std::string& error) {
    std::vector<std::pair<std::string, std::string>> foreign;  // type, name
    {
        Statement list(db_,
                       "SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view')"
                       " OR (type = 'index' AND sql IS NOT NULL AND name NOT IN (?1, ?2))");
        list.bind(1, std::optional<std::string>(kOwnIndexes[0]));
        list.bind(2, std::optional<std::string>(kOwnIndexes[1]));
        while (list.step()) foreign.emplace_back(list.text(0).value_or(""), list.text(1).value_or(""));
        if (list.failed() || !list.ok()) {
            error = "schema list: " + lastError();
            return false;
        }
    }
    if (foreign.empty()) return true;
    if (!exec(db_, "BEGIN IMMEDIATE")) {
        error = "dropping foreign schema: " + lastError();
        return false;
    }
    std::string names;
    for (const auto& [type, name] : foreign) {
        const std::string kind = type == "trigger" ? "TRIGGER" : type == "view" ? "VIEW" : "INDEX";
        const std::string sql = "DROP " + kind + " IF EXISTS " + quotedIdentifier(name);
        if (!exec(db_, sql.c_str())) {
            error = "dropping foreign " + type + ": " + lastError();
            exec(db_, "ROLLBACK");
            return false;
        }
        names += (names.empty() ? "" : ", ") + type + " \"" + std::string(platform::utf8Prefix(name, 64)) + "\"";
    }
    if (!exec(db_, "COMMIT")) {
        error = "dropping foreign schema: " + lastError();
        exec(db_, "ROLLBACK");
        return false;
    }
    platform::log("Notification store: dropped what the app did not make: " + names);
    return true;
}

std::optional<std::string> CoreDataManager::foreignSchema(int version) {
    const SchemaEntries own = ownSchema(version);
    const SchemaEntries found = schemaOf(db_);
    std::vector<std::string> names;
    const auto note = [&](const std::pair<std::string, std::string>& key) {
        names.push_back(key.first + " \"" + std::string(platform::utf8Prefix(key.second, 64)) + "\"");
    };
    for (const auto& [key, entry] : found)
        if (auto it = own.find(key); it == own.end() || it->second != entry) note(key);
    for (const auto& [key, entry] : own)
        if (!found.contains(key)) note(key);
    if (names.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > 8) text += ", ...";
    return text;
}

namespace {

// The columns a copy takes from the set-aside table, in the app's order.
constexpr const char* kCopiedColumns[] = {"id", "title", "body", "isRead", "imageUrl", "deepLink", "date"};

// Whether `aside`'s NotificationEntity is an ordinary table (no view, no
// virtual table: an R*Tree or a full-text index runs code of its module on
// every read) whose copied columns are plain stored ones (none computed on
// read, as a generated column is).
bool isPlainTable(sqlite3* db) {
    {
        Statement list(db, "PRAGMA aside.table_list('NotificationEntity')");
        if (!list.step() || list.text(1) != "NotificationEntity" || list.text(2) != "table") return false;
    }
    std::map<std::string, std::int64_t> hidden;  // by lower-case name: 0 plain, 1 hidden, 2 and 3 generated
    Statement columns(db, "PRAGMA aside.table_xinfo('NotificationEntity')");
    while (columns.step()) {
        std::string name = columns.text(1).value_or("");
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hidden[name] = columns.integer(6);
    }
    if (columns.failed()) return false;
    for (const char* column : kCopiedColumns) {
        std::string name = column;
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (const auto it = hidden.find(name); it == hidden.end() || it->second != 0) return false;
    }
    return true;
}

// The bytes one row of the copy counts for: its values and a little for the row.
std::int64_t rowBytes(sqlite3_stmt* row) {
    std::int64_t bytes = 64;
    for (int i = 0; i < sqlite3_column_count(row); ++i) {
        const int type = sqlite3_column_type(row, i);
        bytes += type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_column_bytes(row, i) : 8;
    }
    return bytes;
}

}  // namespace

std::optional<std::int64_t> CoreDataManager::copyRowsFrom(const fs::path& aside) {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    // Only the plain columns of an ordinary table are read, row by row, with
    // the time, each value's size and the bytes of the whole copy bounded:
    // what the commit writes is bounded with them, and a copy past a bound is
    // rolled back.
    auto deadline = std::chrono::steady_clock::now() + kCopyTime;
    sqlite3_progress_handler(
        db_, 1000,
        [](void* end) -> int {
            return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(end);
        },
        &deadline);
    const int lengthBefore = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kCopyValueBytes);
    std::optional<std::int64_t> copied;
    {
        Statement attach(db_, "ATTACH DATABASE ?1 AS aside");
        attach.bind(1, std::optional<std::string>(aside.string()));
        attach.step();
        if (!attach.failed() && attach.ok()) {
            if (isPlainTable(db_) && exec(db_, "BEGIN IMMEDIATE")) {
                bool done = false;
                std::int64_t rows = 0;
                {
                    // NOT INDEXED: the rows come from the table itself, never from an index of the file's.
                    Statement source(db_,
                                     "SELECT id, title, body, coalesce(isRead != 0, 0), imageUrl, deepLink, date"
                                     " FROM aside.NotificationEntity NOT INDEXED");
                    sqlite3_stmt* insert = nullptr;
                    sqlite3_prepare_v2(db_,
                                       "INSERT INTO main.NotificationEntity"
                                       " (id, title, body, isRead, imageUrl, deepLink, date)"
                                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                       -1, &insert, nullptr);
                    std::int64_t bytes = 0;
                    bool within = insert != nullptr && source.ok();
                    while (within && source.step()) {
                        sqlite3_stmt* row = source.raw();
                        bytes += rowBytes(row);
                        within = bytes <= kCopyTotalBytes;
                        for (int i = 0; within && i < 7; ++i)
                            within = sqlite3_bind_value(insert, i + 1, sqlite3_column_value(row, i)) == SQLITE_OK;
                        within = within && sqlite3_step(insert) == SQLITE_DONE;
                        sqlite3_reset(insert);
                        if (within) ++rows;
                    }
                    done = within && !source.failed();
                    sqlite3_finalize(insert);
                }
                if (done && exec(db_, "COMMIT")) copied = rows;
                else exec(db_, "ROLLBACK");
            }
            exec(db_, "DETACH DATABASE aside");
        }
    }
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, lengthBefore);
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    // A refused copy's pages may have spilled into the log before the
    // rollback, and a kept one's are all there: the log is written into the
    // file and emptied, so no copy leaves a log of its size behind.
    exec(db_, "PRAGMA main.wal_checkpoint(TRUNCATE)");
    return copied;
}

std::optional<fs::path> CoreDataManager::moveAside(const std::string& label, std::string& error) {
    auto target = platform::setDatabaseAside(file_, label, error);
    // Nothing is opened over a file that stays.
    if (!target) file_ = fs::path();
    return target;
}

std::string CoreDataManager::lastError() const { return db_ ? sqlite3_errmsg(db_) : "the store is not open"; }

std::optional<std::string> CoreDataManager::write(const std::function<bool(sqlite3*, bool& changed)>& work) {
    std::vector<Observer> notify;
    {
        std::lock_guard lock(mutex_);
        if (!db()) return std::string("the store is not open");
        if (!exec(db_, "BEGIN IMMEDIATE")) return lastError();
        bool changed = false;
        if (!work(db_, changed)) {
            std::string error = lastError();
            exec(db_, "ROLLBACK");
            return error;
        }
        if (!exec(db_, "COMMIT")) {
            std::string error = lastError();
            // A failed commit leaves nothing pending: later writes start clean.
            exec(db_, "ROLLBACK");
            return error;
        }
        if (changed)
            for (const auto& [token, observer] : observers_) notify.push_back(observer);
    }
    for (const auto& observer : notify) observer();
    return std::nullopt;
}

void CoreDataManager::read(const std::function<void(sqlite3*)>& work) {
    std::lock_guard lock(mutex_);
    work(db());
}

std::uint64_t CoreDataManager::addChangeObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void CoreDataManager::removeChangeObserver(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

}  // namespace twk::app
