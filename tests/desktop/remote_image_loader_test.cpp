/*
 * Follows a remote image through three stages: a file decoded under a size bound, a fetch through
 * the loader over HTTP, and a texture held in a cache with a byte budget. Decoding works on files
 * written to a temporary folder, while the loader tests fetch from a local fixture server over a
 * downloader with a single transfer slot. That single slot matters: one endless body keeps
 * everything behind it waiting until its fetch is cancelled. A failed fetch is still answered,
 * with a null image, whereas a cancelled one must get no answer at all.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "desktop/DesktopTestSupport.h"
#include "desktop/PngFixtures.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "support/HeldAnswer.h"
#include "ui/gtk/RemoteImageCache.h"
#include "ui/gtk/RemoteImageLoader.h"

namespace twk::platform::desktop {
namespace {

using desktop_test::blackPng;
using desktop_test::TempFolder;
using desktop_test::writeFile;

// The bound applies to the shorter side and the ratio is kept: 3000 x 1500 at 844 is scaled by 844
// / 1500 to 1688 x 844, and 900 x 2000 by 844 / 900 to 844 x 1876, rounded from 1875.6. An image
// already under the bound is not enlarged.
TEST(BoundedImageDecode, AnImageIsMeasuredFirstAndDecodedNoLargerThanItIsDrawn) {
    TempFolder folder;
    struct Case {
        const char* what;
        std::string bytes;
        int maxSide;
        // Expected decoded size; 0 x 0: refused.
        int width, height;
        const char* why;  // part of the refusal's reason
    };
    const Case cases[] = {
        {"a 20000 x 20000 header in a file of a few hundred bytes", blackPng(20000, 20000, false), 844, 0, 0,
         "20000 x 20000 pixels"},
        {"whole pixels past the bound (5000 x 4000)", blackPng(5000, 4000), 844, 0, 0, "5000 x 4000 pixels"},
        {"larger than it is drawn: the shorter side at the bound", blackPng(3000, 1500), 844, 1688, 844, ""},
        {"a tall one", blackPng(900, 2000), 844, 844, 1876, ""},
        {"smaller than it is drawn: as it is", blackPng(40, 20), 844, 40, 20, ""},
        {"not an image", "<html>not found</html>", 844, 0, 0, ""},
        {"an empty body", "", 844, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const auto file = folder / "image";
        writeFile(file, c.bytes);
        std::string error;
        const auto image = decodeBoundedImage(file, ImageBounds{.maxSide = c.maxSide}, error);
        // A refusal needs both a null image and a reason. Where the case names no text, the search
        // for an empty string matches at position 0, so only the check for a non-empty error
        // counts.
        if (c.width == 0) {
            EXPECT_FALSE(image) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
            continue;
        }
        ASSERT_TRUE(image) << c.what << ": " << error;
        EXPECT_EQ(gdk_pixbuf_get_width(image->pixbuf), c.width) << c.what;
        EXPECT_EQ(gdk_pixbuf_get_height(image->pixbuf), c.height) << c.what;
    }
    // The size its file announced is kept, for the view's layout.
    writeFile(folder / "image", blackPng(3000, 1500));
    std::string error;
    const auto image = decodeBoundedImage(folder / "image", ImageBounds{.maxSide = 844}, error);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::make_pair(image->naturalWidth, image->naturalHeight), std::make_pair(3000, 1500));
}

class RemoteImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(site / "large.png", blackPng(20000, 20000, false));
        writeFile(site / "small.png", blackPng(40, 20));
        // A fatal failure in SetUp keeps the test body from running, so no test fetches from a
        // server that did not start.
        ASSERT_TRUE(server.start(site.path()));
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // Runs the default main context until `loader` has answered (or 30 s pass).
    std::optional<std::shared_ptr<DecodedImage>> fetchOnce(RemoteImageLoader& loader, const std::string& url) {
        // The two layers of the result differ: an empty optional means no answer came in time, and
        // a null pointer inside it means the loader answered that there is no image. The inner
        // callback copies `answer`, since it can run after this lambda has returned.
        const auto result = desktop_test::answerOf<std::shared_ptr<DecodedImage>>(
            [&](std::function<void(std::shared_ptr<DecodedImage>)> answer) {
                loader.fetch(url, ImageBounds{.maxSide = 844},
                             [answer](const std::string&, std::shared_ptr<DecodedImage> image) { answer(image); });
            },
            30);
        EXPECT_TRUE(result) << "no answer within 30 s for " << url;
        return result;
    }

    TempFolder site;
    TempFolder temporary;
    test_support::FixtureServer server;
    // One transfer at a time: a transfer that does not end holds the loader.
    std::shared_ptr<net::CurlUrlLoader> http = std::make_shared<net::CurlUrlLoader>(
        net::CurlUrlLoader::Options{.temporaryDirectory = temporary.path(), .maxConcurrentTransfers = 1});
};

TEST_F(RemoteImageLoaderTest, ATooLargeImageFailsLikeAFailedDownload) {
    // The byte bound is 65536, so the announced body of 65537 bytes is just one too many. The
    // 20000 x 20000 file is small enough to download and fails only when it is decoded.
    RemoteImageLoader loader(http, 64 * 1024);
    struct Case {
        const char* what;
        std::string path;
        bool shown;
    };
    const Case cases[] = {
        {"a small image", "/small.png", true},
        {"an image too large to decode", "/large.png", false},
        {"a missing one", "/files/missing", false},
        {"a body past the byte bound, announced", "/files/big.bin?size=65537", false},
        {"a body past the byte bound, streamed", "/files/endless?chunk=4096&interval_ms=1", false},
    };
    for (const Case& c : cases) {
        const auto result = fetchOnce(loader, url(c.path));
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(*result != nullptr, c.shown) << c.what;
    }
    // Failed fetches must leave the pending list just as the successful one does.
    EXPECT_EQ(loader.pendingCount(), 0u);
}

TEST_F(RemoteImageLoaderTest, PendingFetchesAreCancelledWhenTheirViewOrTheLoaderGoes) {
    bool answered = false;
    // The loader shares `http` with the fixture, so the downloader outlives it and can show below
    // whether its slot was given back.
    auto images = std::make_unique<RemoteImageLoader>(http);
    // An endless body in the loader's only slot, another image waiting behind it.
    images->fetch(url("/files/endless?chunk=256&interval_ms=20"), {}, [&](auto&&...) { answered = true; });
    images->fetch(url("/small.png"), {}, [&](auto&&...) { answered = true; });
    EXPECT_EQ(images->pendingCount(), 2u);
    // Cancelling takes out only the waiting image. The endless transfer is still pending when the
    // loader is destroyed, so the two ways of cancelling are tried one after the other.
    images->cancel(url("/small.png"));
    EXPECT_EQ(images->pendingCount(), 1u);
    images.reset();

    // The slot comes free: a download asked for afterwards completes.
    test_support::HeldAnswer<int> status;
    http->download({.url = url("/small.png")},
                   [answer = status.callback()](DownloadResponse r) { answer(r.statusCode); });
    ASSERT_TRUE(status.waitFor(30)) << "the endless transfer still holds the loader";
    EXPECT_EQ(status.get(), 200);
    // Work still queued on the main context runs before the check, so that a late answer would
    // show up. The limit of 100 turns keeps a source that is always ready from hanging the test.
    for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(answered) << "a cancelled fetch is never answered";
}

// Decoded images held by bytes: past the budget the least recently used go.
TEST(RemoteImageCache, PastItsBudgetTheLeastRecentlyUsedImageGoesFirst) {
    // The bytes take over the zeroed buffer and the texture keeps its own reference to them, so
    // the local one is dropped. The caller owns the returned texture and must unref it.
    auto texture = [](int w, int h) {
        GBytes* bytes = g_bytes_new_take(g_malloc0(static_cast<gsize>(w) * h * 4), static_cast<gsize>(w) * h * 4);
        GdkTexture* t = gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(w) * 4);
        g_bytes_unref(bytes);
        return t;
    };
    struct Freed {
        bool freed = false;
    };
    host::RemoteImageCache cache(3 * 10 * 10 * 4);  // three 10 x 10 images
    Freed firstFreed;
    for (const char* url : {"a", "b", "c"}) {
        GdkTexture* t = texture(10, 10);
        if (std::string(url) == "b")
            g_object_weak_ref(
                G_OBJECT(t), +[](gpointer data, GObject*) { static_cast<Freed*>(data)->freed = true; }, &firstFreed);
        // The cost is counted from the texture, 10 x 10 x 4 = 400 bytes, and not from the natural
        // size of 100 x 100 passed beside it. Once the test drops its own reference, the weak
        // reference on "b" reports when the cache lets go.
        cache.insert(url, t, 100, 100);
        g_object_unref(t);
    }
    EXPECT_EQ(cache.bytes(), 1200u);
    ASSERT_TRUE(cache.find("a"));  // "a" used again: "b" is now the oldest
    EXPECT_EQ(cache.find("a")->naturalWidth, 100);
    GdkTexture* d = texture(10, 10);
    // A fourth image would bring the total to 1600 bytes against a budget of 1200, so one entry of
    // 400 has to go.
    cache.insert("d", d, 10, 10);
    g_object_unref(d);
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(firstFreed.freed) << "the cache's reference was the last";
    for (const char* url : {"a", "c", "d"}) EXPECT_TRUE(cache.contains(url)) << url;
    EXPECT_EQ(cache.bytes(), 1200u);

    // One image larger than the whole budget stays alone.
    GdkTexture* big = texture(20, 20);
    // At 20 x 20 x 4 = 1600 bytes it exceeds the budget even when alone: the other entries are
    // evicted, but the newest one is kept, so the total may stand above the budget.
    cache.insert("big", big, 20, 20);
    g_object_unref(big);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("big"));
    EXPECT_EQ(cache.bytes(), 1600u);
}

}  // namespace
}  // namespace twk::platform::desktop
