/*
 * Exercises the notification inbox from the age text of a single row up to the whole screen over a
 * real store. Views run in a headless host: a test builds one, advances it so that pending work is
 * done, then inspects nodes or sends taps and long presses. In the screen tests data goes from a
 * store insert through the main queue into the view model's list and from there into rows, while
 * taps and confirmed deletions travel back through to the store. Changes therefore show up only
 * after the queue has run or the host has advanced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "CommonUIComponents/CustomDivider.h"
#include "CommonUIComponents/CustomTextView.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "TarnwickScreens/NotificationScreen/Components/NotificationItemView.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "Utils/Colors.h"
#include "app/Inbox/InboxFixture.h"
#include "core/TarnwickConfig.h"
#include "ui/Accessibility.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

// The view value a node of kind view holds.
template <class V>
const V& viewOf(const ui::Node& node) {
    // The cast is unchecked, so V must be the exact view type the node holds: pick the node with
    // byView<V>, or by an id known to sit on such a view. The reference is into the held view and
    // must not be used after that is gone.
    return static_cast<const V&>(*node.args<ui::ViewArgs>().view);
}

// ---- Age text -------------------------------------------------------------------

TEST(NotificationAgeText, ByTheUsersCalendarAndZone) {
    const double now = 1781517600;     // 2026-06-15 12:00 in Berlin
    const double dstNow = 1774778400;  // 2026-03-29 12:00 in Berlin, the day the clocks go forward
    struct Case {
        double date;
        double now;
        const char* zone;
        const char* text;
    };
    // The largest whole unit is shown and never rounded up: 23 hours 59 minutes stays "23 hours
    // ago", and a year and three months stays "1 year ago". Months follow the calendar, so the 31
    // days from 15 May to 15 June make "1 month ago". A date in the future reads "now", like one
    // less than a minute old.
    const std::vector<Case> cases = {
        {now - 30, now, "Europe/Berlin", "now"},
        {now + 3600, now, "Europe/Berlin", "now"},
        {now - 60, now, "Europe/Berlin", "1 min ago"},
        {now - 59 * 60, now, "Europe/Berlin", "59 mins ago"},
        {now - 3600, now, "Europe/Berlin", "1 hour ago"},
        {now - 5 * 3600, now, "Europe/Berlin", "5 hours ago"},
        {now - (23 * 3600 + 59 * 60), now, "Europe/Berlin", "23 hours ago"},
        {1781431200, now, "Europe/Berlin", "yesterday"},  // one calendar day
        {now - 36 * 3600, now, "Europe/Berlin", "yesterday"},
        {1781258400, now, "Europe/Berlin", "3 days ago"},
        {1778839200, now, "Europe/Berlin", "1 month ago"},
        {1742036400, now, "Europe/Berlin", "1 year ago"},  // a year and three months
        {1744711200, now, "Europe/Berlin", "1 year ago"},  // fourteen months
        {1715767200, now, "Europe/Berlin", "2 years ago"},
        // Noon to noon across the spring change is 23 hours, yet one day in Berlin.
        {1774695600, dstNow, "Europe/Berlin", "yesterday"},
        {1774695600, dstNow, "UTC", "23 hours ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formattedDateTime(c.date, c.now, c.zone), c.text) << c.date << " at " << c.now << " in " << c.zone;
}

TEST(NotificationAgeText, TakesNowFromTheClockPort) {
    // The clock moves only when advanced. The same date is first 120 seconds old, giving "2 mins
    // ago", and after another 3600 seconds it is 3720 seconds old, which is 62 minutes and so "1
    // hour ago".
    platform::headless::HeadlessPlatform p;
    const double now = p.clock->now();
    EXPECT_EQ(formattedDateTime(now - 120), "2 mins ago");
    p.advance(3600);
    EXPECT_EQ(formattedDateTime(now - 120), "1 hour ago");
}

// ---- Row ------------------------------------------------------------------------------

class NotificationRowTest : public ::testing::Test {
protected:
    // Builds a host around one row, 400 points wide. With callbacks set to false the row gets null
    // functions instead of the counters. The counting lambdas hold this, so a host must not
    // outlive the test object.
    std::unique_ptr<ui::HeadlessHost> show(NotificationData n, bool callbacks = true) {
        auto host = std::make_unique<ui::HeadlessHost>(
            scope.platform(),
            NotificationItemView({.notification = std::move(n),
                                  .screenWidth = 400,
                                  .onSingleTap = callbacks ? std::function<void()>([this] { ++taps; }) : nullptr,
                                  .onLongPress = callbacks ? std::function<void()>([this] { ++presses; }) : nullptr}));
        host->advance(0);
        return host;
    }
    // An unread notification with every visible part present. Its date lies 300 seconds before the
    // headless clock's default start, which is why the row tests look for "5 mins ago"; advancing
    // the clock would change that text.
    static NotificationData sample() {
        return {.id = "1",
                .title = "Title",
                .body = "Body",
                .isRead = false,
                .imageUrl = "https://img.example/p.png",
                .deepLink = "",
                .date = platform::headless::HeadlessPlatform::kDefaultEpoch - 300};
    }
    // Finds the first text view whose string equals the value exactly, as the row passed it on
    // after any cutting or added marks. A miss throws with a dump of the tree, so the lookup
    // doubles as a check. The result belongs to the host's tree and must not be kept once the host
    // is replaced.
    const CustomTextView& text(ui::HeadlessHost& host, const std::string& value) {
        for (const auto* node : host.findAll(ui::byView<CustomTextView>()))
            if (const auto& v = viewOf<CustomTextView>(*node); v.args.text == value) return v;
        throw std::runtime_error("no text " + value + "\n" + host.dump());
    }
    AppServicesScope scope;
    int taps = 0;
    int presses = 0;
};

TEST_F(NotificationRowTest, ReadAndUnreadLooks) {
    struct Case {
        std::optional<bool> isRead;
        const char* background;
        std::int64_t titleWeight;
        double bodyOpacity;
    };
    // A missing read flag has to look the same as false: tinted background, heavier title and
    // full-strength body. Only an explicit true gives the read look.
    for (const Case& c :
         {Case{std::nullopt, "#FFF7F5", 600, 1.0}, Case{false, "#FFF7F5", 600, 1.0}, Case{true, "#FFFFFF", 400, 0.5}}) {
        auto n = sample();
        n.isRead = c.isRead;
        auto host = show(n);
        const auto colors = host->findAll(ui::byKind(ui::NodeKind::color));
        ASSERT_FALSE(colors.empty());
        // The background is taken to be the first colour node in the tree, so a colour placed
        // ahead of it in the row would break this check.
        EXPECT_EQ(colors[0]->args<ui::ColorArgs>().color, colorFromHexString(c.background, 1.0));
        EXPECT_EQ(text(*host, "Title").args.fontWeight, c.titleWeight);
        EXPECT_EQ(text(*host, "Title").args.fontSize, 15);
        EXPECT_EQ(text(*host, "Body").args.textColorOpacity, c.bodyOpacity);
        EXPECT_EQ(text(*host, "Body").args.fontWeight, 400);
        // The red dot is drawn either way.
        EXPECT_EQ(host->count(ui::byKind(ui::NodeKind::shape)), 1u);
        // The age text, 12 points at half strength.
        EXPECT_EQ(text(*host, "5 mins ago").args.fontSize, 12);
        EXPECT_EQ(text(*host, "5 mins ago").args.textColorOpacity, 0.5);
    }
}

TEST_F(NotificationRowTest, PartsThatAreMissingLeaveNoSpace) {
    auto n = sample();
    n.title = "";
    n.imageUrl = "";
    n.date.reset();
    auto host = show(n);
    const auto texts = host->findAll(ui::byView<CustomTextView>());
    // Only the body is left: an empty title and an absent date each produce no text view at all,
    // rather than an empty one that would still take up room.
    ASSERT_EQ(texts.size(), 1u) << host->dump();
    EXPECT_EQ(viewOf<CustomTextView>(*texts[0]).args.text, "Body");
    EXPECT_FALSE(host->exists(ui::byKind(ui::NodeKind::image)));
    EXPECT_FALSE(host->exists(ui::byKind(ui::NodeKind::spacer))) << host->dump();

    // A picture: loaded by URL, 0.55 of the width, corners of 20 points.
    host = show(sample());
    // This node belongs to the second host. The nodes in texts went away with the first one when
    // host was reassigned.
    const auto& picture = host->find(ui::byKind(ui::NodeKind::image));
    EXPECT_EQ(picture.args<ui::ImageArgs>().source, ui::ImageSource::remote);
    EXPECT_EQ(picture.args<ui::ImageArgs>().name, "https://img.example/p.png");
    EXPECT_EQ(picture.args<ui::ImageArgs>().contentMode, ui::ContentMode::fit) << "its own ratio kept";
    // 400 points times 0.55 is 220. Since 0.55 has no exact binary form, the comparison allows for
    // rounding.
    EXPECT_DOUBLE_EQ(*picture.modifier<ui::Frame>()->width, 220);
    EXPECT_EQ(picture.modifier<ui::CornerRadius>()->radius, 20);
}

// Title and body come from a push server: a direction override in them is
// taken out, so "exe" cannot read as "pdf", and right-to-left text is isolated
// from the row's other texts.
TEST_F(NotificationRowTest, TextsFromTheServerCannotReorderThemselvesOrTheRow) {
    auto n = sample();
    // The literal is split because a hex escape takes in every hex digit that follows; joined up,
    // the "fd" of "fdp" would become part of the escape. The three bytes are U+202E, the
    // right-to-left override.
    n.title =
        "Invoice\xE2\x80\xAE"
        "fdp.exe";
    n.body = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 1\xE2\x81\xA9";  // Hebrew and a stray POP DIRECTIONAL ISOLATE
    auto host = show(n);
    // The override is gone and, the title being left-to-right, no isolate marks are added around
    // it.
    EXPECT_NO_THROW(text(*host, "Invoicefdp.exe"));
    // The body is wrapped in U+2068 and U+2069. Exactly one closing mark is expected, so the stray
    // one that came with the text must not survive beside the row's own.
    EXPECT_NO_THROW(text(*host, "\xE2\x81\xA8\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 1\xE2\x81\xA9"));
}

// A title or body of one long word (from a push or the store's file) would
// hold the interface while its label lays it out: a row shows the start of it,
// with break opportunities inside the word.
TEST_F(NotificationRowTest, ALongWordIsShownCutAndWithBreaks) {
    auto n = sample();
    n.title = std::string(64 * 1024, 'T');
    n.body = "\xD7\xA9" + std::string(64 * 1024, 'b');  // right-to-left: isolated too
    auto host = show(n);
    const auto texts = host->findAll(ui::byView<CustomTextView>());
    // Title, body and age text, in that order; the loop below looks at the first two.
    ASSERT_EQ(texts.size(), 3u) << host->dump();
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& shown = viewOf<CustomTextView>(*texts[i]).args.text;
        SCOPED_TRACE(shown.substr(0, 8));
        std::string plain;
        std::size_t run = 0, longest = 0;
        // Walks the shown text byte by byte. Each zero-width space (U+200B, three bytes) ends a
        // run and is dropped, so longest becomes the longest stretch without a break opportunity,
        // and plain the text without the breaks.
        for (std::size_t at = 0; at < shown.size();) {
            if (shown.compare(at, 3, "\xE2\x80\x8B") == 0) {
                run = 0;
                at += 3;
                continue;
            }
            longest = std::max(longest, ++run);
            plain += shown[at++];
        }
        // The allowance of 4 comes from counting bytes where the limit counts characters: three
        // bytes for the opening isolate mark and one extra for the two-byte Hebrew letter.
        EXPECT_LE(longest, kShownRowWordCharacters + 4);  // bytes: an isolate mark and a two-byte letter
        // Nine bytes on top of the limit: three dots, and two isolate marks of three bytes each.
        EXPECT_LE(plain.size(), kShownRowTextBytes + 9);  // "..." and the isolate's two marks
        // The dots must directly follow the repeated letter, which shows that the text was cut
        // inside the word.
        EXPECT_TRUE(plain.find("TTTT...") != std::string::npos || plain.find("bbbb...") != std::string::npos);
    }
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The literal is split so that the first "b" is not read as part of the hex escape.
    EXPECT_EQ(viewOf<CustomTextView>(*texts[1]).args.text.rfind("\xE2\x81\xA8\xD7\xA9"
                                                                "bbb",
                                                                0),
              0u);
}

TEST_F(NotificationRowTest, TapAndLongPress) {
    auto host = show(sample());
    host->tap(ui::byText("Body"));
    EXPECT_EQ(taps, 1);
    // Too short or moved too far: no long press.
    host->longPress(ui::byText("Body"), 0.4);
    host->longPress(ui::byText("Body"), 0.5, 11);
    EXPECT_EQ(presses, 0);
    // A movement of exactly 10 still counts as a press, while 11 above did not.
    host->longPress(ui::byText("Body"), 0.5, 10);
    EXPECT_EQ(presses, 1);
    // Neither the completed long press nor the two that failed may also arrive as a tap.
    EXPECT_EQ(taps, 1);

    // Without callbacks both gestures do nothing.
    host = show(sample(), false);
    host->tap(ui::byText("Body"));
    host->longPress(ui::byText("Body"));
    // The counters live in the fixture and carry over from the first host: one tap and one press,
    // so a sum of 2 means that nothing was added.
    EXPECT_EQ(taps + presses, 2);
}

// ---- Title bar and its settings -----------------------------------------------------

TEST(NotificationScreenConfigTest, FromLinkParameters) {
    AppServicesScope scope;
    using Params = std::map<std::string, std::string>;
    // With neither a shared configuration nor parameters, the built-in defaults apply. The fields
    // are background, content colour and title.
    EXPECT_EQ(getNotificationConfigFromParams({}), (NotificationScreenConfig{"#FFFFFF", "#111111", "Notifications"}));
    core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
    core::TarnwickConfig::sharedConfig->statusBarColor = "#ABCDEF";
    // The configured status bar colour replaces only the white default of the background.
    EXPECT_EQ(getNotificationConfigFromParams({}), (NotificationScreenConfig{"#ABCDEF", "#111111", "Notifications"}));
    // A link parameter wins over the shared configuration. Keys are case-sensitive, so "Title" is
    // ignored like any unknown key and the default title stays.
    EXPECT_EQ(getNotificationConfigFromParams(Params{{"titleBarBgColor", "#000000"}, {"Title", "x"}, {"other", "y"}}),
              (NotificationScreenConfig{"#000000", "#111111", "Notifications"}));
    // A parameter that is present is taken as it stands: an empty title does not fall back to the
    // default, and the spaces around "red" are kept.
    EXPECT_EQ(getNotificationConfigFromParams(Params{{"title", ""}, {"titleBarContentColor", " red "}}),
              (NotificationScreenConfig{"#ABCDEF", " red ", ""}));
    // Colours are compared as strings, so two spellings of one colour make the configurations
    // unequal.
    EXPECT_NE((NotificationScreenConfig{"#abcdef", "#111111", "N"}),
              (NotificationScreenConfig{"#ABCDEF", "#111111", "N"}));
}

TEST(NotificationScreenHeaderTest, Measures) {
    AppServicesScope scope;
    int backs = 0;
    auto showHeader = [&](double topInsets) {
        auto host = std::make_unique<ui::HeadlessHost>(scope.platform(),
                                                       NotificationScreenHeader({.title = "Inbox",
                                                                                 .bgColor = "#123456",
                                                                                 .titleTextColor = "#FF0000",
                                                                                 .onIconClick = [&] { ++backs; },
                                                                                 .topInsets = topInsets}));
        host->advance(0);
        return host;
    };
    auto host = showHeader(0);
    EXPECT_EQ(host->find(ui::byKind(ui::NodeKind::zstack)).modifier<ui::Frame>()->height, 50);
    const auto& back = host->find(ui::byId(kHeaderBackButtonId));
    EXPECT_EQ(back.modifier<ui::Frame>()->width, 30);
    EXPECT_EQ(back.modifier<ui::Padding>()->length, 10);
    EXPECT_EQ(ui::accessibleName(back), "Back");  // its icon is a drawn picture without a name
    const auto& title = host->find(ui::byId(kHeaderTitleId));
    EXPECT_EQ(viewOf<CustomTextView>(title).args.fontSize, 17);
    EXPECT_EQ(viewOf<CustomTextView>(title).args.fontWeight, 500);
    EXPECT_EQ(title.modifier<ui::Padding>()->length, 35);
    // The bar row is looked up by its shape, a horizontal stack framed 38 points high, so changing
    // that height breaks the lookup as well as the layout.
    const auto& row = host->find(ui::where("bar row", [](const ui::Node& n) {
        return n.kind() == ui::NodeKind::hstack && n.modifier<ui::Frame>() && n.modifier<ui::Frame>()->height == 38;
    }));
    // Without full screen the row has no padding modifier at all, not one of zero length.
    EXPECT_EQ(row.all<ui::Padding>().size(), 0u);
    // Only the back icon takes a tap.
    EXPECT_THROW(host->tap(ui::byText("Inbox")), ui::NotFound);
    EXPECT_EQ(backs, 0);
    host->tap(ui::byId(kHeaderBackButtonId));
    EXPECT_EQ(backs, 1);

    // Has to be set before the next header is built, since the header that is already showing is
    // not looked at again.
    core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
    core::TarnwickConfig::sharedConfig->enableFullScreen = true;
    host = showHeader(20);
    // The base height of 50 plus the inset of 20. The row inside keeps its 38 points.
    EXPECT_EQ(host->find(ui::byKind(ui::NodeKind::zstack)).modifier<ui::Frame>()->height, 70);
    const auto& padded = host->find(ui::where("bar row", [](const ui::Node& n) {
        return n.kind() == ui::NodeKind::hstack && n.modifier<ui::Frame>() && n.modifier<ui::Frame>()->height == 38;
    }));
    ASSERT_EQ(padded.all<ui::Padding>().size(), 1u);
    EXPECT_EQ(padded.all<ui::Padding>()[0]->edges, ui::EdgeSet{ui::Edge::top});
    // The top padding carries no explicit length, so the inset of 20 appears in the bar's height
    // and not here.
    EXPECT_FALSE(padded.all<ui::Padding>()[0]->length);
}

// ---- View model and screen ----------------------------------------------------------------

class InboxScreenTest : public InboxTest {
protected:
    // The store has to be opened first because the view model is made from it. The model exists
    // before a test adds anything, so it must learn of each insert from the store.
    void SetUp() override {
        open();
        model = NotificationScreenViewModel::make(service);
    }
    // Writes straight to the store, bypassing the view model. The id is derived from title and
    // date, so tests should vary at least one of them to get distinct records.
    void add(const std::string& title, double date, const std::string& link = "") {
        auto n = record(title, date);
        n.deepLink = link;
        service->insertNotification(n);
    }
    // The screen gets the same view model that the test holds. Both callbacks append to one list,
    // which lets a test check the order between a link and "dismiss" and not just that each
    // arrived.
    std::unique_ptr<ui::HeadlessHost> show() {
        auto host = std::make_unique<ui::HeadlessHost>(
            scope.platform(),
            NotificationScreen({.config = {"#00AA00", "#FFFFFF", "Inbox"},
                                .viewModel = [this] { return model; },
                                .onDismiss = [this] { calls.push_back("dismiss"); },
                                .onNotificationItemClick = [this](const std::string& l) { calls.push_back(l); }}));
        host->advance(0);
        return host;
    }
    // Titles in tree order, covering only rows that have actually been built; for a long inbox
    // that is fewer than the store holds.
    std::vector<std::string> rowTitles(ui::HeadlessHost& host) {
        std::vector<std::string> out;
        for (const auto* row : host.findAll(ui::byView<NotificationItemView>()))
            out.push_back(viewOf<NotificationItemView>(*row).args.notification.title.value_or("<none>"));
        return out;
    }
    std::shared_ptr<NotificationScreenViewModel> model;
    std::vector<std::string> calls;
};

TEST_F(InboxScreenTest, ViewModelRepublishesAfterEveryCommitOnTheMainQueue) {
    int publications = 0;
    auto subscription = model->subscribe([&] { ++publications; });
    EXPECT_TRUE(model->notifications.get().empty());
    add("a", 1);
    add("b", 2);
    EXPECT_EQ(publications, 0);  // not inside the writer's call
    scope.platform().runUntilIdle();
    // Both inserts happened before the queue ran, so they are merged into a single publication
    // that already holds the two records.
    EXPECT_EQ(publications, 1);  // one turn, one list
    ASSERT_EQ(model->notifications.get().size(), 2u);
    EXPECT_EQ(model->notifications.get()[0].title, "b");

    // Marking an unread entry as read is a commit of its own, hence the second publication.
    model->updateNotification(model->notifications.get()[0]);
    scope.platform().runUntilIdle();
    EXPECT_EQ(publications, 2);
    EXPECT_TRUE(model->notifications.get()[0].isRead);
    // Already read: nothing written, nothing published.
    model->updateNotification(model->notifications.get()[0]);
    // Deleting without an id is accepted and changes nothing, so the count below stays at 2.
    model->deleteNotification(std::nullopt);
    scope.platform().runUntilIdle();
    EXPECT_EQ(publications, 2);

    // A writer on another thread: the list follows on the main queue.
    std::thread([this] { add("c", 3); }).join();
    // The join above guarantees that the insert has finished before the queue is drained here.
    // With date 3 the record is the newest and moves to the front.
    scope.platform().runUntilIdle();
    EXPECT_EQ(model->notifications.get()[0].title, "c");
}

TEST_F(InboxScreenTest, EmptyStateThenRowsNewestFirstWithDividersBetween) {
    auto host = show();
    EXPECT_TRUE(host->exists(ui::byId(kNoNotificationsId)));
    EXPECT_TRUE(host->exists(ui::byText("No Notifications")));
    EXPECT_TRUE(host->exists(ui::byText("We\u2019ll let you know when there will be something to update you.")));
    EXPECT_FALSE(host->exists(ui::byId(kNotificationsListId)));

    // Stored while the page is open: shown without any action.
    add("first", 100);
    // The insert only queues an update; the page shows it once the host has advanced.
    host->advance(0);
    EXPECT_EQ(rowTitles(*host), std::vector<std::string>{"first"});
    EXPECT_EQ(host->count(ui::byView<CustomDivider>()), 1u);  // the title bar's own
    add("second", 200);
    add("third", 300);
    host->advance(0);
    EXPECT_EQ(rowTitles(*host), (std::vector<std::string>{"third", "second", "first"}));
    // Two dividers between three rows plus the title bar's own; none follows the last row.
    EXPECT_EQ(host->count(ui::byView<CustomDivider>()), 3u);
    EXPECT_FALSE(host->exists(ui::byId(kNoNotificationsId)));
}

TEST_F(InboxScreenTest, TapMarksReadThenHandsOverTheLinkThenCloses) {
    add("plain", 100);
    add("linked", 200, "https://example.com/deal");
    auto host = show();
    // The newest comes first, so "linked" with date 200 is row 0 and "plain" with date 100 is row
    // 1. fetchNotifications() uses the same order, so its indexes line up with the rows.
    host->tap(ui::byId(notificationRowId(1)));  // "plain": no link
    host->advance(0);
    // Without a link neither callback runs: the page stays open and the tap only marks the entry
    // read.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(service->fetchNotifications()[1].isRead);
    host->tap(ui::byId(notificationRowId(0)));
    host->advance(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"https://example.com/deal", "dismiss"}));
    EXPECT_TRUE(service->fetchNotifications()[0].isRead);
    // The back icon only closes.
    host->tap(ui::byId(kHeaderBackButtonId));
    EXPECT_EQ(calls.back(), "dismiss");
    // The count is what proves the new call, because the last entry was already "dismiss" before
    // the back icon was tapped.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(InboxScreenTest, LongPressAsksBeforeDeleting) {
    add("A", 100);
    add("B", 200);
    auto host = show();
    // Rows: B (0), A (1).
    host->longPress(ui::byId(notificationRowId(1)));
    host->advance(0);
    // alert() gives null when nothing is shown, so it is checked before use and asked for again
    // after the dialog closes.
    const auto* alert = host->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alert.title, "Delete Item");
    EXPECT_EQ(alert->alert.message, "Are you sure you want to delete this item?");
    ASSERT_EQ(alert->alert.buttons.size(), 2u);
    EXPECT_EQ(alert->alert.buttons[0].label, "Delete");
    EXPECT_EQ(alert->alert.buttons[0].role, ui::AlertButton::Role::destructive);
    EXPECT_EQ(alert->alert.buttons[1].role, ui::AlertButton::Role::cancel);
    host->tapAlertButton("Cancel");
    host->advance(0);
    EXPECT_EQ(host->alert(), nullptr);
    EXPECT_EQ(rowTitles(*host), (std::vector<std::string>{"B", "A"}));

    host->longPress(ui::byId(notificationRowId(0)));
    host->advance(0);
    host->tapAlertButton("Delete");
    host->advance(0);
    EXPECT_EQ(rowTitles(*host), std::vector<std::string>{"A"});
    // Row ids follow the position, not the record: with B deleted, A has moved up to row 0, so the
    // same id now removes the other notification.
    host->longPress(ui::byId(notificationRowId(0)));
    host->advance(0);
    host->tapAlertButton("Delete");
    host->advance(0);
    // Deleting the last row brings the empty state back without reopening the page.
    EXPECT_TRUE(host->exists(ui::byId(kNoNotificationsId)));
    EXPECT_TRUE(service->fetchNotifications().empty());
}

// A long inbox builds only the rows around those shown; a row far down,
// once shown, marks its own notification read.
TEST_F(InboxScreenTest, ALongInboxBuildsOnlyTheRowsAroundThoseShown) {
    // The dates rise with i, so n299 is row 0 and n0 is row 299; in general n(i) sits at row 299 -
    // i.
    for (int i = 0; i < 300; ++i) add("n" + std::to_string(i), i);
    auto host = show();
    const auto rows = rowTitles(*host);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), 100u) << "a screen shows a few dozen rows at most";
    EXPECT_EQ(rows.front(), "n299");

    // The rows' container is found by the flag on its group arguments, and its identity tells the
    // runtime which list to scroll.
    const auto& list = host->find(ui::where(
        "the rows", [](const ui::Node& n) { return n.kind() == ui::NodeKind::group && n.args<ui::GroupArgs>().rows; }));
    host->runtime().showRows(list.identity(), 290, 300);
    host->advance(0);
    // Makes sure the far end has been built before it is tapped; tapping a row that is not in the
    // tree would fail for another reason.
    ASSERT_EQ(rowTitles(*host).back(), "n0");
    // The id counts positions in the whole list, not among the rows built at the moment, so the
    // tap must reach n0 and mark record 299.
    host->tap(ui::byId(notificationRowId(299)));
    host->advance(0);
    EXPECT_TRUE(service->fetchNotifications()[299].isRead);
}

TEST_F(InboxScreenTest, StatusBandTakesTheTitleBarColourOnceShown) {
    auto host = show();
    const auto& band = host->find(ui::byView<StatusBarAndBottomNotch>());
    // The expected value is the background colour that show() puts in the screen's configuration.
    // show() has already advanced the host, so this reads the colour after the page has come up.
    EXPECT_EQ(viewOf<StatusBarAndBottomNotch>(band).args.statusBarColor.get(), "#00AA00");
}

}  // namespace
}  // namespace twk::app::testing
