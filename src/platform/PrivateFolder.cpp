#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace twk::platform {

namespace fs = std::filesystem;

namespace {

bool tighten(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const mode_t kept = st.st_mode & 0700;
    if ((st.st_mode & 07777) == kept) return false;
    return ::chmod(path.c_str(), kept) == 0;
}

}  // namespace

std::size_t keepPrivate(const fs::path& folder, std::size_t maxEntries) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::size_t changed = tighten(folder) ? 1 : 0;
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && seen < maxEntries; it.increment(ec), ++seen)
        if (tighten(it->path())) ++changed;
    return changed;
}

}  // namespace twk::platform
