#include "platform/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/Console.h"
#include "platform/MainQueue.h"
#include "platform/values/BoundedJson.h"

namespace twk::platform {

namespace {
constexpr const char* kDateTag = "$date";

// The whole of `file` when it is a regular file that can be read; none for
// anything else, which is never waited on (opening a FIFO for reading would
// block until a writer came).
std::optional<std::string> readRegularFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) text->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0) break;
            else if (errno != EINTR) {
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}
}  // namespace

nlohmann::json encodeDate(double secondsSince1970) { return nlohmann::json{{kDateTag, secondsSince1970}}; }

std::optional<double> decodeDate(const nlohmann::json& v) {
    if (v.is_object() && v.size() == 1 && v.contains(kDateTag) && v[kDateTag].is_number())
        return v[kDateTag].get<double>();
    return std::nullopt;
}

std::optional<nlohmann::json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void UserDefaults::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    changed(values_, ++version_);
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) > 0) changed(values_, ++version_);
}

nlohmann::json UserDefaults::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

std::pair<nlohmann::json, std::uint64_t> UserDefaults::versionedSnapshot() const {
    std::lock_guard lock(mutex_);
    return {values_, version_};
}

void UserDefaults::replaceContent(nlohmann::json content) {
    std::lock_guard lock(mutex_);
    values_ = content.is_object() ? std::move(content) : nlohmann::json::object();
}

bool UserDefaults::boolValue(const std::string& key) const {
    auto v = object(key);
    return v && v->is_boolean() && v->get<bool>();
}

long long UserDefaults::integer(const std::string& key) const {
    auto v = object(key);
    if (!v || !v->is_number_integer()) return 0;
    // A stored whole number past the signed range (a hand-edited file) reads
    // as the largest one rather than wrapping round to a negative count.
    if (v->is_number_unsigned() && v->get<unsigned long long>() > std::numeric_limits<long long>::max())
        return std::numeric_limits<long long>::max();
    return v->get<long long>();
}

