#include <gtest/gtest.h>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/UserDefaults.h"
#include "platform/headless/Doubles.h"
#include "platform/headless/VirtualMainQueue.h"

using namespace twk::platform;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("twk-defaults-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(UserDefaults, TypedReadsIgnoreOtherTypes) {
    MemoryUserDefaults d;
    d.set("b", true);
    d.set("s", "true");
    d.set("i", 7);
    d.set("huge", 18446744073709551615ull);
    d.set("f", 2.5);
    d.set("a", nlohmann::json::array({1, 2}));
    d.set("o", {{"k", 1}});
    d.setDate("t", 1000.5);

    EXPECT_TRUE(d.boolValue("b"));
    EXPECT_FALSE(d.boolValue("s")) << "a text is never a Boolean";
    EXPECT_FALSE(d.boolValue("i"));
    EXPECT_FALSE(d.boolValue("missing"));
    EXPECT_EQ(d.integer("i"), 7);
    EXPECT_EQ(d.integer("huge"), std::numeric_limits<long long>::max()) << "never wraps round to a negative";
    EXPECT_EQ(d.integer("f"), 0);
    EXPECT_EQ(d.integer("b"), 0) << "a Boolean is never a number";
    EXPECT_DOUBLE_EQ(d.doubleValue("f"), 2.5);
    EXPECT_DOUBLE_EQ(d.doubleValue("i"), 7.0);
    EXPECT_EQ(d.string("s"), "true");
    EXPECT_EQ(d.string("i"), std::nullopt);
    EXPECT_EQ(d.array("a")->size(), 2u);
    EXPECT_FALSE(d.array("o").has_value());
    EXPECT_TRUE(d.dictionary("o").has_value());
    EXPECT_FALSE(d.dictionary("t").has_value()) << "a date is not a dictionary";
    EXPECT_EQ(d.date("t"), 1000.5);
    EXPECT_EQ(d.date("f"), std::nullopt);
    d.remove("b");
    EXPECT_FALSE(d.object("b").has_value());
}

// A settings file in a fresh folder, timed by a virtual main queue.
class FileUserDefaultsTest : public ::testing::Test {
protected:
    std::unique_ptr<FileUserDefaults> open() { return std::make_unique<FileUserDefaults>(file, console, queue); }
    // The value of `key` in the file on disk; none without a file or key.
    std::optional<nlohmann::json> onDisk(const std::string& key) const {
        if (!fs::exists(file)) return std::nullopt;
        const auto content = nlohmann::json::parse(readFile(file));
        if (!content.contains(key)) return std::nullopt;
        return content[key];
    }

    TempDir dir;
    fs::path file = dir.path / "settings.json";
    headless::RecordingConsole console;
    std::shared_ptr<headless::VirtualMainQueue> queue = std::make_shared<headless::VirtualMainQueue>();
};

TEST_F(FileUserDefaultsTest, SurvivesRestartAndKeepsOldContentWhenWriteFails) {
    open()->set("k", "v1");
    {
        auto d = open();
        EXPECT_EQ(d->string("k"), "v1");
        // Block the temporary file's name with a folder so the write fails
        // (works as root too): the old file stays whole and a line says so.
        const fs::path blocker = file.string() + ".tmp-" + std::to_string(::getpid());
        fs::create_directory(blocker);
        d->set("k", "v2");
        d->flush();
        fs::remove(blocker);
        EXPECT_NE(readFile(file).find("v1"), std::string::npos);
        ASSERT_FALSE(console.lines().empty());
        EXPECT_NE(console.lines().back().find("could not save settings"), std::string::npos);
        EXPECT_EQ(d->string("k"), "v2") << "the value in memory is still the new one";
    }
    EXPECT_EQ(open()->string("k"), "v2") << "a failed save is tried again when the store goes";
    // A stale temporary file from an interrupted write never replaces the
    // store, and is cleared away at start-up.
    const fs::path stale = file.string() + ".tmp-1";
    std::ofstream(stale) << "{\"k\": \"half";
    auto d = open();
    EXPECT_EQ(d->string("k"), "v2");
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(FileUserDefaultsTest, UnreadableFilesAreMovedAsideNotOverwritten) {
    // Deep enough that copying or writing the parsed value would overflow the stack.
    const std::string deep = "{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::pair<const char*, std::string> cases[] = {
        {"malformed", "{ not json"}, {"not an object", "[1, 2]"}, {"nested too deep", deep}};
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        console.clear();
        std::ofstream(file) << text;
        auto d = open();
        EXPECT_FALSE(d->object("deep").has_value());
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_NE(console.lines()[0].find("not a valid settings file"), std::string::npos);
        EXPECT_TRUE(readFile(dir.path / "settings.json.corrupt-1") == text);
        d->set("k", 1);
        d->flush();
        EXPECT_TRUE(readFile(dir.path / "settings.json.corrupt-1") == text);
        d.reset();
        EXPECT_EQ(open()->integer("k"), 1);
    }
}

