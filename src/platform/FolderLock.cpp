#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace twk::platform {

namespace {

// Why `folder` could not be made: the first of it and its parents that is
// there but is no folder, else what the system said.
std::string whyNotMade(const std::filesystem::path& folder, const std::error_code& made) {
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        const auto status = std::filesystem::status(at, ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            return at.string() + " is a file, not a folder";
        if (at == at.parent_path()) break;
    }
    return made.message();
}

}  // namespace

std::optional<FolderLock> FolderLock::acquire(const std::filesystem::path& folder, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        error = "cannot make the folder " + folder.string() + ": " + whyNotMade(folder, made);
        return std::nullopt;
    }
    const std::filesystem::path file = folder / "instance.lock";
    // Close-on-exec, so that helper processes started by the app do not keep
    // the folder locked after it ends; never blocking, whatever is there.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        error = err == EISDIR ? file.string() + " is a folder, not the app's lock file: move it away"
                              : "cannot open " + file.string() + ": " + std::strerror(err);
        return std::nullopt;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        error = err == EWOULDBLOCK ? folder.string() + " is in use by another instance"
                                   : "cannot lock " + file.string() + ": " + std::strerror(err);
        return std::nullopt;
    }
    return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace twk::platform
