#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/host/RemoteImageLoader.h"
#include "support/FixtureServer.h"

namespace twk::platform::desktop {
namespace {

// Runs the default main context until the loader has answered (or 30 s pass).
std::optional<std::string> fetchOnce(RemoteImageLoader& loader, const std::string& url) {
    bool answered = false;
    std::optional<std::string> result;
    loader.fetch(url, [&](const std::string&, std::optional<std::string> bytes) {
        answered = true;
        result = std::move(bytes);
    });
    EXPECT_TRUE(twk::desktop_test::spinUntil([&] { return answered; }, 30));
    return result;
}

TEST(RemoteImageLoader, ABodyPastTheBoundIsRefusedWhetherAnnouncedOrNot) {
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(std::filesystem::temp_directory_path() / "twk-remote-image-test"));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    RemoteImageLoader loader(64 * 1024);

    const auto within = fetchOnce(loader, base + "/files/big.bin?size=65536");
    ASSERT_TRUE(within);
    EXPECT_EQ(within->size(), 65536u);
    // Announced by its length, and streamed without one.
    EXPECT_FALSE(fetchOnce(loader, base + "/files/big.bin?size=65537"));
    EXPECT_FALSE(fetchOnce(loader, base + "/files/endless?chunk=4096&interval_ms=1"));
}

}  // namespace
}  // namespace twk::platform::desktop