// A settings file damaged between two runs (cut short, written over, emptied,
// replaced by a folder), removed, or left behind by a save that reached only
// the copy (the disk filled between the two writes) gives way to the copy: the
// store starts with what the last save held, says so in one line, and writes
// the file back at once, so that a start that changes nothing and ends leaves
// the start after it everything as well. A save is known to have missed the
// file by the file's content alone: whatever number the file held (none, as
// an older version wrote it, or the largest one, by hand), and whatever its
// times say.
TEST_F(FileUserDefaultsTest, ADamagedFileIsSetAsideAndTheLastSaveComesBack) {
    const fs::path copy = file.string() + ".last-good";
    const fs::path fileBlocker = file.string() + ".tmp-" + std::to_string(::getpid());
    enum class Found { damaged, missing, behindItsCopy };
    struct Case {
        const char* damage;
        std::function<void()> apply;  // after the last save
        Found found = Found::damaged;
        std::function<void()> duringLastSave = [] {};
        std::function<void()> beforeTheFirstStart = [] {};
    };
    // In place, as a shell's "> file" or a cut-short write would: the same file, other bytes.
    const auto overwrite = [this](const std::string& bytes) {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<Case> cases = {
        {"cut short", [this] { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"cut to 20 bytes", [this] { fs::resize_file(file, 20); }},
        {"filled with bytes",
         [&, this] {
             std::string noise(fs::file_size(file), '\0');
             for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 151 + 7) % 256);
             overwrite(noise);
         }},
        {"emptied", [this] { fs::resize_file(file, 0); }},
        {"replaced by a folder",
         [this] {
             fs::remove(file);
             fs::create_directory(file);
         }},
        {"removed, its copy left", [this] { fs::remove(file); }, Found::missing},
        // The file's own write fails (its temporary name taken), the copy's succeeds.
        {"behind its copy: the disk filled between the two writes", [&] { fs::remove(fileBlocker); },
         Found::behindItsCopy, [&] { fs::create_directory(fileBlocker); }},
        // Times say nothing: a file changed later than its copy is still behind it.
        {"behind its copy, then touched",
         [&, this] {
             fs::remove(fileBlocker);
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0);
             ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
         },
         Found::behindItsCopy, [&] { fs::create_directory(fileBlocker); }},
        {"behind its copy: the first saves over a file an older version wrote, without a number",
         [&] { fs::remove(fileBlocker); }, Found::behindItsCopy, [] {},
         [&, this] {
             std::ofstream(file) << R"({"list": ["older"]})";
             fs::create_directory(fileBlocker);
         }},
        {"behind its copy: a save after the file's number was set to the largest one", [&] { fs::remove(fileBlocker); },
         Found::behindItsCopy, [&] { fs::create_directory(fileBlocker); },
         [this] {
             std::ofstream(file) << nlohmann::json{{FileUserDefaults::kSaveNumberKey,
                                                    std::numeric_limits<std::uint64_t>::max()}}
                                        .dump();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        c.beforeTheFirstStart();
        {
            auto d = open();
            d->set("list", nlohmann::json::array({"first"}));
            d->flush();
            // The last save before the damage is the one that comes back, not the one before it.
            c.duringLastSave();
            d->setBool("onboarding.seen", true);
            d->set("list", nlohmann::json::array({"first", "second"}));
            d->flush();
        }
        c.apply();
        console.clear();
        std::vector<std::string> says;
        if (c.found == Found::damaged)
            says.push_back("UserDefaults: " + file.string() + " is not a valid settings file; moved it to " +
                           file.string() + ".corrupt-1 and started with its last good copy " + copy.string());
        if (c.found == Found::missing)
            says.push_back("UserDefaults: " + file.string() + " is missing; started with its last good copy " +
                           copy.string());
        if (c.found == Found::behindItsCopy)
            says.push_back("UserDefaults: " + file.string() +
                           " missed the last save; started with its last good copy " + copy.string());
        {
            // A start that changes nothing and ends.
            auto d = open();
            EXPECT_TRUE(d->boolValue("onboarding.seen"));
            EXPECT_EQ(d->array("list"), nlohmann::json::array({"first", "second"}));
            EXPECT_EQ(fs::exists(dir.path / "settings.json.corrupt-1"), c.found == Found::damaged)
                << "a damaged file is kept for inspection";
            EXPECT_EQ(console.lines(), says);
        }
        EXPECT_EQ(onDisk("list"), nlohmann::json::array({"first", "second"})) << "the file is written back";
        // The start after it finds everything, and says nothing.
        auto d = open();
        EXPECT_TRUE(d->boolValue("onboarding.seen"));
        EXPECT_EQ(d->array("list"), nlohmann::json::array({"first", "second"}));
        EXPECT_EQ(console.lines(), says);
        // The next save writes both again.
        d->setInteger("after", 1);
        d->flush();
        d.reset();
        EXPECT_EQ(open()->integer("after"), 1);
        EXPECT_EQ(nlohmann::json::parse(readFile(copy)).value("after", 0), 1);
    }
    // A copy that could not be written is removed: an older list never comes back.
    fs::remove_all(dir.path);
    fs::create_directories(dir.path);
    {
        auto d = open();
        d->set("list", nlohmann::json::array({"first"}));
        d->flush();
        const fs::path blocker = copy.string() + ".tmp-" + std::to_string(::getpid());
        fs::create_directory(blocker);
        d->set("list", nlohmann::json::array({"first", "deleted since"}));
        EXPECT_TRUE(d->flush()) << "the file itself is saved";
        EXPECT_FALSE(fs::exists(copy));
        fs::remove(blocker);
    }
    fs::resize_file(file, 0);
    EXPECT_EQ(open()->snapshot(), nlohmann::json::object());
    // A copy that is damaged too: the store starts empty and says so.
    fs::remove_all(dir.path);
    fs::create_directories(dir.path);
    console.clear();
    std::ofstream(file) << "{ not json";
    std::ofstream(copy) << "{ nor this";
    EXPECT_EQ(open()->snapshot(), nlohmann::json::object());
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.lines()[0].ends_with(" and started with empty settings")) << console.lines()[0];
    // No file, and a copy that cannot be read: the copy is kept aside, and a line says so.
    fs::remove(file);
    console.clear();
    EXPECT_EQ(open()->snapshot(), nlohmann::json::object());
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"UserDefaults: " + file.string() + " is missing and its last good copy " +
                                       copy.string() + " is not a valid settings file; moved it to " + copy.string() +
                                       ".corrupt-1 and started with empty settings"});
    EXPECT_EQ(readFile(copy.string() + ".corrupt-1"), "{ nor this");
}

