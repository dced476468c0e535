#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace twk::platform {

// An exclusive advisory lock (flock) on "<folder>/instance.lock", held for the
// lock's lifetime: two processes saving into one folder would each overwrite
// the other's settings with their own. The system drops the lock when the
// process ends, however it ends, so a crash never leaves the folder locked.
class FolderLock {
public:
    // The folder locked (made first when missing), or none with `error` set to
    // one line: "<folder> is in use by another instance" when another process
    // holds it, else why the lock file could not be had.
    static std::optional<FolderLock> acquire(const std::filesystem::path& folder, std::string& error);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace twk::platform
