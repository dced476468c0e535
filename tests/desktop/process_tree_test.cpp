// The finder of the web engine's page processes, over a process listing of
// the test's own: processes come and go while it reads.

#include "support/ProcessTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopTestSupport.h"

namespace twk::test_support::process_tree_test {

// A listing's entry: the process's folder with its stat line.
void listProcess(const desktop_test::TempFolder& proc, const std::string& pid, const std::string& stat) {
    std::filesystem::create_directories(proc / pid);
    desktop_test::writeFile(proc / pid / "stat", stat + "\n");
}

// The app (100) has two page processes, one a grandchild; the one under
// another process is not its. A process that ended as the listing was read
// is left out, whether its stat was gone (no file) or failed as it was read
// (a stat that cannot be read through, as a folder cannot).
TEST(ProcessTree, FindsThePageProcessesUnderAProcessAndSkipsOnesThatEnded) {
    desktop_test::TempFolder proc;
    listProcess(proc, "1", "1 (init) S 0 1 1");
    listProcess(proc, "100", "100 (tarnwick) S 1 100 100");
    listProcess(proc, "101", "101 (WebKitWebProces) S 100 100 100");
    listProcess(proc, "102", "102 (WebKitNetworkPr) S 100 100 100");
    listProcess(proc, "103", "103 (a (b) c) S 102 100 100");
    listProcess(proc, "104", "104 (WebKitWebProces) S 103 100 100");
    listProcess(proc, "200", "200 (WebKitWebProces) S 1 200 200");
    std::filesystem::create_directories(proc / "105");           // ended before its stat was opened
    std::filesystem::create_directories(proc / "106" / "stat");  // ended while its stat was read
    std::filesystem::create_directories(proc / "self");          // not a process
    std::vector<pid_t> found = webProcessesUnder(100, proc.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<pid_t>{101, 104}));
    EXPECT_EQ(webProcessesUnder(999, proc.path()), std::vector<pid_t>{});
}

}  // namespace twk::test_support::process_tree_test