// A file edited by hand after the last save is the one read, not its copy,
// whatever is done to the copy's metadata after the edit (each of which made
// the copy look newer than the edit) and whether the edit kept the save
// number, took it out, lowered it, or wrote a file without one; so is a file
// put back alone from an older backup, whose number is lower than its copy's.
// The number never shows as a setting.
TEST_F(FileUserDefaultsTest, AFileEditedByHandIsReadWhateverTouchedItsCopy) {
    const fs::path copy = file.string() + ".last-good";
    // As `cp -p` and a restore from a backup do: the bytes and the modification time.
    const auto copyKeepingTimes = [](const fs::path& from, const fs::path& to) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::last_write_time(to, fs::last_write_time(from));
    };
    const fs::path elsewhere = dir.path / "elsewhere";
    const std::pair<const char*, std::function<void()>> touches[] = {
        {"nothing", [] {}},
        {"chmod", [&] { ASSERT_EQ(::chmod(copy.c_str(), 0644), 0); }},
        {"chown to the same owner", [&] { ASSERT_EQ(::chown(copy.c_str(), ::getuid(), ::getgid()), 0); }},
        {"touch", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), nullptr, 0), 0); }},
        {"a hard link made", [&] { ASSERT_EQ(::link(copy.c_str(), (dir.path / "linked").c_str()), 0); }},
        {"a cp -p round trip",
         [&] {
             copyKeepingTimes(copy, elsewhere);
             copyKeepingTimes(elsewhere, copy);
         }},
        {"a backup of the folder restored over it, the copy last",
         [&] {
             fs::create_directories(elsewhere);
             copyKeepingTimes(file, elsewhere / "file");
             copyKeepingTimes(copy, elsewhere / "copy");
             copyKeepingTimes(elsewhere / "file", file);
             copyKeepingTimes(elsewhere / "copy", copy);
         }},
        // No test can move the machine's clock: the copy is left changed
        // later than the edit, as a save under a clock that ran ahead leaves it.
        {"a clock that was ahead at the last save", [&] { ASSERT_EQ(::chmod(copy.c_str(), 0600), 0); }},
    };
    // The text put in the file's place: from the last save's content edited,
    // or from a backup of the file taken two saves before.
    const std::pair<const char*, std::function<std::string(nlohmann::json edited, const std::string& backup)>> edits[] =
        {
            {"its save number kept", [](nlohmann::json edited, const std::string&) { return edited.dump(4); }},
            {"its save number taken out",
             [](nlohmann::json edited, const std::string&) {
                 edited.erase(FileUserDefaults::kSaveNumberKey);
                 return edited.dump(4);
             }},
            {"its save number lowered",
             [](nlohmann::json edited, const std::string&) {
                 auto& number = edited[FileUserDefaults::kSaveNumberKey];
                 number = number.get<std::uint64_t>() - 1;
                 return edited.dump(4);
             }},
            {"put back alone from an older backup", [](nlohmann::json, const std::string& backup) { return backup; }},
        };
    for (const auto& [edit, edited] : edits) {
        for (const auto& [touch, apply] : touches) {
            SCOPED_TRACE(std::string(edit) + ", then " + touch);
            fs::remove_all(dir.path);
            fs::create_directories(dir.path);
            std::string backup;
            {
                auto d = open();
                d->set("list", nlohmann::json::array({"first", "second"}));
                d->flush();
                backup = readFile(file);
                d->set("list", nlohmann::json::array({"first", "removed by hand"}));
                d->flush();
                d->set("list", nlohmann::json::array({"first", "removed by hand", "second"}));
                d->flush();
            }
            auto saved = nlohmann::json::parse(readFile(file));
            ASSERT_EQ(saved, nlohmann::json::parse(readFile(copy)));
            ASSERT_TRUE(saved.contains(FileUserDefaults::kSaveNumberKey)) << saved.dump();
            saved["list"] = nlohmann::json::array({"first", "second"});
            std::ofstream(file, std::ios::trunc) << edited(saved, backup);
            apply();
            console.clear();
            {
                auto d = open();
                EXPECT_EQ(d->array("list"), nlohmann::json::array({"first", "second"}));
                EXPECT_FALSE(d->object(FileUserDefaults::kSaveNumberKey)) << "the number is no setting";
                EXPECT_EQ(d->snapshot(), nlohmann::json({{"list", {"first", "second"}}}));
                EXPECT_EQ(console.lines(), std::vector<std::string>{});
                d->setInteger("after", 1);
            }
            auto d = open();
            EXPECT_EQ(d->array("list"), nlohmann::json::array({"first", "second"})) << "the next save keeps the edit";
            EXPECT_EQ(d->integer("after"), 1);
        }
    }
}

