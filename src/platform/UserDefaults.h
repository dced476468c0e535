#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace twk::platform {

class Console;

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

protected:
    // Called with the whole content after each change, under the lock.
    virtual void persist(const nlohmann::json& content) = 0;
    void replaceContent(nlohmann::json content);

private:
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

class MemoryUserDefaults final : public UserDefaults {
protected:
    void persist(const nlohmann::json&) override {}
};

// The real store: one JSON file, replaced atomically on every change (written to
// a temporary file in the same folder, flushed to disk, renamed over the old
// one), so a crash mid-write leaves the previous content. A file that does not
// parse is moved aside to "<name>.corrupt-<n>" with one console line and the
// store starts empty; it is never overwritten in place.
class FileUserDefaults final : public UserDefaults {
public:
    FileUserDefaults(std::filesystem::path file, Console& console);
    const std::filesystem::path& file() const { return file_; }

protected:
    void persist(const nlohmann::json& content) override;

private:
    std::filesystem::path file_;
    Console& console_;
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
