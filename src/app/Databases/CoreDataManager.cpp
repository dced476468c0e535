#include "Databases/CoreDataManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <system_error>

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
    if (!openFile(error)) {
        close();
        // A file that is there but is no sound database is kept for a person
        // to look at, and the inbox starts over in a new file.
        if (fs::exists(file_, ec) && error.starts_with("damaged: ")) {
            moveAside(error.substr(9));
            std::string again;
            if (!openFile(again)) {
                close();
                platform::log("Notification store unavailable: " + file_.string() + ": " + again);
            }
        } else {
            platform::log("Notification store unavailable: " + file_.string() + ": " + error);
        }
    }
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
    return prepareSchema(error) && dropForeignSchema(error);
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

void CoreDataManager::moveAside(const std::string& reason) {
    const auto stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::path target;
    std::error_code ec;
    for (int n = 0;; ++n) {
        target = file_;
        target += ".damaged-" + stamp + (n ? "-" + std::to_string(n) : "");
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(file_, target, ec);
    if (ec) {
        platform::log("Notification store unavailable: " + file_.string() + " is damaged (" + reason +
                      ") and cannot be moved aside: " + ec.message());
        // Nothing is opened over it.
        file_ = fs::path();
        return;
    }
    for (const char* side : {"-wal", "-shm"}) {
        fs::path from = file_;
        from += side;
        fs::path to = target;
        to += side;
        if (fs::exists(from, ec)) fs::rename(from, to, ec);
    }
    platform::log("Notification store: " + file_.string() + " is damaged (" + reason + "); moved to " +
                  target.string() + ", the inbox starts empty");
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