// A save that fails (a full disk) is tried again later without any further
// change, and a run of failures for the same reason writes one line.
TEST_F(FileUserDefaultsTest, AFailedSaveIsTriedAgainUntilOneSucceeds) {
    auto d = open();
    const fs::path blocker = file.string() + ".tmp-" + std::to_string(::getpid());
    fs::create_directory(blocker);
    d->setInteger("n", 1);
    queue->advance(FileUserDefaults::kSaveQuietSeconds);
    d->waitForScheduledSave();
    EXPECT_FALSE(d->flush()) << "a flush says whether the changes reached the disk";
    for (int retry = 0; retry < 3; ++retry) {
        queue->advance(FileUserDefaults::kRetrySeconds);
        d->waitForScheduledSave();
    }
    EXPECT_EQ(onDisk("n"), std::nullopt);
    EXPECT_EQ(console.lines().size(), 1u) << ::testing::PrintToString(console.lines());
    fs::remove(blocker);
    queue->advance(FileUserDefaults::kRetrySeconds);
    d->waitForScheduledSave();
    EXPECT_EQ(onDisk("n"), 1) << "saved by a retry, nothing having changed";
    EXPECT_TRUE(d->flush());
    queue->advance(FileUserDefaults::kRetrySeconds);
    EXPECT_EQ(queue->pendingCount(), 0u) << "no retry once a save succeeded";
}

