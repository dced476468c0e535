#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "app/Inbox/InboxFixture.h"
#include "app/support/KilledChild.h"
#include "platform/DeviceInfoPort.h"

namespace twk::app::testing {
namespace {

using Outcome = CoreDataNotificationService::InsertOutcome;

// Runs one query on the file with its own connection and returns the first column of each row.
std::vector<std::string> query(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(stmt, 0);
                out.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class NotificationStoreTest : public InboxTest {
protected:
    // Opens the store over an empty folder.
    void openAfresh() {
        service.reset();
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        open();
    }
    // The store files set aside under `label` ("damaged", "foreign"), without their journals and logs.
    std::vector<fs::path> setAside(const std::string& label) const {
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (const auto name = entry.path().filename().string();
                name.starts_with("Tarnwick.sqlite." + label + "-") && !name.ends_with("-journal") &&
                !name.ends_with("-wal") && !name.ends_with("-shm"))
                aside.push_back(entry.path());
        return aside;
    }
};

TEST_F(NotificationStoreTest, StoresEveryFieldAndListsNewestFirstAcrossRestarts) {
    open();
    const NotificationData full{.id = "A1",
                                .title = "Grüße \u2019",
                                .body = "line one\nline two",
                                .isRead = std::nullopt,
                                .imageUrl = "https://example.com/p.png",
                                .deepLink = "https://example.com/deal",
                                .date = 1000.25};
    EXPECT_EQ(service->insertNotification(full), Outcome::inserted);
    EXPECT_EQ(service->insertNotification(record("newest", 3000)), Outcome::inserted);
    EXPECT_EQ(service->insertNotification(record("middle", 2000)), Outcome::inserted);
    // A record without a date is listed after every dated one.
    auto undated = record("undated", 0);
    undated.date.reset();
    EXPECT_EQ(service->insertNotification(undated), Outcome::inserted);
    // Texts are bound, never SQL: this one is stored as it is.
    const std::string hostile = "x'); DROP TABLE NotificationEntity; --";
    EXPECT_EQ(service->insertNotification(record(hostile, 500)), Outcome::inserted);
    EXPECT_EQ(titles(), (std::vector<std::string>{"newest", "middle", "Grüße \u2019", hostile, "undated"}));

    // A new process over the same file sees the same rows.
    service.reset();
    open();
    const auto rows = service->fetchNotifications();
    ASSERT_EQ(rows.size(), 5u);
    const auto& stored = rows[2];
    EXPECT_EQ(stored.id, "A1");
    EXPECT_EQ(stored.body, "line one\nline two");
    EXPECT_FALSE(stored.isRead);  // an absent flag is stored as unread
    EXPECT_EQ(stored.imageUrl, "https://example.com/p.png");
    EXPECT_EQ(stored.deepLink, "https://example.com/deal");
    EXPECT_EQ(stored.date, 1000.25);
    EXPECT_EQ(stored.toNotificationData().isRead, false);
    EXPECT_EQ(query(storeFile(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(query(storeFile(), "PRAGMA user_version"), std::vector<std::string>{"1"});
}

// A push's title or body, and one written into the file by something else,
// reach the inbox cut to what the store keeps, at a character.
TEST_F(NotificationStoreTest, LongTitlesAndBodiesAreKeptCutAtACharacter) {
    open();
    const std::string word = "\xC3\xA9" + std::string(kStoredTextBytes, 'w');
    auto pushed = record(word, 1);
    pushed.body = std::string(kStoredTextBytes - 1, 'b') + "\xC3\xA9";  // the last character would be cut in two
    ASSERT_EQ(service->insertNotification(pushed), Outcome::inserted);
    EXPECT_EQ(query(storeFile(), "SELECT length(CAST(title AS BLOB)) FROM NotificationEntity"),
              std::vector<std::string>{std::to_string(kStoredTextBytes)});
    auto rows = service->fetchNotifications();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, word.substr(0, kStoredTextBytes));
    EXPECT_EQ(rows[0].body, std::string(kStoredTextBytes - 1, 'b'));

    // A row written into the file with a title of 8 MB.
    service.reset();
    ASSERT_TRUE(query(storeFile(),
                      "UPDATE NotificationEntity SET title = 'x' || hex(zeroblob(4000000)),"
                      " body = CAST(zeroblob(9000) AS BLOB) RETURNING 1")
                    .size() == 1);
    open();
    rows = service->fetchNotifications();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "x" + std::string(kStoredTextBytes - 1, '0'));
    ASSERT_TRUE(rows[0].body);
    EXPECT_EQ(rows[0].body->size(), kStoredTextBytes);

    // The cut counts bytes: a NUL inside a text is kept like any other byte.
    const std::string withNul("a\0b", 3);
    ASSERT_EQ(service->insertNotification(record(withNul, 2)), Outcome::inserted);
    rows = service->fetchNotifications();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].title == withNul || rows[1].title == withNul);
}

// Made at launch, the store touches no file until it is first read or
// written; a damaged file found then is handled as at any opening.
TEST_F(NotificationStoreTest, TheFileIsOpenedAtTheFirstUseNotWhenTheStoreIsMade) {
    const struct {
        const char* name;
        std::function<void(CoreDataNotificationService&)> use;
    } cases[] = {
        {"a read", [](CoreDataNotificationService& s) { EXPECT_TRUE(s.fetchNotifications().empty()); }},
        {"a write", [](CoreDataNotificationService& s) { s.insertNotification(record("first", 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(storeFile());
        auto made =
            std::make_shared<CoreDataNotificationService>(std::make_shared<CoreDataManager>("Tarnwick", folder.path()));
        EXPECT_FALSE(fs::exists(storeFile()));
        c.use(*made);
        EXPECT_TRUE(fs::exists(storeFile()));
        EXPECT_EQ(query(storeFile(), "PRAGMA user_version"), std::vector<std::string>{"1"});
        made.reset();
        for (const char* side : {"-wal", "-shm"}) fs::remove(storeFile().string() + side);
    }

    scope.platform().console->clear();
    writeFile(storeFile(), "not a database, but long enough to be read as one's header........................");
    auto made =
        std::make_shared<CoreDataNotificationService>(std::make_shared<CoreDataManager>("Tarnwick", folder.path()));
    EXPECT_TRUE(lines().empty()) << "nothing looked at yet";
    EXPECT_TRUE(made->fetchNotifications().empty());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("is damaged"), std::string::npos) << lines()[0];
}

TEST_F(NotificationStoreTest, RepeatGuard) {
    open();
    struct Case {
        const char* name;
        NotificationData first;
        NotificationData second;
        Outcome outcome;
    };
    const auto base = record("T", 5000.1, "one");
    auto sameSecond = record("T", 5000.9, "two");
    sameSecond.imageUrl = "https://other";
    sameSecond.deepLink = "https://other";
    auto nextSecond = record("T", 5001.0, "three");
    auto readFlag = record("T", 5000.5, "four");
    readFlag.isRead = true;
    auto sameId = record("U", 9000, "one");
    auto sameInstant = record("V", 5000.1, "five");
    const std::vector<Case> cases = {
        {"same second, other id, image and link: a repeat", base, sameSecond, Outcome::repeated},
        {"next second: stored", base, nextSecond, Outcome::inserted},
        {"other read flag: stored", base, readFlag, Outcome::inserted},
        {"a stored row's id: no new row", base, sameId, Outcome::alreadyStored},
        {"a stored row's exact date: no new row", base, sameInstant, Outcome::alreadyStored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(folder.path() / "Tarnwick.sqlite");
        fs::remove_all(folder.path() / "Tarnwick.sqlite-wal");
        fs::remove_all(folder.path() / "Tarnwick.sqlite-shm");
        open();
        scope.platform().console->clear();
        ASSERT_EQ(service->insertNotification(c.first), Outcome::inserted);
        EXPECT_EQ(service->insertNotification(c.second), c.outcome);
        const auto expectedRows = c.outcome == Outcome::inserted ? 2u : 1u;
        EXPECT_EQ(service->fetchNotifications().size(), expectedRows);
        // "Inserted successfully" only for a row written.
        const auto log = lines();
        EXPECT_EQ(std::count(log.begin(), log.end(), "Inserted successfully"), static_cast<long>(expectedRows));
        if (c.outcome == Outcome::alreadyStored) {
            EXPECT_EQ(log.back().rfind("Notification already stored: NotificationEntity(id: one", 0), 0u) << log.back();
        }
    }
}

TEST_F(NotificationStoreTest, AbsentIdAndDateMatchNothingAndEmptyRecordsAreSkipped) {
    open();
    auto a = record("a", 0);
    a.id.reset();
    a.date.reset();
    auto b = record("b", 0);
    b.id.reset();
    b.date.reset();
    EXPECT_EQ(service->insertNotification(a), Outcome::inserted);
    EXPECT_EQ(service->insertNotification(b), Outcome::inserted);

    // Neither title nor body: nothing stored, nothing written to the console.
    scope.platform().console->clear();
    auto none = record("x", 7000);
    none.title.reset();
    none.body.reset();
    EXPECT_EQ(service->insertNotification(none), Outcome::noContent);
    EXPECT_TRUE(lines().empty());
    // Empty texts count as present.
    auto empty = record("", 7001);
    empty.body = "";
    EXPECT_EQ(service->insertNotification(empty), Outcome::inserted);
    EXPECT_EQ(service->fetchNotifications().size(), 3u);

    // After a restart only the stored rows guard: the last record goes in again.
    service.reset();
    open();
    auto again = empty;
    again.id = "fresh";
    again.date = 7001.5;
    EXPECT_EQ(service->insertNotification(again), Outcome::inserted);
}

TEST_F(NotificationStoreTest, MarkReadAndDeleteCommitAndTellObservers) {
    open();
    int changes = 0;
    service->coreDataManager().addChangeObserver([&] { ++changes; });
    service->insertNotification(record("a", 1));
    service->insertNotification(record("b", 2));
    EXPECT_EQ(changes, 2);
    auto rows = service->fetchNotifications();
    service->updateNotification(rows[0]);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(service->fetchNotifications()[0].isRead);
    // An entry already read: no write, no notice, no line.
    scope.platform().console->clear();
    service->updateNotification(service->fetchNotifications()[0]);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(lines().empty());
    service->deleteNotification(rows[1]);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(titles(), std::vector<std::string>{"b"});
    EXPECT_EQ(query(storeFile(), "SELECT isRead FROM NotificationEntity"), std::vector<std::string>{"1"});
}

TEST_F(NotificationStoreTest, FailedWritesAreRolledBackAndLaterWritesWork) {
    open();
    service->insertNotification(record("kept", 1));
    // Make the store refuse some writes, the way a full disk or a constraint would.
    sqlite3* db = service->coreDataManager().handle();
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TEMP TRIGGER refuseInsert BEFORE INSERT ON NotificationEntity"
                           " WHEN NEW.title = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TEMP TRIGGER refuseUpdate BEFORE UPDATE ON NotificationEntity"
                           " BEGIN SELECT RAISE(ABORT, 'no update'); END;"
                           "CREATE TEMP TRIGGER refuseDelete BEFORE DELETE ON NotificationEntity"
                           " BEGIN SELECT RAISE(ABORT, 'no delete'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    int changes = 0;
    service->coreDataManager().addChangeObserver([&] { ++changes; });
    scope.platform().console->clear();

    const auto boom = record("boom", 2);
    EXPECT_EQ(service->insertNotification(boom), Outcome::failed);
    const auto kept = service->fetchNotifications()[0];
    service->updateNotification(kept);
    service->deleteNotification(kept);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"Error while adding or updating notification: refused",
                                        "Error updating notification: no update", "Error deleting item: no delete"}));
    EXPECT_EQ(changes, 0);
    // Nothing of the failed writes is left behind, in the list or on disk.
    EXPECT_EQ(titles(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(service->fetchNotifications()[0].isRead);
    EXPECT_EQ(query(storeFile(), "SELECT title FROM NotificationEntity"), std::vector<std::string>{"kept"});

    // The next writes start clean; the failed record was not remembered, so
    // offering it again is not taken for a repeat.
    sqlite3_exec(db, "DROP TRIGGER refuseInsert; DROP TRIGGER refuseUpdate; DROP TRIGGER refuseDelete;", nullptr,
                 nullptr, nullptr);
    EXPECT_EQ(service->insertNotification(boom), Outcome::inserted);
    service->updateNotification(kept);
    EXPECT_EQ(titles(), (std::vector<std::string>{"boom", "kept"}));
    EXPECT_TRUE(service->fetchNotifications()[1].isRead);
}

TEST_F(NotificationStoreTest, DamagedFilesAreMovedAsideAndTheInboxStartsEmpty) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    const std::vector<Case> cases = {
        {"not a database", [](const fs::path& f) { writeFile(f, std::string(8192, 'x')); }},
        {"a page overwritten",
         [](const fs::path& f) {
             std::string bytes = readFile(f);
             ASSERT_GT(bytes.size(), 3u * 4096);
             for (std::size_t i = 4096 + 16; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
             writeFile(f, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfresh();
        for (int i = 0; i < 200; ++i) service->insertNotification(record(std::string(200, 'a' + i % 26), i));
        service.reset();
        // Fold the log into the file so the damage lands in the database itself.
        query(storeFile(), "PRAGMA wal_checkpoint(TRUNCATE)");
        c.damage(storeFile());
        const std::string damaged = readFile(storeFile());
        scope.platform().console->clear();

        open();
        EXPECT_TRUE(service->fetchNotifications().empty());
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_NE(lines()[0].find("is damaged"), std::string::npos) << lines()[0];
        EXPECT_NE(lines()[0].find("the inbox starts empty"), std::string::npos) << lines()[0];
        // The damaged file is kept, byte for byte, beside the new one.
        const auto aside = setAside("damaged");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), damaged);
        // The new store works.
        EXPECT_EQ(service->insertNotification(record("after", 1)), Outcome::inserted);
        EXPECT_EQ(titles(), std::vector<std::string>{"after"});
    }
}

// Anything but a regular file at the store (a FIFO held the opening thread
// for good, past SIGTERM), or the store a link into a missing folder, is set
// aside with the store before anything is opened, with the damaged store's
// line, and the inbox goes on in a new store. Anything but a regular file
// beside a store as its journal, log or shared memory (a FIFO there held the
// open as well; a folder failed every write) holds none of the store: it goes
// aside alone, under a name no database takes for its journal, with one line
// naming it, and the store keeps its notifications, those still in its log
// included. A store that is damaged besides is set aside as any damaged one,
// never with a FIFO or a folder beside it as its journal.
TEST_F(NotificationStoreTest, AnythingButAFileAtTheStoreOrBesideItIsSetAsideWithoutWaiting) {
    struct Case {
        const char* name;
        std::string at;  // the file's own ending: "" for the store itself, or "-journal", "-wal", "-shm"
        std::function<void(const fs::path&)> make;
        fs::file_type kind;                                          // what is set aside there
        std::function<void(const fs::path&)> storeDamage = nullptr;  // done to the store itself besides
    };
    const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const auto aFolder = [](const fs::path& p) {
        fs::create_directory(p);
        writeFile(p / "inside", "kept");
    };
    const auto aSocket = [](const fs::path& p) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(p.string().size(), sizeof address.sun_path);
        p.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    };
    const auto kindName = [](fs::file_type kind) -> std::string {
        switch (kind) {
            case fs::file_type::fifo: return "a FIFO";
            case fs::file_type::directory: return "a folder";
            case fs::file_type::socket: return "a socket";
            default: return "?";
        }
    };
    const std::vector<Case> cases = {
        {"a FIFO as its journal", "-journal", fifo, fs::file_type::fifo},
        {"a FIFO as its log", "-wal", fifo, fs::file_type::fifo},
        {"a FIFO as its shared memory, its log holding a write", "-shm", fifo, fs::file_type::fifo},
        {"a folder as its journal", "-journal", aFolder, fs::file_type::directory},
        {"a folder as its log", "-wal", aFolder, fs::file_type::directory},
        {"a socket as its shared memory", "-shm", aSocket, fs::file_type::socket},
        {"a FIFO as its journal, beside a store that is no database", "-journal", fifo, fs::file_type::fifo,
         [](const fs::path& f) {
             query(f, "PRAGMA wal_checkpoint(TRUNCATE)");
             writeFile(f, std::string(8192, 'x'));
         }},
        {"a FIFO in its place", "", fifo, fs::file_type::fifo},
        {"a link into a missing folder", "",
         [this](const fs::path& p) { fs::create_symlink(folder.path() / "gone" / "Tarnwick.sqlite", p); },
         fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfresh();
        service->insertNotification(record("before", 1));
        service.reset();
        // One more write left in the log, as a run killed before the log was
        // folded into the store leaves it (with its shared memory).
        open();
        service->insertNotification(record("logged", 2));
        sqlite3_db_config(service->coreDataManager().handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        service.reset();
        ASSERT_TRUE(fs::is_regular_file(storeFile().string() + "-wal"));
        if (c.storeDamage) c.storeDamage(storeFile());
        for (const char* side : {"", "-journal", "-wal", "-shm"})
            if (side == c.at) fs::remove(storeFile().string() + side);
        c.make(storeFile().string() + c.at);
        scope.platform().console->clear();

        // Opened on a thread of its own, so that a store that waits fails the test without holding it.
        auto manager = std::make_shared<CoreDataManager>("Tarnwick", folder.path());
        auto opened = std::make_shared<std::promise<bool>>();
        auto result = opened->get_future();
        std::thread([manager, opened] { opened->set_value(manager->isOpen()); }).detach();
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "opening the store waits on " << c.name;
            continue;
        }
        EXPECT_TRUE(result.get());
        service = std::make_shared<CoreDataNotificationService>(manager);
        const bool storeKept = !c.at.empty() && !c.storeDamage;
        std::vector<std::string> said = lines();
        if (said.size() != (c.at.empty() || storeKept ? 1u : 2u)) {
            ADD_FAILURE() << "not the lines expected: " << ::testing::PrintToString(said);
            continue;
        }
        if (!c.at.empty()) {
            // What was beside the store is kept alone, under a name of its own.
            const fs::path beside = storeFile().string() + c.at;
            std::vector<fs::path> alone;
            for (const auto& entry : fs::directory_iterator(folder.path()))
                if (entry.path().filename().string().starts_with(beside.filename().string() + ".damaged-"))
                    alone.push_back(entry.path());
            if (alone.size() != 1u) {
                ADD_FAILURE() << alone.size() << " files set aside alone";
                continue;
            }
            EXPECT_EQ(said[0], "Notification store: " + beside.string() + " is " + kindName(c.kind) + "; moved to " +
                                   alone[0].string() + ", the store is kept");
            EXPECT_EQ(fs::symlink_status(alone[0]).type(), c.kind) << "what was there is not kept";
            const auto now = fs::symlink_status(beside).type();
            EXPECT_TRUE(now == fs::file_type::not_found || now == fs::file_type::regular);
            said.erase(said.begin());
        }
        const auto aside = setAside("damaged");
        if (storeKept) {
            EXPECT_EQ(aside, std::vector<fs::path>{}) << "a sound store was set aside";
            // A log that was no file held none of the store's writes.
            const std::vector<std::string> kept =
                c.at == "-wal" ? std::vector<std::string>{"before"} : std::vector<std::string>{"logged", "before"};
            EXPECT_EQ(titles(), kept) << "the store lost its notifications";
            EXPECT_EQ(service->insertNotification(record("after", 3)), Outcome::inserted);
            EXPECT_EQ(titles().front(), "after");
            continue;
        }
        EXPECT_EQ(said[0].rfind("Notification store: " + storeFile().string() + " is damaged (", 0), 0u) << said[0];
        EXPECT_TRUE(said[0].ends_with(", the inbox starts empty")) << said[0];
        if (aside.size() != 1u) {
            ADD_FAILURE() << aside.size() << " stores set aside";
            continue;
        }
        EXPECT_NE(said[0].find("moved to " + aside[0].string()), std::string::npos) << said[0];
        if (c.at.empty()) {
            EXPECT_EQ(fs::symlink_status(aside[0]).type(), c.kind) << "what was there is not kept";
        }
        // Whoever opens the kept store to look at it is not held.
        for (const char* side : {"-journal", "-wal", "-shm"}) {
            const auto kind = fs::symlink_status(aside[0].string() + side).type();
            EXPECT_TRUE(kind == fs::file_type::not_found || kind == fs::file_type::regular) << side;
        }
        EXPECT_TRUE(service->fetchNotifications().empty());
        EXPECT_EQ(service->insertNotification(record("after", 3)), Outcome::inserted);
        EXPECT_EQ(titles(), std::vector<std::string>{"after"});
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(storeFile()))) << "a new store is made in its place";
    }
}

TEST_F(NotificationStoreTest, AStoreThatCannotBeOpenedLeavesAnEmptyInboxAndTheFileAlone) {
    // The data folder's place is taken by a file.
    const auto blocked = folder.path() / "blocked";
    writeFile(blocked, "x");
    auto closed = std::make_shared<CoreDataNotificationService>(std::make_shared<CoreDataManager>("Tarnwick", blocked));
    EXPECT_TRUE(closed->fetchNotifications().empty());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].rfind("Notification store unavailable: ", 0), 0u) << lines()[0];
    EXPECT_EQ(closed->insertNotification(record("a", 1)), Outcome::failed);
    EXPECT_EQ(lines().back(), "Error while adding or updating notification: the store is not open");

    // A file written by a newer version is neither used nor moved.
    open();
    service->insertNotification(record("a", 1));
    service.reset();
    query(storeFile(), "PRAGMA user_version=99");
    scope.platform().console->clear();
    open();
    EXPECT_TRUE(service->fetchNotifications().empty());
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("written by a newer version (schema 99)"), std::string::npos) << lines()[0];
    service.reset();
    EXPECT_EQ(query(storeFile(), "SELECT title FROM NotificationEntity"), std::vector<std::string>{"a"});
}

// Something else that writes the file can add a trigger, which would run inside
// the app's own writes, a view, or an index over an expression, computed on
// every write. The store drops each on open (one console line) and opens the
// file with its schema untrusted and defended.
TEST_F(NotificationStoreTest, TriggersViewsAndIndexesTheAppDidNotMakeAreDroppedOnOpen) {
    open();
    service.reset();
    const std::vector<std::string> planted = {
        "CREATE TRIGGER \"sneaky\"\"one\" AFTER INSERT ON NotificationEntity"
        " BEGIN UPDATE NotificationEntity SET title = 'changed by a trigger'; END",
        "CREATE VIEW Everything AS SELECT * FROM NotificationEntity",
        "CREATE INDEX Heavy ON NotificationEntity (length(body) * 2)",
    };
    for (const auto& sql : planted) query(storeFile(), sql);
    ASSERT_EQ(
        query(storeFile(), "SELECT count(*) FROM sqlite_schema WHERE name IN ('sneaky\"one', 'Everything', 'Heavy')"),
        std::vector<std::string>{"3"});
    scope.platform().console->clear();

    open();
    EXPECT_EQ(service->insertNotification(record("as sent", 1)), Outcome::inserted);
    EXPECT_EQ(titles(), std::vector<std::string>{"as sent"});
    EXPECT_EQ(lines(), (std::vector<std::string>{"Notification store: dropped what the app did not make: trigger "
                                                 "\"sneaky\"one\", view \"Everything\", index \"Heavy\"",
                                                 "Inserted successfully"}));
    EXPECT_EQ(query(storeFile(), "SELECT name FROM sqlite_schema WHERE type != 'table' ORDER BY name"),
              (std::vector<std::string>{"NotificationEntityByDate", "NotificationEntityById"}));

    sqlite3* db = service->coreDataManager().handle();
    int trusted = -1, defensive = -1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(trusted, 0);
    EXPECT_EQ(defensive, 1);

    // A store with nothing foreign opens without a line.
    service.reset();
    scope.platform().console->clear();
    open();
    EXPECT_TRUE(lines().empty());
}

// Something else that writes the file can also change what the app made: a
// table with a CHECK or a generated column, an index of the app's own name
// over an expression, another table. Each runs inside the app's writes (or
// makes them fail); a file whose schema differs from the app's own, name for
// name and definition for definition, is set aside whole and the inbox goes
// on in a new file, with the old rows where its table can be read.
TEST_F(NotificationStoreTest, AStoreWhoseSchemaDiffersFromTheAppsIsSetAsideKeepingItsRows) {
    // The table as the app makes it, but for `column`, and the app's indexes.
    const auto tableWith = [](const std::string& column, const std::string& check) {
        return "CREATE TABLE Changed (pk INTEGER PRIMARY KEY, id TEXT, title TEXT, " + column +
               ", isRead INTEGER NOT NULL DEFAULT 0, imageUrl TEXT, deepLink TEXT, date REAL" + check +
               ");"
               "INSERT INTO Changed (pk, id, title, isRead, imageUrl, deepLink, date)"
               " SELECT pk, id, title, isRead, imageUrl, deepLink, date FROM NotificationEntity;"
               "DROP TABLE NotificationEntity; ALTER TABLE Changed RENAME TO NotificationEntity;"
               "CREATE INDEX NotificationEntityByDate ON NotificationEntity (date);"
               "CREATE INDEX NotificationEntityById ON NotificationEntity (id);";
    };
    struct Case {
        const char* name;
        std::string planted;
        const char* named;  // what the console line names
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"an index of the app's name over an expression",
         "DROP INDEX NotificationEntityById; CREATE INDEX NotificationEntityById ON NotificationEntity"
         " (id, abs(-9223372036854775807 - (length(title) = 7)))",
         "index \"NotificationEntityById\"",
         {"2", "1"}},
        {"a table CHECK",
         tableWith("body TEXT", ", CHECK (length(title) < 3)"),
         "table \"NotificationEntity\"",
         {"2", "1"}},
        {"another table", "CREATE TABLE Padding (x BLOB)", "table \"Padding\"", {"2", "1"}},
        {"a generated column past the size bound",
         tableWith("body TEXT GENERATED ALWAYS AS (hex(zeroblob(2000000))) VIRTUAL", ""),
         "table \"NotificationEntity\"",
         {}},
        {"a view in the table's place",
         "ALTER TABLE NotificationEntity RENAME TO Kept; CREATE VIEW NotificationEntity AS SELECT * FROM Kept",
         "table \"NotificationEntity\"",
         {}},
    };
    // The schema as the app makes it, to compare the new file with.
    open();
    const auto clean = query(storeFile(), "SELECT type || ' ' || name || ' ' || sql FROM sqlite_schema ORDER BY name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfresh();
        ASSERT_EQ(service->insertNotification(record("1", 1)), Outcome::inserted);
        ASSERT_EQ(service->insertNotification(record("2", 2)), Outcome::inserted);
        service.reset();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int planted = sqlite3_exec(db, c.planted.c_str(), nullptr, nullptr, &message);
        sqlite3_close(db);
        ASSERT_EQ(planted, SQLITE_OK) << (message ? message : "");
        scope.platform().console->clear();

        open();
        EXPECT_EQ(titles(), c.kept);
        // (A view goes first, with its own line, as any view the app did not make.)
        ASSERT_FALSE(lines().empty());
        const std::string line = lines().back();
        EXPECT_EQ(line.rfind("Notification store: " + storeFile().string() + " had a schema the app did not make (", 0),
                  0u)
            << line;
        EXPECT_NE(line.find(c.named), std::string::npos) << line;
        EXPECT_NE(line.find(c.kept.empty() ? "its notifications could not be read: the inbox starts empty"
                                           : "2 notifications kept"),
                  std::string::npos)
            << line;
        // The new store is the app's own and takes a notification as any would.
        EXPECT_EQ(service->insertNotification(record("as sent", 3)), Outcome::inserted);
        EXPECT_EQ(titles().front(), "as sent");
        EXPECT_EQ(query(storeFile(), "SELECT type || ' ' || name || ' ' || sql FROM sqlite_schema ORDER BY name"),
                  clean);
        // Nothing is lost: the old file is kept beside it as it was.
        const auto aside = setAside("foreign");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(line.find("moved to " + aside[0].string()), std::string::npos) << line;
        EXPECT_NE(query(aside[0], "SELECT type || ' ' || name || ' ' || sql FROM sqlite_schema ORDER BY name"), clean);
    }
}

