#include "platform/DatabaseAside.h"

#include <ctime>
#include <system_error>

namespace twk::platform {

namespace fs = std::filesystem;

std::optional<fs::path> setDatabaseAside(const fs::path& file, const std::string& label, std::string& error) {
    const auto stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::path target;
    std::error_code ec;
    for (int n = 0;; ++n) {
        target = file;
        target += "." + label + "-" + stamp + (n ? "-" + std::to_string(n) : "");
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(file, target, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    // A journal or log left beside the file holds part of its content: it
    // goes with it, and none is applied to the new file.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        fs::path from = file;
        from += side;
        fs::path to = target;
        to += side;
        if (fs::exists(from, ec)) fs::rename(from, to, ec);
    }
    return target;
}

}  // namespace twk::platform