// Anything but a regular file where the settings file belongs is set aside as
// an unreadable one is, and the start goes on: a FIFO there once blocked the
// start for good, waiting for a writer that never came. A folder where its
// copy belongs, which failed the first write of every save, goes aside too.
TEST_F(FileUserDefaultsTest, AnythingButARegularFileIsSetAsideWithoutWaiting) {
    const fs::path copy = file.string() + ".last-good";
    struct Case {
        const char* name;
        fs::path at;
        std::function<void()> make;
        bool (*kind)(const fs::path&);  // what the set-aside object still is
    };
    const Case cases[] = {
        {"a FIFO", file, [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const fs::path& p) { return fs::is_fifo(p); }},
        {"a folder holding a file", file,
         [&] {
             fs::create_directories(file);
             std::ofstream(file / "inside") << "kept";
         },
         [](const fs::path& p) { return fs::is_directory(p) && fs::exists(p / "inside"); }},
        {"a folder holding a file, as the copy", copy,
         [&] {
             fs::create_directories(copy);
             std::ofstream(copy / "inside") << "kept";
         },
         [](const fs::path& p) { return fs::is_directory(p) && fs::exists(p / "inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        console.clear();
        c.make();
        auto opening = std::async(std::launch::async, [this] { return open(); });
        if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer that opens and closes the FIFO lets the blocked open end.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "opening the settings waits on " << c.name;
        }
        auto d = opening.get();
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_NE(console.lines()[0].find(c.at.string() + " is not a valid settings file"), std::string::npos)
            << console.lines()[0];
        EXPECT_TRUE(c.kind(c.at.string() + ".corrupt-1")) << "what was there is not kept as it was";
        d->set("k", 1);
        EXPECT_TRUE(d->flush());
        EXPECT_EQ(console.lines().size(), 1u) << "the save failed: " << console.lines().back();
        EXPECT_TRUE(fs::is_regular_file(copy)) << "the save wrote no copy";
        d.reset();
        EXPECT_EQ(open()->integer("k"), 1);
    }
}

// A burst of changes costs the caller no write: reads see the latest value at
// once, and the file gets it in one save once a whole round of
// kSaveQuietSeconds has passed without a change.
TEST_F(FileUserDefaultsTest, ABurstIsSavedOnceItHasBeenQuiet) {
    constexpr double round = FileUserDefaults::kSaveQuietSeconds;
    auto d = open();
    for (int i = 1; i <= 200; ++i) d->setInteger("n", i);
    d->remove("absent");
    d->setString("last", "x");
    EXPECT_EQ(d->integer("n"), 200);
    EXPECT_EQ(d->string("last"), "x");
    EXPECT_FALSE(fs::exists(file)) << "nothing is written on the caller's turn";

    queue->advance(round);
    d->waitForScheduledSave();
    EXPECT_FALSE(fs::exists(file)) << "the burst went on during the first round";
    queue->advance(round);
    d->waitForScheduledSave();
    EXPECT_EQ(onDisk("n"), 200);
    EXPECT_EQ(onDisk("last"), "x");
    EXPECT_EQ(queue->pendingCount(), 0u) << "no timer runs while nothing changes";

    // A lone change is saved one round later.
    d->setInteger("n", 201);
    queue->advance(round - 0.1);
    d->waitForScheduledSave();
    EXPECT_EQ(onDisk("n"), 200);
    queue->advance(0.1);
    d->waitForScheduledSave();
    EXPECT_EQ(onDisk("n"), 201);
}

// Changes that never pause are still saved, at the latest kSaveLatestSeconds
// after the first unsaved one; a save never holds a value older than one saved before.
TEST_F(FileUserDefaultsTest, ASteadyStreamIsSavedAtRegularIntervals) {
    auto d = open();
    constexpr double step = FileUserDefaults::kSaveQuietSeconds / 2;
    std::vector<long long> savedAt;  // the saved value after each step
    for (int i = 1; i <= 12; ++i) {
        d->setInteger("n", i);
        queue->advance(step);
        d->waitForScheduledSave();
        savedAt.push_back(onDisk("n").value_or(0).get<long long>());
    }
    // Step i ends at i * step = i * 0.25 s: saves at 1.5 s and 3.0 s.
    const std::vector<long long> expected{0, 0, 0, 0, 0, 6, 6, 6, 6, 6, 6, 12};
    EXPECT_EQ(savedAt, expected);
}

// Changes that one task of the main queue makes together are saved together:
// the timer's copy is taken between tasks, so a save never catches a task half
// done, however late the writer gets to it.
TEST_F(FileUserDefaultsTest, ASaveNeverSplitsOneTasksChanges) {
    auto d = open();
    for (int i = 1; i <= 40; ++i) {
        d->setInteger("pair.a", i);
        d->setInteger("pair.b", i);
        queue->advance(FileUserDefaults::kSaveLatestSeconds);
        // The next task has begun, and is half done, when the writer wakes.
        d->setInteger("pair.a", -i);
        d->waitForScheduledSave();
        SCOPED_TRACE("round " + std::to_string(i));
        EXPECT_EQ(onDisk("pair.a"), onDisk("pair.b"));
        d->setInteger("pair.b", -i);
    }
}

// Changes made from other threads while saves run are all kept.
TEST_F(FileUserDefaultsTest, ChangesFromOtherThreadsDuringSavesAreAllKept) {
    {
        auto d = open();
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&d, t] {
                for (int i = 0; i < 300; ++i) d->setInteger("t" + std::to_string(t) + "-" + std::to_string(i), i);
            });
        for (int round = 0; round < 20; ++round) {
            queue->advance(FileUserDefaults::kSaveQuietSeconds);
            d->flush();
        }
        for (auto& w : writers) w.join();
    }
    auto reopened = open();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(reopened->integer("t" + std::to_string(t) + "-299"), 299);
    EXPECT_EQ(reopened->snapshot().size(), 1200u);
}

