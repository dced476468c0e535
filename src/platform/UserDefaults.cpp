#include "platform/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Console.h"

namespace twk::platform {

namespace {
constexpr const char* kDateTag = "$date";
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
    persist(values_);
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) > 0) persist(values_);
}

nlohmann::json UserDefaults::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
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
    return v && v->is_number_integer() ? v->get<long long>() : 0;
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

void UserDefaults::setDate(const std::string& key, double secondsSince1970) {
    set(key, encodeDate(secondsSince1970));
}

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

FileUserDefaults::FileUserDefaults(std::filesystem::path file, Console& console)
    : file_(std::move(file)), console_(console) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        replaceContent(std::move(parsed));
        return;
    }
    // Keep the unreadable file for inspection; never write over it.
    fs::path aside;
    for (int n = 1;; ++n) {
        aside = file_;
        aside += ".corrupt-" + std::to_string(n);
        if (!fs::exists(aside, ec)) break;
    }
    fs::rename(file_, aside, ec);
    console_.log("UserDefaults: " + file_.string() + " is not a valid settings file; moved it to " +
                 aside.string() + " and started with empty settings");
}

void FileUserDefaults::persist(const nlohmann::json& content) {
    std::string error;
    if (!writeFileAtomically(file_, content.dump(2), error)) {
        console_.log("UserDefaults: could not save settings: " + error);
    }
}

}  // namespace twk::platform
