// The notification inbox in the GTK host, on a real display (run under
// xvfb-run: the ctest entry labelled e2e). Without a display the tests skip.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <utility>

#include <filesystem>
#include <functional>

#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;

// The first widget at or under `w` that `match` takes.
GtkWidget* findWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& match) {
    // A null widget finds nothing, so the result of widgetById can be passed in directly even when
    // the row has not been built.
    if (!w) return nullptr;
    if (match(w)) return w;
    // Depth first, with a parent tried before its children and siblings in order, so of several
    // matches the outermost and earliest wins.
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = findWidget(c, match)) return found;
    return nullptr;
}

// The label's whole text has to be equal, not just contain the words: "now" does not match a label
// reading "now playing".
bool showsLabel(GtkWidget* w, const std::string& text) {
    return findWidget(w, [&](GtkWidget* c) { return GTK_IS_LABEL(c) && text == gtk_label_get_text(GTK_LABEL(c)); });
}

// The root view's part that lays the inbox over the screen before it, as the
// app does once its inbox link is followed.
struct InboxShown : ui::ObservableObject {
    // Tied to its owner, so that setting it notifies whoever observes the object. It starts false,
    // which keeps the inbox hidden for the first rendering.
    ui::Published<bool> inbox{*this, false};
};
// Draws a plain white screen and, once the flag is set, the inbox over it. The inbox comes as a
// function and not as a finished node, so nothing of it is built while the flag is false.
struct Front : ui::View {
    struct Args {
        std::shared_ptr<InboxShown> shown;
        std::function<ui::Node()> inbox;
    };
    explicit Front(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        // Without this the view would not be rendered again when show() sets the flag, and the
        // inbox would never appear.
        cx.observe(args.shown);
        return ui::ZStack(ui::ColorView(ui::colors::white),
                          args.shown->inbox.get() ? args.inbox() : ui::Node(ui::Empty()));
    }
    Args args;
};

// Gives each test its own services, notification store and data folder. A test adds its
// notifications first, then calls show(), which builds the model, the window and the host on top
// of that store; TearDown takes them apart again.
class DisplayInbox : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body but not TearDown, which therefore has to cope with
        // members that were never set.
        if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
        Services s;
        s.mainQueue = std::make_shared<GLibMainQueue>();
        s.notifications = std::make_shared<NotificationCenter>();
        s.console = std::make_shared<StdoutConsole>();
        s.clock = std::make_shared<SystemClock>();
        // Remote images come through the app's URL loader.
        s.urlLoader =
            std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{.temporaryDirectory = temp / "tmp"});
        // The services go in before the store is made and come out after it is gone, so the store
        // never exists without them.
        scope = std::make_unique<app::testing::AppServicesScope>(s);
        store = std::make_shared<app::CoreDataNotificationService>(
            std::make_shared<app::CoreDataManager>("Tarnwick", temp / "data"));
    }
    void TearDown() override {
        // The host goes before the window it was built on, while that window still exists.
        host.reset();
        if (window) gtk_window_destroy(window);
        // Runs what the destroyed window left in the main loop while the model, store and services
        // are still there. It does not block, and the count of 1000 ends it even if some source is
        // always ready.
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
        model.reset();
        store.reset();
        scope.reset();
    }
    // The title serves as the id too, so the rows of one test need different titles. The age is
    // taken off the present time: a larger age is an older notification and stands lower in the
    // list.
    void add(const std::string& title, double ageSeconds, bool read, const std::string& image = "") {
        // Read from the clock service installed in SetUp, so dates are relative to the run and
        // texts such as "2 hours ago" hold on any day.
        const double now = platform::services().clock->now();
        store->insertNotification({.id = title,
                                   .title = title,
                                   .body = "About " + title,
                                   .isRead = read,
                                   .imageUrl = image,
                                   .deepLink = "",
                                   .date = now - ageSeconds});
    }
    // The inbox as the window's first screen, or (`later`) laid over the
    // screen the window has drawn.
    void show(bool later = false) {
        model = app::NotificationScreenViewModel::make(store);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 844);
        GtkHostOptions options;
        options.resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
        // The functions below hold the model through this copy of the pointer and not through the
        // fixture. Each rendering is handed the same model, so drawing again does not start over
        // with a new one.
        auto m = model;
        auto inbox = [m] {
            return ui::Node(
                app::NotificationScreen({.config = {"#1E2A38", "#FFFFFF", "Inbox"}, .viewModel = [m] { return m; }}));
        };
        auto shown = std::make_shared<InboxShown>();
        // With `later` the inbox function is only handed over, to be called once the flag is set;
        // otherwise it is called here and its node is the window's root.
        host = std::make_unique<GtkHost>(window, later ? ui::Node(Front({.shown = shown, .inbox = inbox})) : inbox(),
                                         options);
        gtk_window_present(window);
        if (!later) return;
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window)));
        // Set only after the first paint, so that the inbox has to fit into a window that is
        // already laid out and drawn.
        shown->inbox.set(true);
    }
    void snapshot(const std::string& name) {
        // Pictures are saved for looking at only when the variable names a folder; no test
        // compares them.
        if (const char* dir = std::getenv("TWK_SNAPSHOT_DIR"))
            saveWidgetPng(GTK_WIDGET(window), (fs::path(dir) / name).string());
    }

    // Declared first and so destroyed last: the store's data and the loader's temporary files lie
    // in this folder, which has to outlast the members that use it.
    desktop_test::TempFolder temp;
    std::unique_ptr<app::testing::AppServicesScope> scope;
    std::shared_ptr<app::CoreDataNotificationService> store;
    std::shared_ptr<app::NotificationScreenViewModel> model;
    // A plain pointer, ended by gtk_window_destroy. Null means there is no window to destroy, so
    // whoever destroys it early must also clear it.
    GtkWindow* window = nullptr;
    std::unique_ptr<GtkHost> host;
};

