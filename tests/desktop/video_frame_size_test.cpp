/*
 * Writes a real clip, one announcing a huge frame, a web page and an empty file to disk, and
 * checks that `probeVideoFrameSize` gives each clip's width and height and nothing for the other
 * two.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "desktop/DesktopTestSupport.h"
#include "desktop/VideoFixtures.h"
#include "platform/desktop/media/GtkMediaPlayer.h"

namespace twk::platform::desktop {
namespace {

TEST(VideoFrameSize, IsReadFromTheClipsHeadersWithoutDecodingAFrame) {
    desktop_test::TempFolder folder;
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::pair<int, int>> size;
    };
    const Case cases[] = {
        {"the test clip", desktop_test::testClip(), std::make_pair(64, 48)},
        {"a clip announcing 20000 x 20000", desktop_test::clipAnnouncing(20000, 20000), std::make_pair(20000, 20000)},
        {"not a clip", "<html>not found</html>", std::nullopt},
        {"an empty file", "", std::nullopt},
    };
    // The cases share one path, so an answer remembered by file name would fail the next one.
    for (const Case& c : cases) {
        const auto file = folder / "clip";
        desktop_test::writeFile(file, c.bytes);
        EXPECT_EQ(probeVideoFrameSize(file), c.size) << c.what;
    }
}

}  // namespace
}  // namespace twk::platform::desktop