double UserDefaults::doubleValue(const std::string& key) const {
    auto v = object(key);
    return v && v->is_number() ? v->get<double>() : 0.0;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = object(key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

std::optional<double> UserDefaults::date(const std::string& key) const {
    auto v = object(key);
    return v ? decodeDate(*v) : std::nullopt;
}

std::optional<nlohmann::json> UserDefaults::array(const std::string& key) const {
    auto v = object(key);
    if (v && v->is_array()) return v;
    return std::nullopt;
}

std::optional<nlohmann::json> UserDefaults::dictionary(const std::string& key) const {
    auto v = object(key);
    if (v && v->is_object() && !decodeDate(*v)) return v;
    return std::nullopt;
}

void UserDefaults::setDate(const std::string& key, double secondsSince1970) { set(key, encodeDate(secondsSince1970)); }

bool writeFileAtomically(const std::filesystem::path& file, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    fs::path temp = file;
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + temp.string() + ": " + std::strerror(errno);
        return false;
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot write " + temp.string() + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = "cannot flush " + temp.string() + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        error = "cannot replace " + file.string() + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

struct FileUserDefaults::Schedule {
    MainQueue* queue = nullptr;
    // The store while it lives; a timer task that outlives it finds null.
    // Taken before the store's own lock, never while `mutex` is held.
    std::mutex ownerMutex;
    FileUserDefaults* owner = nullptr;

    std::mutex mutex;
    std::condition_variable wake;  // the writer: a copy is handed over, or the store goes
    std::condition_variable idle;  // waiters: the writer has nothing to do
    bool timerArmed = false;
    int rounds = 0;            // timer rounds since the first unsaved change
    std::uint64_t latest = 0;  // the newest change
    std::uint64_t seen = 0;    // the newest change when the timer was last armed
    // The content to save, copied on the main queue between two of its tasks.
    std::optional<std::pair<nlohmann::json, std::uint64_t>> handed;
    bool saving = false;
    bool stopping = false;
};

FileUserDefaults::FileUserDefaults(std::filesystem::path file, Console& console, std::shared_ptr<MainQueue> queue)
    : file_(std::move(file)), console_(console), queue_(std::move(queue)), schedule_(std::make_shared<Schedule>()) {
    schedule_->queue = queue_.get();
    schedule_->owner = this;
    load();
    writer_ = std::thread([this] { writerLoop(); });
}

FileUserDefaults::~FileUserDefaults() {
    {
        std::lock_guard owner(schedule_->ownerMutex);
        schedule_->owner = nullptr;
    }
    {
        std::lock_guard lock(schedule_->mutex);
        schedule_->stopping = true;
    }
    schedule_->wake.notify_all();
    writer_.join();
    flush();
}

namespace {

// What a settings file holds: its bytes, and its settings with what the
// store keeps beside them taken out.
struct SettingsFile {
    std::string text;
    nlohmann::json settings;
    std::optional<std::uint64_t> number;  // of the save that wrote it
    std::optional<std::string> replaces;  // the digest of the file that save replaced
};

// A digest of a settings file's bytes, to know that file again later: 64-bit
// FNV-1a, as hexadecimal. Whoever can change the file can change its copy
// too, so it only needs to tell apart the files a person or a program puts
// there, never to withstand one made to match.
std::string digestOf(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
    return out;
}

// Takes what the store keeps beside the settings out of `file.settings`, so
// that the app never sees it as a setting; each is none where it is missing
// or not of ours (a hand edit).
void takeStoreKeys(SettingsFile& file) {
    auto& settings = file.settings;
    if (const auto it = settings.find(FileUserDefaults::kSaveNumberKey); it != settings.end()) {
        if (it->is_number_unsigned()) file.number = it->get<std::uint64_t>();
        settings.erase(it);
    }
    if (const auto it = settings.find(FileUserDefaults::kReplacesKey); it != settings.end()) {
        if (it->is_string()) file.replaces = it->get<std::string>();
        settings.erase(it);
    }
}

// What `file` holds; none when it cannot be read or holds no settings. A file
// nested too deep would parse, then overflow the stack when the settings are
// next copied or written: it is treated as unreadable.
std::optional<SettingsFile> readSettings(const std::filesystem::path& file) {
    auto text = readRegularFile(file);
    if (!text) return std::nullopt;
    auto parsed = parseBoundedJson(*text);
    if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
    SettingsFile read{std::move(*text), std::move(*parsed.value), std::nullopt, std::nullopt};
    takeStoreKeys(read);
    return read;
}

}  // namespace

std::filesystem::path FileUserDefaults::lastGoodCopy() const {
    std::filesystem::path copy = file_;
    copy += ".last-good";
    return copy;
}

namespace {

// Moves what is at `path` to "<path>.corrupt-<n>", the first such name free,
// and returns that name.
std::filesystem::path setAside(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path aside;
    for (int n = 1;; ++n) {
        aside = path;
        aside += ".corrupt-" + std::to_string(n);
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) break;
    }
    std::filesystem::rename(path, aside, ec);
    return aside;
}

// Whether the copy holds a save that never reached the file: the save
// replaced the very file that is there (the process killed or the disk full
// between the copy's write and the file's), and it holds other settings. Each
// save names, in both files, the digest of the file it replaces, so any other
// file (edited by hand, its number kept, lowered or taken out, put back alone
// from an older backup, written by an older version that named no file) is
// the one read. What the files hold decides, never when they were touched: a
// chmod, a touch, a restore or a clock set back changes their times, not
// their bytes; nor does a number, which a hand edit may set to anything.
bool copyIsAhead(const SettingsFile& copy, const SettingsFile& file) {
    return copy.replaces && *copy.replaces == digestOf(file.text) && copy.settings != file.settings;
}

// The text a save writes for `content`, with its save number and the digest of
// the file it replaces. Texts from outside may hold bytes that are no UTF-8;
// JSON cannot carry them, so each is written as U+FFFD rather than failing the
// whole save.
std::string settingsText(const nlohmann::json& content, std::uint64_t saveNumber,
                         const std::optional<std::string>& replaces) {
    nlohmann::json numbered = content;
    numbered[FileUserDefaults::kSaveNumberKey] = saveNumber;
    if (replaces) numbered[FileUserDefaults::kReplacesKey] = *replaces;
    return numbered.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void FileUserDefaults::load() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Only this process saves into the folder, so any temporary file of ours
    // is left from a save that was cut short.
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    const std::string tempPrefixes[] = {file_.filename().string() + ".tmp-",
                                        lastGoodCopy().filename().string() + ".tmp-"};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const auto& prefix : tempPrefixes)
            if (name.rfind(prefix, 0) == 0 && it->is_regular_file(ec)) fs::remove(it->path(), ec);
    }
    const fs::path copy = lastGoodCopy();
    // A folder where the copy belongs would fail the first write of every
    // save; anything else there a save replaces.
    if (fs::is_directory(fs::symlink_status(copy, ec)))
        console_.log("UserDefaults: " + copy.string() + " is not a valid settings file; moved it to " +
                     setAside(copy).string());
    // Every save wrote the copy first, so it holds all the file held, and
    // more when the save never reached the file.
    std::optional<SettingsFile> kept = readSettings(copy);
    if (kept) saveNumber_ = kept->number.value_or(0);
    if (!fs::exists(file_, ec)) {
        if (!kept) {
            // A first start has neither. A copy that cannot be read is all
            // that is left of the settings: kept for inspection, and said,
            // before the first save writes a new one in its place.
            if (fs::exists(fs::symlink_status(copy, ec)))
                console_.log("UserDefaults: " + file_.string() + " is missing and its last good copy " + copy.string() +
                             " is not a valid settings file; moved it to " + setAside(copy).string() +
                             " and started with empty settings");
            return;
        }
        console_.log("UserDefaults: " + file_.string() + " is missing; started with its last good copy " +
                     copy.string());
    } else if (auto found = readSettings(file_)) {
        // The next save's number is above both, for an older version that
        // reads them.
        saveNumber_ = std::max(saveNumber_, found->number.value_or(0));
        fileDigest_ = digestOf(found->text);
        if (!kept || !copyIsAhead(*kept, *found)) {
            replaceContent(std::move(found->settings));
            return;
        }
        console_.log("UserDefaults: " + file_.string() + " missed the last save; started with its last good copy " +
                     copy.string());
    } else {
        // Anything but a regular file there (a FIFO would block the start for
        // good, a folder reads as nothing) is as damaged as unreadable text.
        // Keep it for inspection; never write over it.
        const fs::path aside = setAside(file_);
        console_.log("UserDefaults: " + file_.string() + " is not a valid settings file; moved it to " +
                     aside.string() + " and started with " +
                     (kept ? "its last good copy " + copy.string() : std::string("empty settings")));
        if (!kept) return;
    }
    // Starting with the copy is a change of its own: the copy's bytes are
    // written back to the file now, not at the next change, which a run may
    // never make; else the start after it would find the file still missing,
    // or behind and then saved over the copy.
    std::string error;
    if (writeFileAtomically(file_, kept->text, error)) fileDigest_ = digestOf(kept->text);
    else console_.log("UserDefaults: could not save settings: " + error);
    replaceContent(std::move(kept->settings));
}

// Under the store's lock: only notes the change and arms the timer.
void FileUserDefaults::changed(const nlohmann::json&, std::uint64_t version) {
    auto& s = *schedule_;
    std::lock_guard lock(s.mutex);
    s.latest = version;
    if (s.timerArmed || !s.queue) return;
    s.timerArmed = true;
    s.rounds = 0;
    s.seen = version;
    s.queue->asyncAfter(kSaveQuietSeconds, [weak = std::weak_ptr<Schedule>(schedule_)] { tick(weak); });
}

// On the main queue, kSaveQuietSeconds after the timer was armed: when nothing
// changed meanwhile or the first unsaved change is kSaveLatestSeconds old,
// copies the content and hands the copy to the writer; else waits another
// round. The copy is taken here, between two tasks of the main queue, so that
// the changes one task makes together are saved together: a copy taken on the
// writer's thread could catch a task half done.
void FileUserDefaults::tick(const std::weak_ptr<Schedule>& weak) {
    auto schedule = weak.lock();
    if (!schedule) return;
    auto& s = *schedule;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping) return;
        if (s.latest != s.seen && ++s.rounds < kMaxQuietRounds) {
            s.seen = s.latest;
            s.queue->asyncAfter(kSaveQuietSeconds, [weak] { tick(weak); });
            return;
        }
        s.timerArmed = false;
    }
    // Lock order: owner, then the store's content (`changed` runs under it and
    // takes `mutex`), then `mutex`.
    std::lock_guard owner(s.ownerMutex);
    if (!s.owner) return;
    auto copy = s.owner->versionedSnapshot();
    std::lock_guard lock(s.mutex);
    s.handed = std::move(copy);
    s.wake.notify_all();
}