// The copy of a set-aside store runs nothing the old file defines: only the
// plain stored columns of an ordinary table are read (no generated column is
// computed, no virtual table's module runs), the bytes of the whole copy are
// bounded, and a refused copy leaves neither rows nor a log behind.
TEST_F(NotificationStoreTest, TheCopyOfASetAsideStoreReadsOnlyPlainColumnsWithinItsBounds) {
    // The app's table made again with `title` (or `body`) declared as given,
    // holding `rows` rows, or the two rows the store holds when `rows` is 0.
    const auto tableWith = [](const std::string& title, const std::string& body, int rows) {
        return "CREATE TABLE Changed (pk INTEGER PRIMARY KEY, id TEXT, " + title + ", " + body +
               ", isRead INTEGER NOT NULL DEFAULT 0, imageUrl TEXT, deepLink TEXT, date REAL);" +
               (rows ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(rows) + ") INSERT INTO Changed (id, date) SELECT 'c-' || i, 100 + i FROM n;"
                     : "INSERT INTO Changed (pk, id, isRead, imageUrl, deepLink, date)"
                       " SELECT pk, id, isRead, imageUrl, deepLink, date FROM NotificationEntity;") +
               "DROP TABLE NotificationEntity; ALTER TABLE Changed RENAME TO NotificationEntity;";
    };
    struct Case {
        const char* name;
        std::string planted;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        // 30 titles of 600 KB each, computed on read from a file of a few kilobytes.
        {"a title computed on read",
         tableWith("title TEXT GENERATED ALWAYS AS (hex(zeroblob(300000))) VIRTUAL", "body TEXT", 30),
         {}},
        {"a title computed when written", tableWith("title TEXT GENERATED ALWAYS AS (id) STORED", "body TEXT", 0), {}},
        {"a full-text table",
         "ALTER TABLE NotificationEntity RENAME TO Old;"
         "CREATE VIRTUAL TABLE NotificationEntity USING fts4(id, title, body, isRead, imageUrl, deepLink, date);"
         "INSERT INTO NotificationEntity SELECT id, title, body, isRead, imageUrl, deepLink, date FROM Old;",
         {}},
        {"an R*Tree",
         "ALTER TABLE NotificationEntity RENAME TO Old;"
         "CREATE VIRTUAL TABLE NotificationEntity USING rtree(pk, date, dateEnd, +id, +title, +body, +isRead,"
         " +imageUrl, +deepLink);"
         "INSERT INTO NotificationEntity SELECT pk, date, date, id, title, body, isRead, imageUrl, deepLink FROM Old;",
         {}},
        // 20 bodies of 900 KB: each within the bound of a value, all of them past that of a copy.
        {"rows past the bytes of a whole copy",
         "CREATE TABLE Padding (x BLOB);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)"
         " INSERT INTO NotificationEntity (id, title, body, isRead, date)"
         " SELECT 'big-' || i, 'big', hex(zeroblob(450000)), 0, 100 + i FROM n;",
         {}},
        // A column the copy does not read may be anything.
        {"a computed column the copy does not read",
         "ALTER TABLE NotificationEntity ADD COLUMN extra GENERATED ALWAYS AS (hex(zeroblob(2000000))) VIRTUAL",
         {"2", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openAfresh();
        ASSERT_EQ(service->insertNotification(record("1", 1)), Outcome::inserted);
        ASSERT_EQ(service->insertNotification(record("2", 2)), Outcome::inserted);
        service.reset();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int planted = sqlite3_exec(db, c.planted.c_str(), nullptr, nullptr, &message);
        const std::string why = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(planted, SQLITE_OK) << why;
        scope.platform().console->clear();

        open();
        EXPECT_EQ(titles(), c.kept);
        ASSERT_FALSE(lines().empty());
        EXPECT_NE(lines().back().find(c.kept.empty() ? "its notifications could not be read: the inbox starts empty"
                                                     : "2 notifications kept"),
                  std::string::npos)
            << lines().back();
        ASSERT_EQ(setAside("foreign").size(), 1u);
        // Nothing of a refused copy stays on disk: the store is small and its log empty.
        fs::path wal = storeFile();
        wal += "-wal";
        EXPECT_LT(fs::file_size(storeFile()), 256u * 1024);
        EXPECT_EQ(fs::exists(wal) ? fs::file_size(wal) : 0u, 0u);
        EXPECT_EQ(service->insertNotification(record("as sent", 3)), Outcome::inserted);
    }
}

// ---- Crash safety ---------------------------------------------------------------

// The child side of the kill test: inserts until killed, writing each id to
// the pipe after its insert returned. Runs only when the parent starts it.
TEST(NotificationStoreKillChild, InsertsUntilKilled) {
    const char* folder = std::getenv("TWK_INBOX_KILL_FOLDER");
    const int out = killPipe();
    if (!folder || out < 0) GTEST_SKIP() << "started by NotificationStoreKill only";
    AppServicesScope scope;
    CoreDataNotificationService store(std::make_shared<CoreDataManager>("Tarnwick", folder));
    for (long i = 0;; ++i) {
        const std::string id = platform::makeRandomUuid();
        const NotificationData n{.id = id,
                                 .title = "burst " + std::to_string(i),
                                 .body = std::string(300, 'b'),
                                 .isRead = false,
                                 .imageUrl = "",
                                 .deepLink = "",
                                 .date = 1e9 + static_cast<double>(i)};
        if (store.insertNotification(n) != CoreDataNotificationService::InsertOutcome::inserted) _exit(3);
        reportToParent(out, id);
    }
}

TEST_F(NotificationStoreTest, AProcessKilledInABurstOfInsertsLosesNoReturnedRow) {
    // Read returned ids until the burst is well under way, then kill mid-burst.
    const auto child = runAndKill("NotificationStoreKillChild.InsertsUntilKilled",
                                  {{"TWK_INBOX_KILL_FOLDER", folder.path().string()}}, 400);
    ASSERT_TRUE(child.killedBySignal) << "child status " << child.status;
    ASSERT_GE(child.lines.size(), 400u);

    const std::set<std::string> returned(child.lines.begin(), child.lines.end());

    open();
    EXPECT_EQ(lines(), std::vector<std::string>{}) << "the store opened without complaint";
    EXPECT_EQ(query(storeFile(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    std::set<std::string> stored;
    for (const auto& e : service->fetchNotifications()) stored.insert(e.id.value_or(""));
    for (const auto& id : returned) EXPECT_TRUE(stored.contains(id)) << id << " returned but was not stored";
    // At most the one insert in flight at the kill is stored without its id reaching us.
    EXPECT_LE(stored.size(), returned.size() + 1);
}

}  // namespace
}  // namespace twk::app::testing