// Texts from outside are not always valid UTF-8 (a cut multi-byte character,
// Latin-1 bytes). Saving them must neither throw nor lose the other settings:
// the bad bytes are written as U+FFFD and the rest is kept as it was.
TEST_F(FileUserDefaultsTest, TextsThatAreNotUtf8AreSavedWithReplacementCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xc3", "caf\xef\xbf\xbd"},
        {"\xe9t\xe9", "\xef\xbf\xbdt\xef\xbf\xbd"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    for (const auto& [text, saved] : cases) {
        SCOPED_TRACE(text);
        {
            auto d = open();
            d->setString("page", text);
            d->setInteger("other", 7);
            EXPECT_NO_THROW(d->flush());
            queue->advance(FileUserDefaults::kSaveLatestSeconds);
            d->waitForScheduledSave();
        }
        auto reopened = open();
        EXPECT_EQ(reopened->string("page"), saved);
        EXPECT_EQ(reopened->integer("other"), 7);
        EXPECT_TRUE(console.lines().empty()) << console.lines().front();
    }
}

// One process per folder: a second lock on a locked folder is refused with
// one line naming the folder, and the folder is free again once the lock goes.
TEST(FolderLock, OneHolderAtATime) {
    TempDir dir;
    const fs::path folder = dir.path / "state" / "nested";
    std::string error;
    auto first = FolderLock::acquire(folder, error);
    ASSERT_TRUE(first.has_value()) << error;
    EXPECT_TRUE(fs::is_directory(folder)) << "a missing folder is made";

    auto second = FolderLock::acquire(folder, error);
    EXPECT_FALSE(second.has_value());
    EXPECT_EQ(error, folder.string() + " is in use by another instance");

    auto moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(FolderLock::acquire(folder, error).has_value()) << "a moved lock is still held";
    { auto gone = std::move(moved); }
    EXPECT_TRUE(FolderLock::acquire(folder, error).has_value()) << error;
}

// A lock that cannot be had says which path is wrong and why, not merely that
// the lock file would not open.
TEST(FolderLock, ALockThatCannotBeHadNamesThePathAtFault) {
    TempDir dir;
    const fs::path file = dir.path / "file";
    std::ofstream(file) << "x";
    fs::create_directories(dir.path / "taken" / "instance.lock");
    const std::string tooLong(300, 'n');
    const std::pair<fs::path, std::string> cases[] = {
        {file, "cannot make the folder " + file.string() + ": " + file.string() + " is a file, not a folder"},
        {file / "app",
         "cannot make the folder " + (file / "app").string() + ": " + file.string() + " is a file, not a folder"},
        {dir.path / tooLong / "app",
         "cannot make the folder " + (dir.path / tooLong / "app").string() + ": File name too long"},
        {dir.path / "taken",
         (dir.path / "taken" / "instance.lock").string() + " is a folder, not the app's lock file: move it away"},
    };
    for (const auto& [folder, expected] : cases) {
        SCOPED_TRACE(folder.string());
        std::string error;
        EXPECT_FALSE(FolderLock::acquire(folder, error).has_value());
        EXPECT_EQ(error, expected);
    }
    EXPECT_TRUE(fs::is_regular_file(file)) << "the file in the folder's place is left as it was";
}