void FileUserDefaults::writerLoop() {
    auto& s = *schedule_;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.handed.has_value() || s.stopping; });
        if (!s.handed) break;
        auto [content, version] = std::move(*s.handed);
        s.handed.reset();
        s.saving = true;
        lock.unlock();
        save(content, version);
        lock.lock();
        s.saving = false;
        s.idle.notify_all();
    }
}

void FileUserDefaults::waitForScheduledSave() {
    auto& s = *schedule_;
    std::unique_lock lock(s.mutex);
    s.idle.wait(lock, [&s] { return s.stopping || (!s.handed && !s.saving); });
}

// The caller's own copy: `flush` is called between tasks, before the process ends.
bool FileUserDefaults::flush() {
    auto [content, version] = versionedSnapshot();
    return save(content, version);
}

// Writes one copy unless one as new is on disk already (a flush may overtake
// the writer); the text is made and written outside the store's lock. True
// when the content is on disk; a failure asks for another try.
bool FileUserDefaults::save(const nlohmann::json& content, std::uint64_t version) {
    {
        std::lock_guard save(saveMutex_);
        if (version <= savedVersion_) return true;
        std::string error;
        // Each try takes a number of its own, above every one on disk.
        if (saveNumber_ < std::numeric_limits<std::uint64_t>::max()) ++saveNumber_;
        // Both name the file this save replaces: should the file's write
        // fail, the next start knows the file it finds as the one the copy
        // is ahead of.
        const std::string text = settingsText(content, saveNumber_, fileDigest_);
        // The copy first: should the file then fail, the copy is ahead, never behind.
        std::string copyError;
        const bool copied = writeFileAtomically(lastGoodCopy(), text, copyError);
        if (writeFileAtomically(file_, text, error)) {
            savedVersion_ = version;
            fileDigest_ = digestOf(text);
            if (copied) {
                lastFailure_.clear();
                return true;
            }
            // A copy that would be behind the file is no copy.
            ::unlink(lastGoodCopy().c_str());
            error = copyError;
        }
        // A disk that stays full fails every retry the same way: one line for them all.
        if (error != lastFailure_) console_.log("UserDefaults: could not save settings: " + error);
        lastFailure_ = error;
        if (savedVersion_ == version) return true;
    }
    scheduleRetry();
    return false;
}

// Arms the timer so that the writer gets the content again kRetrySeconds from
// now, whether or not anything changes meanwhile.
void FileUserDefaults::scheduleRetry() {
    auto& s = *schedule_;
    std::lock_guard lock(s.mutex);
    if (s.timerArmed || !s.queue || s.stopping) return;
    s.timerArmed = true;
    s.rounds = 0;
    s.seen = s.latest;
    s.queue->asyncAfter(kRetrySeconds, [weak = std::weak_ptr<Schedule>(schedule_)] { tick(weak); });
}

}  // namespace twk::platform
