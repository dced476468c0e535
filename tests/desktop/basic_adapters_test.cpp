#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "ui/gtk/FontAwesomeIcons.h"

using namespace twk::platform;
using namespace twk::platform::desktop;

using twk::desktop_test::spinUntil;

TEST(GLibMainQueue, RunsInOrderNeverInsideTheCallerAndAcceptsWorkers) {
    GLibMainQueue queue;
    std::vector<int> order;
    queue.asyncAfter(0.05, [&] { order.push_back(3); });
    queue.async([&] { order.push_back(1); });
    queue.async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    std::thread worker([&] { queue.async([&] { order.push_back(queue.isMainThread() ? 4 : -4); }); });
    worker.join();
    spinUntil([&] { return order.size() == 4; });
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 4) << "a worker's task runs on the main thread";
    EXPECT_EQ(order[3], 3) << "the delayed task runs last";
}

TEST(GLibMainQueue, ADueTaskWaitsBehindTasksQueuedBeforeItWasDue) {
    GLibMainQueue queue;
    std::vector<int> order;
    queue.asyncAfter(0.01, [&] { order.push_back(2); });
    queue.async([&] { order.push_back(1); });
    // The loop runs late: by its first turn the delayed task is long due.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    spinUntil([&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(FontAwesomeIcons, StyleSheetTableAndDrawing) {
    const auto table = parseIconStyleSheet(
        ".fa-remove:before,\n.fa-close:before,\n.fa-times:before {\n  content: \"\\f00d\";\n}\n"
        ".fa-home:before { content: \"\\f015\"; }\n.fa-lg { font-size: 1.3em; }");
    EXPECT_EQ(table.at("fa-times"), U'\uf00d');
    EXPECT_EQ(table.at("fa-close"), U'\uf00d');
    EXPECT_EQ(table.at("fa-home"), U'\uf015');
    EXPECT_FALSE(table.contains("fa-lg"));

    FontAwesomeIcons icons(2.0);
    ASSERT_GT(icons.knownNames(), 500u) << "the system icon font's style sheet is installed";
    EXPECT_FALSE(icons.imageForIconIdentifier("fas fa-no-such-icon", 24, {}).has_value());
    auto image = icons.imageForIconIdentifier("fas fa-times", 24, Color{1, 0, 0, 1});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelWidth, 48);
    int red = 0;
    for (std::size_t i = 0; i < image->rgba->size(); i += 4) {
        const auto* p = image->rgba->data() + i;
        if (p[3] > 200) {
            EXPECT_GT(p[0], 200);
            EXPECT_LT(p[1], 60);
            ++red;
        }
    }
    EXPECT_GT(red, 100) << "the glyph was really drawn";
}
