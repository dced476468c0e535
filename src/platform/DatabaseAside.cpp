#include "platform/DatabaseAside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

namespace twk::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};
// As the kernel's own bound on links followed in one path.
constexpr int kMaxLinks = 40;

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// What is wrong with the link `link` as the place of a database: it is
// followed link by link (nothing is opened) to where the database is or
// would be made, whose folder must be there and writable, as the journal is
// made beside it.
std::optional<std::string> linkDamage(const fs::path& link) {
    fs::path at = link;
    for (int hops = 0;; ++hops) {
        if (hops > kMaxLinks) return std::string("a link in a loop of links");
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) break;  // the database would be made here
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
            break;
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) return "a link that cannot be read: " + ec.message();
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    const fs::path folder = at.has_parent_path() ? at.parent_path() : fs::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "a link into the missing folder " + folder.string();
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "a link into the folder " + folder.string() + ", which cannot be written";
    return std::nullopt;
}

// A name free for what is set aside from `file`: "<file>.<label>-<stamp>",
// "-N" added while it, or (for a database) a file beside it, is taken.
fs::path freeName(const fs::path& file, const std::string& label, bool withSideFiles) {
    const auto stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
    const auto taken = [withSideFiles](const fs::path& name) {
        if (somethingAt(name)) return true;
        if (withSideFiles)
            for (const char* side : kSideFiles)
                if (somethingAt(fs::path(name.string() + side))) return true;
        return false;
    };
    fs::path target;
    for (int n = 0;; ++n) {
        target = file;
        target += "." + label + "-" + stamp + (n ? "-" + std::to_string(n) : "");
        if (!taken(target)) return target;
    }
}

}  // namespace

std::optional<std::string> databaseFileDamage(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return linkDamage(file);
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    return std::nullopt;
}

std::vector<WrongFileBeside> setWrongFilesBesideAside(const fs::path& file, const std::string& label) {
    std::vector<WrongFileBeside> found;
    for (const char* side : kSideFiles) {
        fs::path beside = file;
        beside += side;
        struct stat st {};
        if (::lstat(beside.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        auto& wrong = found.emplace_back(WrongFileBeside{beside, kindOf(st.st_mode), std::nullopt, {}});
        // Its own name ends in the label's stamp, never in "-journal", "-wal"
        // or "-shm": nothing takes it for a file of a database.
        const fs::path target = freeName(beside, label, false);
        std::error_code ec;
        fs::rename(beside, target, ec);
        if (ec) {
            wrong.error = ec.message();
            break;
        }
        wrong.aside = target;
    }
    return found;
}

std::optional<fs::path> setDatabaseAside(const fs::path& file, const std::string& label, std::string& error) {
    // What is no file of the database goes on its own first; one that stays
    // would be taken for the journal of whatever is made in its place.
    for (const auto& wrong : setWrongFilesBesideAside(file, label))
        if (!wrong.aside) {
            error = wrong.file.string() + ": " + wrong.error;
            return std::nullopt;
        }
    const fs::path target = freeName(file, label, true);
    std::error_code ec;
    const bool whole = somethingAt(file);
    if (whole) {
        fs::rename(file, target, ec);
        if (ec) {
            error = ec.message();
            return std::nullopt;
        }
    }
    // A journal or log left beside the file holds part of its content: it
    // goes with it, and none is applied to the new file.
    for (const char* side : kSideFiles) {
        fs::path from = file;
        from += side;
        fs::path to = target;
        to += side;
        if (!somethingAt(from)) continue;
        fs::rename(from, to, ec);
        if (ec && !whole) {
            error = from.string() + ": " + ec.message();
            return std::nullopt;
        }
    }
    return target;
}

}  // namespace twk::platform
