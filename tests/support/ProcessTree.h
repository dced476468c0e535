#pragma once

// The web engine's page processes that run under a process of the tests
// (the app, or the test program itself), found through /proc.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace twk::test_support {

inline std::vector<pid_t> webProcessesUnder(pid_t root) {
    std::map<pid_t, pid_t> parentOf;
    std::vector<pid_t> pages;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        std::ifstream in(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const pid_t pid = std::stoi(name);
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parentOf[pid] = parent;
        // The kernel keeps 15 characters of a name.
        if (stat.compare(open + 1, 15, "WebKitWebProces") == 0) pages.push_back(pid);
    }
    std::vector<pid_t> out;
    for (const pid_t page : pages) {
        for (pid_t at = page; at > 1 && parentOf.count(at); at = parentOf[at]) {
            if (at == root) {
                out.push_back(page);
                break;
            }
        }
    }
    return out;
}

}  // namespace twk::test_support