TEST_F(DisplayInbox, RowsReadAndUnreadWithAPicture) {
    test_support::FixtureServer server;
    fs::create_directories(temp / "site");
    fs::copy_file(fs::path(TWK_SOURCE_DIR) / "examples" / "demo" / "image.png", temp / "site" / "picture.png");
    ASSERT_TRUE(server.start(temp / "site"));
    // Added oldest first to show that the list sorts by date: the row 30 seconds old gets index 0,
    // the one of two hours index 1 and the one of three days index 2.
    add("Read long ago", 3 * 86400, true);
    add("Unread with a picture", 2 * 3600, false, server.url("/picture.png"));
    add("Newest, unread", 30, false);
    show();
    // Waits for the last of the three rows, as the checks below look into all of them.
    ASSERT_TRUE(desktop_test::spinUntil([&] { return host->widgetById(app::notificationRowId(2)) != nullptr; }, 10));

    EXPECT_TRUE(showsLabel(host->widgetById(app::kHeaderTitleId), "Inbox"));
    EXPECT_TRUE(showsLabel(host->widgetById(app::notificationRowId(0)), "Newest, unread"));
    EXPECT_TRUE(showsLabel(host->widgetById(app::notificationRowId(0)), "now"));
    EXPECT_TRUE(showsLabel(host->widgetById(app::notificationRowId(1)), "2 hours ago"));
    EXPECT_TRUE(showsLabel(host->widgetById(app::notificationRowId(2)), "3 days ago"));
    // The picture arrives over loopback and is drawn in its row.
    EXPECT_TRUE(desktop_test::spinUntil(
        [&] {
            return findWidget(host->widgetById(app::notificationRowId(1)), [](GtkWidget* c) {
                       // The picture widget can be there before its image is. Only a paintable
                       // shows that the download has arrived, and the row is looked up afresh on
                       // every try in case it was rebuilt meanwhile.
                       return GTK_IS_PICTURE(c) && gtk_picture_get_paintable(GTK_PICTURE(c)) != nullptr;
                   }) != nullptr;
        },
        10));
    desktop_test::waitForPaint(GTK_WIDGET(window));
    snapshot("inbox-rows.png");
    // The 96 x 96 picture is fitted to its frame's width, 0.55 of the
    // screen's, keeping its square shape, with its rounded corners on it.
    GtkWidget* picture =
        findWidget(host->widgetById(app::notificationRowId(1)), [](GtkWidget* c) { return GTK_IS_PICTURE(c); });
    ASSERT_NE(picture, nullptr);
    // 0.55 * 390 is 214.5, while GTK gives widgets whole pixels, so both 214 and 215 have to pass.
    EXPECT_NEAR(gtk_widget_get_width(picture), 0.55 * 390, 1);
    EXPECT_NEAR(gtk_widget_get_height(picture), 0.55 * 390, 1);
    // Climbs to the nearest ancestor that cuts off its overflow, the one whose corners show. If it
    // were taller than the picture, the rounding would fall on empty space and leave the picture's
    // corners square.
    GtkWidget* clip = gtk_widget_get_parent(picture);
    while (clip && gtk_widget_get_overflow(clip) != GTK_OVERFLOW_HIDDEN) clip = gtk_widget_get_parent(clip);
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(gtk_widget_get_height(clip), gtk_widget_get_height(picture), 1) << "the rounded clip wraps the picture";
}

