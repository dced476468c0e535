#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace twk::app {

// One prepared statement. Values go in only as bound parameters; no value
// ever becomes part of the SQL text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    void bind(int index, const std::optional<std::string>& text);
    void bind(int index, std::optional<double> real);
    void bind(int index, std::int64_t integer);
    // True while a row is ready; false at the end or on an error (see `failed`).
    bool step();
    bool failed() const { return failed_; }
    bool isNull(int column) const;
    std::optional<std::string> text(int column) const;
    std::optional<double> real(int column) const;
    std::int64_t integer(int column) const;
    // The statement itself, for what the methods above do not cover.
    sqlite3_stmt* raw() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// The name is the phone app's; here it is a plain SQLite file, with no object graph or managed contexts.
// The local database stack: one SQLite file named after the model in the
// app's data folder, in WAL mode, its schema created or migrated on open.
// The file is opened at the stack's first read or write, not when it is made.
// The file's schema is not trusted (SQLite's trusted-schema setting off, its
// defensive setting on) and every trigger, view or index the app did not make
// is dropped on open; a file whose schema then still differs from the one the
// app made (names and whole definitions) is moved aside under a new name and
// a fresh one is made with the rows of the old one's table, where it can be
// read.
// A file that cannot be read as a database, or fails its integrity check, is
// moved aside under a new name (never written over) and a fresh one is made;
// so is, before anything is opened (a FIFO would hold the open for good),
// a store of the wrong kind (see databaseFileDamage), while anything but a
// regular file at its journal, log or shared memory goes aside alone and the
// store stays (see setWrongFilesBesideAside);
// a file that cannot be opened at all leaves the stack closed. Either case
// writes one console line, and a closed stack answers every read with nothing
// and every write with an error, so the app keeps running.
class CoreDataManager {
public:
    // The schema version this build writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 1;

    CoreDataManager(std::string modelName, std::filesystem::path folder);
    ~CoreDataManager();
    CoreDataManager(const CoreDataManager&) = delete;
    CoreDataManager& operator=(const CoreDataManager&) = delete;

    const std::string& modelName() const { return modelName_; }
    const std::filesystem::path& storeFile() const { return file_; }
    // Both open the file when nothing has yet.
    bool isOpen() { return db() != nullptr; }
    // The raw handle, for tests; no other thread may use the store meanwhile.
    sqlite3* handle() { return db(); }

    // Runs `work` in one transaction: committed when it returns true, rolled
    // back when it returns false or the commit fails. Returns the error text,
    // or none on success. Calls the change observers after a commit that
    // `work` reported as a change. Serialised: one transaction at a time.
    std::optional<std::string> write(const std::function<bool(sqlite3*, bool& changed)>& work);
    // Runs `work` under the same lock without a transaction (a read).
    void read(const std::function<void(sqlite3*)>& work);

    // Called after every committed change, on the thread that committed.
    using Observer = std::function<void()>;
    std::uint64_t addChangeObserver(Observer observer);
    void removeChangeObserver(std::uint64_t token);

    // The last SQLite error of the handle, as text.
    std::string lastError() const;

private:
    sqlite3* db();
    void open();
    bool openFile(std::string& error);
    bool prepareSchema(std::string& error);
    bool dropForeignSchema(std::string& error);
    // What of the open file's schema differs from the app's own at `version`
    // (named, in one text); none when nothing does.
    std::optional<std::string> foreignSchema(int version);
    // The store's file renamed `<file>.<label>-<seconds>` (with its journal,
    // -wal and -shm); none, with the reason in `error`, when it cannot be renamed (then
    // no file is opened again).
    std::optional<std::filesystem::path> moveAside(const std::string& label, std::string& error);
    // Copies the notifications of the set-aside file `aside` into the open
    // store, in one transaction; how many, or none when its table cannot be
    // read (not an ordinary table, a copied column missing or computed, or
    // past the time or size bounds, which hold for the whole copy). Either
    // way the store's log is left empty.
    std::optional<std::int64_t> copyRowsFrom(const std::filesystem::path& aside);
    void close();

    std::string modelName_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool openTried_ = false;
    mutable std::recursive_mutex mutex_;
    std::vector<std::pair<std::uint64_t, Observer>> observers_;
    std::uint64_t nextToken_ = 1;
};

}  // namespace twk::app
