#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/web/PageName.h"
#include "ui/gtk/FontAwesomeIcons.h"

using namespace twk::platform;
using namespace twk::platform::desktop;

using twk::desktop_test::spinUntil;

TEST(GLibMainQueue, RunsInOrderNeverInsideTheCallerAndAcceptsWorkers) {
    // The tasks outlive the queue, on the main context: what they write into
    // they hold, so that one still waiting when the test ends writes there.
    auto queue = std::make_shared<GLibMainQueue>();
    auto order = std::make_shared<std::vector<int>>();
    queue->asyncAfter(0.05, [order] { order->push_back(3); });
    queue->async([order] { order->push_back(1); });
    queue->async([order] { order->push_back(2); });
    EXPECT_TRUE(order->empty());
    std::thread worker([&] { queue->async([queue, order] { order->push_back(queue->isMainThread() ? 4 : -4); }); });
    worker.join();
    spinUntil([&] { return order->size() == 4; });
    ASSERT_EQ(order->size(), 4u);
    EXPECT_EQ(order->at(0), 1);
    EXPECT_EQ(order->at(1), 2);
    EXPECT_EQ(order->at(2), 4) << "a worker's task runs on the main thread";
    EXPECT_EQ(order->at(3), 3) << "the delayed task runs last";
}

TEST(GLibMainQueue, ADueTaskWaitsBehindTasksQueuedBeforeItWasDue) {
    GLibMainQueue queue;
    auto order = std::make_shared<std::vector<int>>();  // held by the tasks, as above
    queue.asyncAfter(0.01, [order] { order->push_back(2); });
    queue.async([order] { order->push_back(1); });
    // The loop runs late: by its first turn the delayed task is long due.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    spinUntil([&] { return order->size() == 2; });
    EXPECT_EQ(*order, (std::vector<int>{1, 2}));
}

// Each font of the icon set draws its glyph, in the colour asked, centred in
// a square of the size asked; an unknown name draws nothing and is said to be
// unknown.
TEST(FontAwesomeIcons, EachStyleDrawsItsGlyph) {
    FontAwesomeIcons icons(2.0);
    ASSERT_GT(icons.knownNames(), 1500u) << "the icon set's names are found";
    EXPECT_FALSE(icons.imageForIconIdentifier("fas fa-no-such-icon", 24, {}).has_value());
    EXPECT_EQ(icons.knowsIconIdentifier("fas fa-no-such-icon"), false);
    EXPECT_EQ(icons.knowsIconIdentifier("fa-regular fa-bell"), true);
    for (const char* name : {"fas fa-times", "fas fa-house", "fa-regular fa-bell", "fab fa-github", "fa fa-star-o"}) {
        SCOPED_TRACE(name);
        auto image = icons.imageForIconIdentifier(name, 24, Color{1, 0, 0, 1});
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixelWidth, 48);
        int red = 0, left = 48, right = 0, top = 48, bottom = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const auto* p = image->rgba->data() + (static_cast<std::size_t>(y) * 48 + x) * 4;
                if (p[3] <= 200) continue;
                EXPECT_GT(p[0], 200);
                EXPECT_LT(p[1], 60);
                ++red;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
            }
        EXPECT_GT(red, 100) << "the glyph was really drawn";
        EXPECT_NEAR(left + right, 47, 3) << "centred across";
        EXPECT_NEAR(top + bottom, 47, 3) << "centred down";
        EXPECT_GT(std::max(right - left, bottom - top), 24) << "filling most of the square";
    }
    // A folder without the set draws nothing and cannot tell names apart.
    FontAwesomeIcons none(2.0, "/nonexistent");
    EXPECT_FALSE(none.imageForIconIdentifier("fas fa-house", 24, {}).has_value());
    EXPECT_EQ(none.knowsIconIdentifier("fas fa-house"), std::nullopt);
}

// What a screen reader calls a web view: the page's title (a long one cut,
// without what would hide or reorder what is read), else its address's host,
// else words that say what it is; never nothing, which the toolkit would fill
// with the view's type name.
TEST(PageName, TitleElseHostElseWebPage) {
    struct Case {
        std::string title;
        const char* uri;
        std::string name;
    };
    const std::string longTitle(600, 'T');
    using namespace std::string_literals;
    const Case cases[] = {
        {"Tea shop", "https://shop.example/tea", "Tea shop"},
        {"", "https://shop.example/tea", "shop.example"},
        {"", "http://127.0.0.1:8080/", "127.0.0.1"},
        {"", "about:blank", "Web page"},
        {"", "data:text/html,<p>hi", "Web page"},
        {"", nullptr, "Web page"},
        {longTitle, "https://shop.example/", std::string(512, 'T') + "..."},
        // Control characters (BEL, ESC, CSI), the direction overrides and
        // isolates, and NUL, which ends no name.
        {"Jane Doe\a - \x1b[1mbalance\u009b 500 EUR", "https://bank.example/", "Jane Doe - [1mbalance 500 EUR"},
        {"Invoice \u202Efdp.exe", "https://bank.example/", "Invoice fdp.exe"},
        {"\u2066Bank\u2069 \u2067home\u2069\u2068!\u2069", "https://bank.example/", "Bank home!"},
        {"a\0b\0c"s, "https://bank.example/", "abc"},
        // Nothing left of it: the host.
        {"\u202E\a\0"s, "https://bank.example/", "bank.example"},
        // Cut once cleaned: 600 letters, a BEL after each.
        {[&] {
             std::string t;
             for (char c : longTitle) t += std::string(1, c) + "\a";
             return t;
         }(),
         "https://shop.example/", std::string(512, 'T') + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageAccessibleName(c.title, c.uri), c.name) << (c.uri ? c.uri : "(no address)");
}