TEST_F(DisplayInbox, EmptyState) {
    // Nothing was added, so the store is empty and the screen has to show its message in place of
    // a list.
    show();
    ASSERT_TRUE(desktop_test::spinUntil([&] { return host->widgetById(app::kNoNotificationsId) != nullptr; }, 10));
    GtkWidget* empty = host->widgetById(app::kNoNotificationsId);
    EXPECT_TRUE(showsLabel(empty, "No Notifications"));
    EXPECT_TRUE(findWidget(empty, [](GtkWidget* c) {
        return GTK_IS_PICTURE(c) && gtk_picture_get_paintable(GTK_PICTURE(c)) != nullptr;
    })) << "the no_notifications picture";
    desktop_test::waitForPaint(GTK_WIDGET(window));
    snapshot("inbox-empty.png");
}

TEST_F(DisplayInbox, OnlyRowsInViewBecomeWidgets) {
    // Each row is a second older than the one before, from 600 s to 1099 s, so the index in the
    // list equals the number in the title.
    for (int i = 0; i < 500; ++i) add("Row " + std::to_string(i), 600 + i, i % 2 == 0);
    show();
    ASSERT_TRUE(desktop_test::spinUntil([&] { return host->widgetById(app::notificationRowId(0)) != nullptr; }, 10));
    desktop_test::waitForPaint(GTK_WIDGET(window));
    std::size_t drawn = 0;
    // A row out of view has no widget and gives null, so the sum counts just the rows that were
    // built.
    for (int i = 0; i < 500; ++i) drawn += host->widgetById(app::notificationRowId(i)) != nullptr;
    EXPECT_GT(drawn, 3u);
    EXPECT_LT(drawn, 40u) << "a window 844 points high shows a few dozen rows at most";

    // Scrolled to the end: the last rows are drawn, the first released.
    GtkWidget* scroller =
        findWidget(host->widgetById(app::kNotificationsListId), [](GtkWidget* c) { return GTK_IS_SCROLLED_WINDOW(c); });
    ASSERT_NE(scroller, nullptr);
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    EXPECT_TRUE(desktop_test::spinUntil(
        [&] {
            // Set again on every try, because the upper end can move as more rows are measured.
            // GTK limits the value to the upper end less one page, so asking for the upper end
            // lands on the last page.
            gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
            return host->widgetById(app::notificationRowId(499)) != nullptr;
        },
        10));
    EXPECT_EQ(host->widgetById(app::notificationRowId(0)), nullptr);
    EXPECT_TRUE(showsLabel(host->widgetById(app::notificationRowId(499)), "Row 499"));
}

