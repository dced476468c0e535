#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace twk::platform {

class Console;
class MainQueue;

// Small typed settings. Values are held as JSON: Booleans, integers, doubles,
// texts, arrays and dictionaries as themselves, a date as {"$date": seconds since
// 1970}. A reader of one type ignores a value of another type: a missing or
// mistyped key reads false, 0, 0.0 or absent.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    std::optional<nlohmann::json> object(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);
    nlohmann::json snapshot() const;  // every key and value

    bool boolValue(const std::string& key) const;
    long long integer(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<double> date(const std::string& key) const;
    std::optional<nlohmann::json> array(const std::string& key) const;
    std::optional<nlohmann::json> dictionary(const std::string& key) const;

    void setBool(const std::string& key, bool value) { set(key, value); }
    void setInteger(const std::string& key, long long value) { set(key, value); }
    void setDouble(const std::string& key, double value) { set(key, value); }
    void setString(const std::string& key, const std::string& value) { set(key, value); }
    void setDate(const std::string& key, double secondsSince1970);

    // Saves every change not saved yet and returns once it is saved: true when
    // every change made so far is on disk. Called before the process ends.
    virtual bool flush() { return true; }

protected:
    // Called under the lock after each change, with the whole content and the
    // number of changes made so far.
    virtual void changed(const nlohmann::json& content, std::uint64_t version) = 0;
    // The whole content and the number of changes it holds, copied under the lock.
    std::pair<nlohmann::json, std::uint64_t> versionedSnapshot() const;
    void replaceContent(nlohmann::json content);

private:
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    std::uint64_t version_ = 0;
};

class MemoryUserDefaults final : public UserDefaults {
protected:
    void changed(const nlohmann::json&, std::uint64_t) override {}
};

// The real store: one JSON file. A change is in memory at once, so every read
// sees it; the file follows on a thread of the store's own, so the caller never
// waits for the disk. A timer of kSaveQuietSeconds rounds starts with the first
// unsaved change; a save is asked for after a round without a change (so 0.5
// to 1 s after the last one) or, under a steady stream of changes, after
// kMaxQuietRounds rounds (kSaveLatestSeconds after the first unsaved change).
// The timer copies the content on the main queue, between two of its tasks, and
// hands the copy to the writer, which never reads the live content: changes
// one task makes together are saved together. Each save writes its copy
// atomically (a temporary file in the same folder, flushed to disk, renamed over the old one), so a crash mid-write
// leaves the previous content; a crash before a save loses at most the last moments of changes. `flush` and the
// destructor save what is left. A save that fails (a full disk) is tried again
// kRetrySeconds later, changes or not, until one succeeds; a run of failures
// with the same reason writes one console line.
//
// Each save writes the content twice, to "<name>.last-good" first and then to
// the file itself, two files of their own (a damage done in place, a file cut
// short or written over, reaches one of them only), so the copy is never behind
// the file (a copy that could not be written is removed). Both carry the
// save's number under kSaveNumberKey and the digest of the file the save
// replaces under kReplacesKey, which the store takes out as it reads them:
// they are never settings. A file that is not a settings file (it does not
// parse, is no object, nests deeper than kMaxJsonDepth, or cannot be read) is
// moved aside to "<name>.corrupt-<n>" with one console line, and the store
// starts with the last good copy (empty when that cannot be read either); a
// damaged file is never overwritten in place. A missing file with a sound copy
// starts with the copy, with one console line. A sound file that is the very
// file the copy's save replaced, while the copy holds other settings (a save
// that reached the copy and not the file: the process killed or the disk full
// between the two writes), starts with the copy, with one console line. Any
// other file stays the one read: edited by hand (its number kept, lowered,
// taken out or set to anything), put back alone from an older backup, or
// written by an older version. What the files hold decides, never their times.
// Whenever the store starts with the copy it writes the copy's bytes back to
// the file at once, so that a run that changes nothing leaves the next start
// the same content. A folder where the copy belongs is moved aside as a
// damaged file is. Temporary files left by an interrupted save are removed at
// start-up (one process per folder: see FolderLock).
class FileUserDefaults final : public UserDefaults {
public:
    static constexpr double kSaveQuietSeconds = 0.5;
    static constexpr int kMaxQuietRounds = 3;
    static constexpr double kSaveLatestSeconds = kSaveQuietSeconds * kMaxQuietRounds;
    static constexpr double kRetrySeconds = 5;
    // The key of the save number in both files; no setting of the app starts with "$".
    static constexpr const char* kSaveNumberKey = "$saveNumber";
    // The key of the digest of the file a save replaces, in both files.
    static constexpr const char* kReplacesKey = "$replaces";

    // `queue` (the main queue) times the saves; without one, changes are saved
    // by `flush` and the destructor only.
    FileUserDefaults(std::filesystem::path file, Console& console, std::shared_ptr<MainQueue> queue);
    ~FileUserDefaults() override;
    FileUserDefaults(const FileUserDefaults&) = delete;
    FileUserDefaults& operator=(const FileUserDefaults&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // The copy of the last content saved, beside the file.
    std::filesystem::path lastGoodCopy() const;
    bool flush() override;
    // Returns once no save that the timing asked for is waiting or under way.
    void waitForScheduledSave();

protected:
    void changed(const nlohmann::json& content, std::uint64_t version) override;

private:
    // The timing of saves; the queue's timer tasks hold it weakly, as they may
    // outlive the store.
    struct Schedule;
    static void tick(const std::weak_ptr<Schedule>& weak);
    void load();
    bool save(const nlohmann::json& content, std::uint64_t version);
    void scheduleRetry();
    void writerLoop();

    std::filesystem::path file_;
    Console& console_;
    std::shared_ptr<MainQueue> queue_;
    std::shared_ptr<Schedule> schedule_;
    std::mutex saveMutex_;            // one save at a time
    std::uint64_t savedVersion_ = 0;  // under saveMutex_
    std::uint64_t saveNumber_ = 0;    // under saveMutex_: the number of the last save tried, or found on disk
    // Under saveMutex_: the digest of the file as it is on disk (found at
    // start-up or last written); none while there is none.
    std::optional<std::string> fileDigest_;
    std::string lastFailure_;  // under saveMutex_: the reason of the failing saves, until one succeeds
    std::thread writer_;
};

// A date as the store keeps it, inside any value: {"$date": seconds since 1970}.
nlohmann::json encodeDate(double secondsSince1970);
// The seconds of an encoded date; absent for any other value.
std::optional<double> decodeDate(const nlohmann::json& value);

// Writes `text` to `file` atomically (temp file, fsync, rename, fsync of the
// folder). Returns false with `error` set when any step fails; the old file is
// then untouched.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& text, std::string& error);

}  // namespace twk::platform
