#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/UserDefaults.h"
#include "platform/headless/Doubles.h"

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
    d.set("f", 2.5);
    d.set("a", nlohmann::json::array({1, 2}));
    d.set("o", {{"k", 1}});
    d.setDate("t", 1000.5);

    EXPECT_TRUE(d.boolValue("b"));
    EXPECT_FALSE(d.boolValue("s")) << "a text is never a Boolean";
    EXPECT_FALSE(d.boolValue("i"));
    EXPECT_FALSE(d.boolValue("missing"));
    EXPECT_EQ(d.integer("i"), 7);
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

TEST(FileUserDefaults, SurvivesRestartAndKeepsOldContentWhenWriteFails) {
    TempDir dir;
    headless::RecordingConsole console;
    const fs::path file = dir.path / "settings.json";
    {
        FileUserDefaults d(file, console);
        d.set("k", "v1");
    }
    {
        FileUserDefaults d(file, console);
        EXPECT_EQ(d.string("k"), "v1");
        // Block the temporary file's name with a folder so the write fails
        // (works as root too): the old file stays whole and a line says so.
        const fs::path blocker = file.string() + ".tmp-" + std::to_string(::getpid());
        fs::create_directory(blocker);
        d.set("k", "v2");
        fs::remove(blocker);
        EXPECT_NE(readFile(file).find("v1"), std::string::npos);
        ASSERT_FALSE(console.lines().empty());
        EXPECT_NE(console.lines().back().find("could not save settings"), std::string::npos);
        EXPECT_EQ(d.string("k"), "v2") << "the value in memory is still the new one";
    }
    // A stale temporary file from an interrupted write never replaces the store.
    {
        std::ofstream(file.string() + ".tmp-1") << "{\"k\": \"half";
        FileUserDefaults d(file, console);
        EXPECT_TRUE(d.string("k").has_value());
    }
}

TEST(FileUserDefaults, CorruptFileIsMovedAsideNotOverwritten) {
    TempDir dir;
    headless::RecordingConsole console;
    const fs::path file = dir.path / "settings.json";
    std::ofstream(file) << "{ not json";
    FileUserDefaults d(file, console);
    EXPECT_FALSE(d.object("anything").has_value());
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("not a valid settings file"), std::string::npos);
    EXPECT_EQ(readFile(dir.path / "settings.json.corrupt-1"), "{ not json");
    d.set("k", 1);
    EXPECT_EQ(readFile(dir.path / "settings.json.corrupt-1"), "{ not json");
    FileUserDefaults again(file, console);
    EXPECT_EQ(again.integer("k"), 1);
}