// The rows' texts laid out as the screen shows them, at 390 px: a long title
// takes all of its column (the body's width), the age stays on one line
// beside it, over a picture too; whatever the number of rows, the list takes
// the screen's free height down to the spacer's least length below it, and
// every row is whole there or scrolled to with the mouse wheel; no GTK
// warning on the way.
TEST_F(DisplayInbox, RowTextsTakeTheirColumnAndTheListTheScreen) {
    test_support::FixtureServer server;
    fs::create_directories(temp / "site");
    fs::copy_file(fs::path(TWK_SOURCE_DIR) / "examples" / "demo" / "image.png", temp / "site" / "picture.png");
    ASSERT_TRUE(server.start(temp / "site"));
    const std::string longTitle = "Your order of loose-leaf tea has shipped and arrives on Thursday";
    const std::string title30 = "Your table is booked on Friday";
    const std::string body120 =
        "Your table for two is booked for Friday at 7 pm. We keep it for a quarter of an hour; please call us if you "
        "come later.";
    struct Case {
        const char* name;
        int rows;
        std::string title, body;
        double ageSeconds;
        std::string age;
        bool picture = false;
    };
    // 400 days are past one year of 365 and short of two, so the age reads "1 year ago" whatever
    // leap years fall in between.
    const double year = 400 * 86400.0, hour = 3600;
    // The row counts go up one by one so that both a list with room to spare and one that has to
    // scroll are covered; sixty rows make a long scroll. The names also name the data folders, so
    // they have to differ and hold no slash.
    const Case cases[] = {
        {"one row", 1, title30, body120, hour, "1 hour ago"},
        {"two rows, a long title", 2, longTitle, "About " + longTitle, year, "1 year ago"},
        {"three rows", 3, title30, body120, hour, "1 hour ago"},
        {"four rows", 4, title30, body120, hour, "1 hour ago"},
        {"five rows", 5, title30, body120, hour, "1 hour ago"},
        {"six rows", 6, title30, body120, hour, "1 hour ago"},
        {"seven rows", 7, title30, body120, hour, "1 hour ago"},
        {"eight rows", 8, title30, body120, hour, "1 hour ago"},
        {"seven rows, a long title over a picture", 7, longTitle, "About " + longTitle, hour, "1 hour ago", true},
        {"sixty rows", 60, "Opening hours change for the holidays, see the new times", body120, year, "1 year ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the window opens and compared at the end, so only warnings logged during
        // this case count against it.
        const int warnings = desktop_test::loggedWarnings();
        // Replaces the fixture's store with one in a folder of its own, so no rows carry over from
        // the case before.
        store = std::make_shared<app::CoreDataNotificationService>(
            std::make_shared<app::CoreDataManager>("Tarnwick", temp / ("rows-" + std::string(c.name))));
        const double now = platform::services().clock->now();
        // The index is taken off the date in seconds, which keeps row 0 on top and the row with
        // the highest number last. The few seconds do not change the age text: 3600 + 7 is still
        // "1 hour ago".
        for (int i = 0; i < c.rows; ++i)
            store->insertNotification({.id = std::to_string(i),
                                       .title = c.title + " " + std::to_string(i),
                                       .body = c.body,
                                       .isRead = false,
                                       .imageUrl = c.picture ? server.url("/picture.png") : "",
                                       .deepLink = "",
                                       .date = now - c.ageSeconds - i});
        show(/*later=*/true);
        ASSERT_TRUE(desktop_test::spinUntil(
            [&] {
                GtkWidget* row = host->widgetById(app::notificationRowId(0));
                // A row's widget exists before it has been given a size, and measuring it then
                // would compare zeros.
                return row && gtk_widget_get_width(row) > 0;
            },
            10));
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window)));
        GtkWidget* row = host->widgetById(app::notificationRowId(0));
        // The rows' titles carry their index, so this finds the label of row 0 exactly; the test
        // for the long title below compares the text without it.
        const std::string title = c.title + " 0";
        GtkWidget* titleLabel =
            findWidget(row, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == title; });
        GtkWidget* bodyLabel = findWidget(
            row, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == c.body; });
        GtkWidget* age =
            findWidget(row, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == c.age; });
        ASSERT_NE(titleLabel, nullptr);
        ASSERT_NE(bodyLabel, nullptr);
        ASSERT_NE(age, nullptr);
        if (c.title == longTitle) {
            EXPECT_NEAR(gtk_widget_get_width(titleLabel), gtk_widget_get_width(bodyLabel), 1)
                << "the title takes its column";
            // A line breaks between words and so rarely fills its column to the edge. Three
            // quarters of the width allows for that, yet fails if the title is wrapped to a
            // narrower width than it was given.
            const auto lines = desktop_test::shownLines(titleLabel);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_GE(lines[0].width, gtk_widget_get_width(titleLabel) * 0.75) << "its first line fills the column";
        }
        EXPECT_EQ(desktop_test::shownLines(age).size(), 1u) << "the age text on one line";
        // Between them, the row's spacing of 10 on both sides of a spacer of
        // its least length.
        graphene_rect_t titleBox, ageBox;
        // Both boxes are measured from the row's own corner, so they can be compared whatever
        // containers the labels sit in.
        ASSERT_TRUE(gtk_widget_compute_bounds(titleLabel, row, &titleBox));
        ASSERT_TRUE(gtk_widget_compute_bounds(age, row, &ageBox));
        // 10 + 8 + 10 puts the age text 28 pixels to the right of the title's edge, give or take
        // one for rounding.
        EXPECT_NEAR(titleBox.origin.x + titleBox.size.width + 10 + 8 + 10, ageBox.origin.x, 1)
            << "the title takes what the age text leaves";

        // Searched from the host's root, where the first scrolled window is the inbox list, as the
        // white screen beneath it has none.
        GtkWidget* list = findWidget(host->widget(), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
        ASSERT_NE(list, nullptr);
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(list, host->widget(), &box));
        // In the host widget's coordinates. The same two edges serve again below, to aim the wheel
        // and to judge the last row.
        const double top = box.origin.y, bottom = box.origin.y + box.size.height;
        const int screen = gtk_widget_get_height(host->widget());
        EXPECT_NEAR(bottom, screen - 8, 1) << "the list takes the free height, the spacer below it its least length";
        // The rows' own height at their width: what the list's content is
        // given, and what its scroll range holds.
        GtkWidget* rows =
            gtk_viewport_get_child(GTK_VIEWPORT(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(list))));
        ASSERT_NE(rows, nullptr);
        int needed = 0, natural = 0;
        // The height of wrapped text depends on its width, so the rows are measured at the width
        // they have now. The minimum is what counts: with less than that some text would be cut
        // off.
        gtk_widget_measure(rows, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(rows), &needed, &natural, nullptr,
                           nullptr);
        EXPECT_GE(gtk_widget_get_height(rows), needed) << "no row cut off below";
        GtkAdjustment* scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list));
        EXPECT_GE(gtk_adjustment_get_upper(scroll), needed) << "every row in the scroll range";

        snapshot(std::string("inbox-texts-") + std::to_string(c.rows) + (c.picture ? "-pictures" : "") + ".png");

        // The wheel scrolls to the end: the last row is whole in the list,
        // its own colour on the screen down to its last pixel row.
        GtkWidget* last = nullptr;
        // Ends once the last row is on show and the scroll stands at its end, the upper value less
        // one page. A list that fits is there at once and gets no wheel turn. The limit of 400
        // turns stops a list that never arrives.
        for (int turn = 0; turn < 400; ++turn) {
            last = host->widgetById(app::notificationRowId(c.rows - 1));
            const double before = gtk_adjustment_get_value(scroll);
            if (last && gtk_widget_get_mapped(last) &&
                before >= gtk_adjustment_get_upper(scroll) - gtk_adjustment_get_page_size(scroll) - 0.5)
                break;
            // Button 5 is how X reports one wheel step down. It is sent at the middle of the list,
            // x 195 being half of the window's 390.
            ASSERT_TRUE(desktop_test::sendClick(window, 195, (top + bottom) / 2, 5));
            // The outcome is not checked here, as a step need not move the list; the loop looks at
            // the position again and the checks after it decide.
            desktop_test::spinUntil([&] { return gtk_adjustment_get_value(scroll) != before; }, 1);
            // One frame drawn after the step lays the list out where it
            // now stands; the last step's is waited for in full below.
            ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window), 1));
        }
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window)));
        graphene_rect_t lastBox;
        ASSERT_TRUE(gtk_widget_compute_bounds(last, host->widget(), &lastBox));
        EXPECT_GE(lastBox.origin.y, top - 0.5);
        EXPECT_LE(lastBox.origin.y + lastBox.size.height, bottom + 0.5) << "the last row whole in the list";
        // One pixel inside the row's top and bottom edges, close to the left side. Reading the
        // screen itself also catches a row that has the right bounds but is covered or not drawn
        // there.
        for (const double y : {lastBox.origin.y + 1, lastBox.origin.y + lastBox.size.height - 1}) {
            const auto pixels = desktop_test::windowPixelRow(window, 2, y, 1);
            ASSERT_EQ(pixels.size(), 1u);
            // The rows were added with isRead false, so this is the unread background; a read row
            // would not do for this check.
            EXPECT_EQ(pixels[0], 0xFFF7F5u) << "an unread row's colour at y " << y;
        }
        EXPECT_EQ(desktop_test::loggedWarnings(), warnings) << "GTK warned while the inbox opened";

        // The same order as in TearDown, done here because each case opens a window of its own. If
        // an assertion leaves the loop earlier, TearDown does it instead.
        host.reset();
        // The exchange leaves the member null, so TearDown does not destroy the same window a
        // second time.
        gtk_window_destroy(std::exchange(window, nullptr));
        // Finishes this window's remaining work now, so that a late warning from it is not counted
        // against the next case.
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
}

}  // namespace
}  // namespace twk::platform::desktop
