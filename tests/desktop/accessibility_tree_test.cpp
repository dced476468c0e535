// What a screen reader sees of the host's controls, read over AT-SPI by a
// process of its own (tests/desktop/atspi): the buttons and tab items by
// role and name. Runs on a private session bus (dbus-run-session), which
// starts the accessibility bus when GTK asks for it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"
#include "CommonUIComponents/Toast.h"
#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"
#include "Utils/DownloadFileManager.h"
#include "WebView/WebViewAlertsHandler.h"
#include "core/TarnwickCore.h"
#include "desktop/GtkHostFixture.h"
#include "desktop/XInput.h"
#include "platform/BundleInfo.h"
#include "platform/Services.h"
#include "platform/WebViewAnswers.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/headless/RecordingWebView.h"
#include "support/FakeNotificationService.h"
#include "support/FixtureServer.h"
#include "support/HeldAnswer.h"
#include "support/PamMatrixStack.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {

namespace {

// A loopback site of one page, index.html, served from `folder`/site.
bool serveOnePage(test_support::FixtureServer& server, const std::filesystem::path& folder, const std::string& html) {
    std::filesystem::create_directories(folder / "site");
    desktop_test::writeFile(folder / "site" / "index.html", html);
    return server.start(folder / "site");
}

struct ReaderRun {
    bool done = false;
    int status = -1;
    std::string out;
};

#ifdef TWK_ATSPI_TREE
// Watches a child spawned with G_SPAWN_DO_NOT_REAP_CHILD for its end: its
// wait status lands in memory the watch itself holds, so a child that ends
// after its test stopped waiting writes into no frame that has returned.
test_support::HeldAnswer<int> watchEnd(GPid pid) {
    using Answer = std::function<void(int)>;
    test_support::HeldAnswer<int> ended;
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        +[](GPid p, int status, gpointer data) {
            (*static_cast<Answer*>(data))(status);
            g_spawn_close_pid(p);
        },
        new Answer(ended.callback()), +[](gpointer data) { delete static_cast<Answer*>(data); });
    return ended;
}

// How the reader reads: `states`, the lines say which object has the focus,
// which can take it and what each is described as; `boxes`, where each is in
// its window; `actions`, the names of the actions each offers; `absent`, it
// reads until none of these texts is in the tree either; `doOn`, once read,
// it runs the first action of the object read as this line, as a reader's
// "activate" does; `later`, it keeps that object ("kept: " in its output)
// and runs its action only once released (releaseReader), without looking
// for it again.
struct ReadOptions {
    bool states = false;
    bool boxes = false;
    bool actions = false;
    std::vector<std::string> absent{};
    std::string doOn{};
    bool later = false;
};

// A reader under way: its output so far, and its end once it has ended.
struct Reader {
    GPid pid = 0;
    int in = -1;  // its standard input, for a reader that acts later
    GIOChannel* channel = nullptr;
    guint watch = 0;
    test_support::HeldAnswer<int> ended{};
    std::unique_ptr<ReaderRun> run = std::make_unique<ReaderRun>();
};

// Starts the reader on `app`; it ends once `expected` is read (or heard), or
// after `seconds`.
std::unique_ptr<Reader> startReader(const char* app, const char* expected, const char* seconds,
                                    const ReadOptions& options) {
    auto reader = std::make_unique<Reader>();
    std::vector<const char*> argv{TWK_ATSPI_TREE};
    if (options.states) argv.push_back("--states");
    if (options.boxes) argv.push_back("--boxes");
    if (options.actions) argv.push_back("--actions");
    if (!options.doOn.empty()) argv.insert(argv.end(), {"--do", options.doOn.c_str()});
    if (options.later) argv.push_back("--later");
    for (const auto& text : options.absent) argv.insert(argv.end(), {"--absent", text.c_str()});
    argv.insert(argv.end(), {app, expected, seconds, nullptr});
    int outFd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &reader->pid, options.later ? &reader->in : nullptr, &outFd, nullptr,
                                  &error)) {
        ADD_FAILURE() << (error ? error->message : "no reader");
        g_clear_error(&error);
        return nullptr;
    }
    reader->channel = g_io_channel_unix_new(outFd);
    g_io_channel_set_close_on_unref(reader->channel, TRUE);
    // Raw and without waiting: a read takes what the reader has written so
    // far, which a blocking read would wait to fill (a reader that keeps an
    // object writes a line and waits).
    g_io_channel_set_encoding(reader->channel, nullptr, nullptr);
    g_io_channel_set_buffered(reader->channel, FALSE);
    g_io_channel_set_flags(reader->channel, G_IO_FLAG_NONBLOCK, nullptr);
    reader->watch = g_io_add_watch(
        reader->channel, GIOCondition(G_IO_IN | G_IO_HUP),
        +[](GIOChannel* c, GIOCondition, gpointer data) -> gboolean {
            char buffer[4096];
            gsize n = 0;
            const GIOStatus s = g_io_channel_read_chars(c, buffer, sizeof buffer, &n, nullptr);
            static_cast<ReaderRun*>(data)->out.append(buffer, n);
            return s == G_IO_STATUS_NORMAL || s == G_IO_STATUS_AGAIN;
        },
        reader->run.get());
    reader->ended = watchEnd(reader->pid);
    return reader;
}

// Lets a reader that keeps an object run its action now.
void releaseReader(Reader& reader) {
    if (reader.in >= 0) close(reader.in);
    reader.in = -1;
}

// Waits for the reader's end (the main loop answers its questions meanwhile);
// what it read.
ReaderRun finishReader(std::unique_ptr<Reader> reader, double seconds) {
    if (!reader) return {};
    releaseReader(*reader);
    if (!desktop_test::spinUntil([&] { return reader->ended.has_value(); }, seconds + 50)) {
        ADD_FAILURE() << "the reader did not end";
        kill(reader->pid, SIGKILL);  // and waited for: no reader outlives its read
        desktop_test::spinUntil([&] { return reader->ended.has_value(); }, 60);
    }
    if (const auto status = reader->ended.get()) {
        reader->run->status = *status;
        reader->run->done = true;
    }
    // What is left in the pipe, then the watch goes with the run it fills.
    while (g_main_context_pending(nullptr) && g_main_context_iteration(nullptr, FALSE)) {
    }
    if (GSource* source = g_main_context_find_source_by_id(nullptr, reader->watch)) g_source_destroy(source);
    g_io_channel_unref(reader->channel);
    return *reader->run;
}

// A listener of the accessibility bus's events (atspi-tree --listen), as any
// program on the bus can run, from start until stop: what it received then,
// and the trees of the applications it met by their events.
class EventListener {
public:
    EventListener() {
        const char* argv[] = {TWK_ATSPI_TREE, "--listen", nullptr};
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                      nullptr, &pid_, &in_, &out_, nullptr, &error)) {
            ADD_FAILURE() << (error ? error->message : "no listener");
            g_clear_error(&error);
            return;
        }
        ended_ = watchEnd(pid_);
        channel_ = g_io_channel_unix_new(out_);
        g_io_channel_set_close_on_unref(channel_, TRUE);
        // Raw and without waiting: a read takes what the listener has
        // written so far, which a blocking read would wait to fill.
        g_io_channel_set_encoding(channel_, nullptr, nullptr);
        g_io_channel_set_buffered(channel_, FALSE);
        g_io_channel_set_flags(channel_, G_IO_FLAG_NONBLOCK, nullptr);
        watch_ = g_io_add_watch(
            channel_, GIOCondition(G_IO_IN | G_IO_HUP),
            +[](GIOChannel* c, GIOCondition, gpointer data) -> gboolean {
                char buffer[4096];
                gsize n = 0;
                const GIOStatus s = g_io_channel_read_chars(c, buffer, sizeof buffer, &n, nullptr);
                static_cast<std::string*>(data)->append(buffer, n);
                return s == G_IO_STATUS_NORMAL || s == G_IO_STATUS_AGAIN;
            },
            &out);
        if (!desktop_test::spinUntil([&] { return out.find("listening\n") != std::string::npos; }, 30))
            ADD_FAILURE() << "the listener did not start";
    }
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;
    ~EventListener() { stop(); }

    // Ends the listening; what it received and read.
    const std::string& stop() {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
            if (!desktop_test::spinUntil([&] { return ended_.has_value(); }, 60)) {
                ADD_FAILURE() << "the listener did not end";
                kill(pid_, SIGKILL);
                desktop_test::spinUntil([&] { return ended_.has_value(); }, 60);
            }
            while (g_main_context_pending(nullptr) && g_main_context_iteration(nullptr, FALSE)) {
            }
        }
        if (watch_)
            if (GSource* source = g_main_context_find_source_by_id(nullptr, watch_)) g_source_destroy(source);
        watch_ = 0;
        if (channel_) g_io_channel_unref(channel_);
        channel_ = nullptr;
        return out;
    }

    std::string out;

private:
    GPid pid_ = 0;
    int in_ = -1, out_ = -1;
    test_support::HeldAnswer<int> ended_;
    GIOChannel* channel_ = nullptr;
    guint watch_ = 0;
};

// The events of a listener's output, each split at its tabs: type, the
// sender's name, role, name, the text carried (of a child added or removed:
// its "role: name"), the object's text.
std::vector<std::vector<std::string>> eventsIn(const std::string& out) {
    std::vector<std::vector<std::string>> events;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("event\t")) continue;
        std::vector<std::string> fields;
        for (std::size_t at = 6;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        fields.resize(6);
        events.push_back(fields);
    }
    return events;
}

// Runs the reader on `app` until it ends (once `expected` is in the tree, or
// after `seconds`); the main loop answers its questions meanwhile.
ReaderRun readTree(const char* app, const char* expected = "page tab\tOffers", const char* seconds = "10",
                   const ReadOptions& options = {}) {
    return finishReader(startReader(app, expected, seconds, options), std::atof(seconds));
}

#endif

}  // namespace

class BusAccessibility : public DisplayGtkHost {
protected:
    void SetUp() override {
        // The name the reader finds this process by on the accessibility bus,
        // read when GTK first connects to it.
        if (!g_get_prgname()) g_set_prgname("twk-accessibility-test");
        DisplayGtkHost::SetUp();
    }
};

TEST_F(BusAccessibility, AScreenReaderFindsTheButtonsAndTabItemsByRoleAndName) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    show(ui::Node(Fn<42>([](ui::Context&) {
        return ui::VStack(ui::Button([] {}, ui::Text("Save changes")),
                          ui::HStack(ui::SystemImage("xmark")).onTap([] {}).accessibility({.label = "Close"}),
                          ui::HStack(ui::VStack(ui::Spacer(), ui::Text("Home"))
                                         .onTap([] {})
                                         .accessibility({.role = ui::AccessibilityRole::tab, .selected = true}),
                                     ui::VStack(ui::Spacer(), ui::Text("Offers"))
                                         .onTap([] {})
                                         .accessibility({.role = ui::AccessibilityRole::tab})));
    })));
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    // The reader can miss the accessibility bus while it is still starting
    // (on a busy machine its registry answers late): a reader that found no
    // bus at all is started again.
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt) run = readTree(app);
    for (const char* line : {"push button\tSave changes", "push button\tClose", "page tab\tHome", "page tab\tOffers"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
#endif
}

// Every control the host draws offers a reader its action, and the action
// does what a click does: a button's own, a tapped view's (a floating button,
// a tab item, a menu entry). Run over AT-SPI as a reader's "activate", voice
// control and switch access run it. What a click cannot reach, its action
// does not run either: a control under the menu sheet, which leaves the tree
// but which a reader that read the window before still holds, or one under
// an offer card's backdrop, dimmed but in sight.
TEST_F(BusAccessibility, EveryControlOffersItsActionAndItDoesWhatAClickDoes) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    std::map<std::string, int> clicked;
    auto tapped = [&clicked](const char* name) { return [&clicked, name] { ++clicked[name]; }; };
    // flag: the menu sheet is up; sheet: the offer card is. Each closes by
    // the control it offers.
    auto model = std::make_shared<Model>();
    auto tab = [&](const char* name, bool selected) {
        return ui::VStack(ui::Spacer(), ui::Text(name))
            .frame({.width = 120, .height = 50})
            .onTap(tapped(name))
            .accessibility({.role = ui::AccessibilityRole::tab, .selected = selected});
    };
    show(ui::Node(Fn<45>([&, model](ui::Context& cx) {
        cx.observe(*model);
        ui::Node screen = ui::ZStack(
            ui::VStack(
                ui::Button(tapped("Save changes"), ui::Text("Save changes")),
                ui::HStack(ui::SystemImage("xmark")).onTap(tapped("Close")).accessibility({.label = "Close"}),
                ui::HStack(ui::Text("Show all menu items")).onTap(tapped("Show all menu items")),
                // A tapped view inside another: its own action, not the outer one's.
                ui::HStack(ui::Text("Row"), ui::HStack(ui::Text("Inner")).onTap(tapped("Inner"))).onTap(tapped("Row")),
                ui::Spacer(),
                // The floating buttons over the page, then the tab bar, at the bottom.
                ui::HStack(ui::Spacer(),
                           ui::HStack(ui::SystemImage("arrow.down"))
                               .frame({.width = 56, .height = 56})
                               .onTap(tapped("Downloads"))
                               .accessibility({.label = "Downloads"}),
                           ui::HStack(ui::SystemImage("message"))
                               .frame({.width = 56, .height = 56})
                               .onTap(tapped("Chat"))
                               .accessibility({.label = "Chat"})),
                ui::HStack(tab("Home", true), tab("Offers", false))),
            // The offer card: a half-black backdrop that takes the pointer
            // and does nothing with it, the card over it.
            model->sheet.get() ? ui::ZStack(ui::ColorView(ui::Color{0, 0, 0, 0.5})
                                                .onTap([] {})
                                                .accessibility({.role = ui::AccessibilityRole::none}),
                                            ui::VStack(ui::Text("Offer of the day"), ui::Button(
                                                                                         [&clicked, model] {
                                                                                             ++clicked["Close offer"];
                                                                                             model->sheet = false;
                                                                                         },
                                                                                         ui::Text("Close offer")))
                                                .frame({.width = 300, .height = 200})
                                                .background(ui::colors::white))
                               : ui::Empty());
        return app::bottomSheet(std::move(screen), ui::bind(model, &Model::flag), {}, [&clicked, model] {
            return ui::VStack(ui::HStack(ui::Text("Inbox")).frame({.height = 60}).onTap([&clicked, model] {
                       ++clicked["Inbox"];
                       model->flag = false;
                   }),
                              ui::Spacer())
                .frame({.height = 420});
        });
    })));
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    // What comes over the control once the reader has read it, or before.
    enum class Over { nothing, sheetAfterTheRead, cardBeforeTheRead };
    struct Case {
        const char* line;
        const char* control;  // what runs: the control itself, or none
        Over over = Over::nothing;
    };
    const Case cases[] = {{"push button\tSave changes", "Save changes"},
                          {"push button\tClose", "Close"},
                          {"push button\tShow all menu items", "Show all menu items"},
                          {"page tab\tOffers", "Offers"},
                          {"push button\tInner", "Inner"},
                          {"push button\tRow Inner", "Row"},
                          {"push button\tDownloads", "Downloads"},
                          {"push button\tChat", "Chat"},
                          // Under the menu sheet, kept from before it came.
                          {"page tab\tOffers", nullptr, Over::sheetAfterTheRead},
                          {"push button\tDownloads", nullptr, Over::sheetAfterTheRead},
                          {"push button\tChat", nullptr, Over::sheetAfterTheRead},
                          // Under the offer card's backdrop, read with it up.
                          {"push button\tChat", nullptr, Over::cardBeforeTheRead},
                          {"page tab\tOffers", nullptr, Over::cardBeforeTheRead},
                          {"push button\tSave changes", nullptr, Over::cardBeforeTheRead}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.over == Over::sheetAfterTheRead   ? ", the menu sheet up"
                                            : c.over == Over::cardBeforeTheRead ? ", the offer card up"
                                                                                : ""));
        const auto before = clicked;
        ReaderRun run;
        // The screen's own control, run after the covered one: once it has
        // run, the covered one's action has been dealt with too.
        const char* screenControl = nullptr;
        if (c.over == Over::nothing) {
            for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
                run = readTree(app, c.line, "10", {.actions = true, .doOn = c.line});
        } else if (c.over == Over::sheetAfterTheRead) {
            screenControl = "push button\tInbox";
            auto reader = startReader(app, c.line, "30", {.actions = true, .doOn = c.line, .later = true});
            ASSERT_TRUE(reader);
            ASSERT_TRUE(spinUntil([&] { return reader->run->out.find("kept: ") != std::string::npos; }, 30))
                << reader->run->out;
            model->flag = true;
            // Up, and over the control: out of the tree.
            const auto up = readTree(app, screenControl, "30", {.absent = {c.line}});
            EXPECT_EQ(up.out.find(c.line), std::string::npos) << up.out;
            releaseReader(*reader);
            run = finishReader(std::move(reader), 30);
        } else {
            screenControl = "push button\tClose offer";
            model->sheet = true;
            for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
                run = readTree(app, screenControl, "10", {.actions = true, .doOn = c.line});
        }
        EXPECT_NE(run.out.find(std::string(c.line) + "\tactions: "), std::string::npos) << "no action offered:\n"
                                                                                        << run.out;
        if (c.control) {
            EXPECT_NE(run.out.find(std::string("done: ") + c.line), std::string::npos) << run.out;
        }
        // What a click does, once, and nothing else.
        auto expected = before;
        if (c.control) ++expected[c.control];
        if (screenControl) {
            const auto closed = readTree(app, screenControl, "30", {.doOn = screenControl});
            EXPECT_NE(closed.out.find(std::string("done: ") + screenControl), std::string::npos) << closed.out;
            ++expected[screenControl + std::strlen("push button\t")];
        }
        const auto runs = [](const std::map<std::string, int>& counts) {
            std::string text;
            for (const auto& [name, n] : counts) text += " " + name + " " + std::to_string(n);
            return text;
        };
        EXPECT_TRUE(desktop_test::spinUntil([&] { return clicked == expected; }, 5))
            << "ran:" << runs(clicked) << "; expected:" << runs(expected);
        EXPECT_TRUE(spinUntil([&] { return !model->flag.get() && !model->sheet.get(); }, 10));
        settle();
    }
#endif
}

// A toast is read as an alert named by its message, as long as it shows:
// no plain label at the end of the tree.
TEST_F(BusAccessibility, AToastIsReadAsAnAlert) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    auto toasts = std::make_shared<app::ToastHost>();
    show(ui::Node(ui::ZStack(ui::Text("Page"), ui::Node(app::ToastOverlay({.host = toasts})))));
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt) run = readTree(app, "label\tPage", "10");
    // A reader has read the window before the toast comes, as one does at
    // once; it hears of the toast by the child added, and announces an alert
    // added as it comes.
    EventListener listener;
    const std::string message = "Please check your network connection";
    app::Toast::show(message, toasts);
    run = readTree(app, ("alert\t" + message).c_str(), "2");
    EXPECT_NE(run.out.find("alert\t" + message + "\n"), std::string::npos) << run.out;
    auto added = [&] {
        for (const auto& e : eventsIn(listener.out))
            if (e[0] == "object:children-changed:add" && e[4] == "alert: " + message) return true;
        return false;
    };
    desktop_test::spinUntil(added, 10);
    EXPECT_TRUE(added()) << "no alert added among:\n" << listener.stop();
    listener.stop();
    // Gone with the toast.
    run = readTree(app, "label\tPage", "10", {.absent = {message}});
    EXPECT_EQ(run.out.find(message), std::string::npos) << run.out;
#endif
}

// What a reader reads of the host's drawing is what the eye sees: a control
// under an opaque colour over all of it is not read, one that shows in part
// (beside a panel, through a colour one sees through, in a rounded panel's
// corner, above a fill its frame clips) is.
TEST_F(BusAccessibility, WhatIsDrawnOpaquelyOverAllOfAControlKeepsItFromAReader) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    const ui::Color opaque{0.2, 0.3, 0.4, 1}, seeThrough{0.2, 0.3, 0.4, 0.5};
    auto control = [](const char* name) {
        return ui::HStack(ui::Text(name)).onTap([] {}).frame({.width = 60, .height = 30});
    };
    struct Case {
        const char* drawing;
        std::function<ui::Node()> tree;
        std::vector<std::string> heard, unheard;
    };
    const std::vector<Case> cases{
        {"a screen over the whole window",
         [&] { return ui::ZStack(control("Beneath"), ui::ZStack(ui::ColorView(opaque), ui::Text("In front"))); },
         {"label\tIn front"},
         {"push button\tBeneath"}},
        {"a screen one sees through",
         [&] { return ui::ZStack(control("Beneath"), ui::ZStack(ui::ColorView(seeThrough), ui::Text("In front"))); },
         {"label\tIn front", "push button\tBeneath"},
         {}},
        {"a panel over the lower half",
         [&] {
             return ui::ZStack(
                 ui::VStack(control("Above"), ui::Spacer(), control("Below")),
                 ui::VStack(ui::Spacer(), ui::ZStack(ui::ColorView(opaque), ui::Text("Panel")).frame({.height = 400})));
         },
         {"push button\tAbove", "label\tPanel"},
         {"push button\tBelow"}},
        {"a rounded panel, its corner over a control",
         [&] {
             return ui::ZStack({.alignment = ui::Alignment::topLeading}, control("Corner"),
                               ui::ZStack(ui::RoundedRectangle(120).fill(opaque), ui::Text("Panel")));
         },
         {"push button\tCorner", "label\tPanel"},
         {}},
        {"a fill moved over a control and clipped by its frame",
         [&] {
             return ui::VStack(control("Header"),
                               ui::ZStack(ui::ColorView(opaque).offset(0, -200), ui::Text("Clipped"))
                                   .frame({.height = 300})
                                   .clipShape({ui::ShapeKind::rectangle}),
                               ui::Spacer());
         },
         {"push button\tHeader", "label\tClipped"},
         {}},
    };
    auto model = std::make_shared<Model>();
    show(ui::Node(Fn<44>([model, &cases](ui::Context& cx) {
        cx.observe(*model);
        return cases[static_cast<std::size_t>(model->count.get())].tree();
    })));
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        model->count.set(static_cast<int>(&c - cases.data()));
        settle();
        ReaderRun run;
        for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
            run = readTree(app, c.heard.back().c_str(), "5", {.absent = c.unheard});
        for (const auto& line : c.heard)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
        for (const auto& line : c.unheard)
            EXPECT_EQ(run.out.find(line), std::string::npos) << line << " is read, covered:\n" << run.out;
    }
#endif
}

// The app itself, as a screen reader meets it: the application by the name
// its configuration gives it, the floating button by what its link opens and
// the chat button as the chat, never by their image files.
TEST_F(BusAccessibility, TheAppAndItsImageButtonsAreNamedForWhatTheyAre) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    desktop_test::TempFolder folder;
    test_support::FixtureServer server;
    ASSERT_TRUE(serveOnePage(server, folder.path(), "<!doctype html><title>Shop</title><p>Shop"));
    const nlohmann::json config{
        {"launchUrl", server.url("/index.html")},
        {"appIdentity", {{"appId", "org.example.ReaderShop"}, {"name", "Reader Shop"}}},
        {"floatingActionButtonData",
         {{{"regex", ".*"}, {"url", "twk://download-screen?title=Files"}, {"fileName", "download.png"}}}},
        {"downloadFileManager", {{"enable", true}}},
        {"murmelData",
         {{"active", true},
          {"widgetUrl", server.url("/index.html")},
          {"data", {{"widgetId", "w"}, {"iconPosition", "BOTTOM_RIGHT"}}}}}};
    desktop_test::writeFile(folder / "config.json", config.dump());
    const std::string configHome = folder / "config", dataHome = folder / "data", cacheHome = folder / "cache";
    char** envp = g_get_environ();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"XDG_CONFIG_HOME", configHome},
                                      {"XDG_DATA_HOME", dataHome},
                                      {"XDG_CACHE_HOME", cacheHome},
                                      {"GTK_A11Y", "atspi"}})
        envp = g_environ_setenv(envp, name, value.c_str(), TRUE);
    envp = g_environ_unsetenv(envp, "NO_AT_BRIDGE");
    envp = g_environ_unsetenv(envp, "TWK_APPLICATION_ID");
    const std::string configFile = folder / "config.json", resources = std::string(TWK_SOURCE_DIR) + "/examples/demo";
    const char* argv[] = {TWK_TARNWICK_BINARY, "--config",        configFile.c_str(),
                          "--resources",       resources.c_str(), nullptr};
    GPid app = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &app, &error))
        << (error ? error->message : "");
    g_strfreev(envp);
    const auto ended = watchEnd(app);
    // Found by its name only once the main screen shows both buttons.
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree("Reader Shop", "push button\tChat", "30");
    for (const char* line : {"push button\tDownloads", "push button\tChat"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
    for (const char* file : {"download.png", "vantly_murmel.png"})
        EXPECT_EQ(run.out.find(file), std::string::npos) << file << " is spoken in:\n" << run.out;
    ::kill(app, SIGTERM);
    EXPECT_TRUE(desktop_test::spinUntil([&] { return ended.has_value(); }, 60));
#endif
}

#ifdef TWK_ATSPI_TREE
namespace {

// The app program, started on a configuration with folders of its own and the
// accessibility bus on, until stopApp.
struct AppProcess {
    GPid pid = 0;
    test_support::HeldAnswer<int> ended;  // its wait status, once it has ended
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The environment of an app program whose folders are under `folder`, with
// the accessibility bus on and `extra` on top.
char** appEnvironment(const std::filesystem::path& folder, const Environment& extra) {
    char** envp = g_get_environ();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"XDG_CONFIG_HOME", folder / "config"},
                                      {"XDG_DATA_HOME", folder / "data"},
                                      {"XDG_CACHE_HOME", folder / "cache"},
                                      {"GTK_A11Y", "atspi"}})
        envp = g_environ_setenv(envp, name, value.c_str(), TRUE);
    for (const auto& [name, value] : extra) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
    envp = g_environ_unsetenv(envp, "NO_AT_BRIDGE");
    envp = g_environ_unsetenv(envp, "TWK_APPLICATION_ID");
    return envp;
}

std::unique_ptr<AppProcess> startApp(const std::filesystem::path& folder, const std::filesystem::path& config,
                                     const std::string& resources, const Environment& extra = {}) {
    char** envp = appEnvironment(folder, extra);
    const std::string configFile = config.string();
    const char* argv[] = {TWK_TARNWICK_BINARY, "--config",        configFile.c_str(),
                          "--resources",       resources.c_str(), nullptr};
    auto app = std::make_unique<AppProcess>();
    GError* error = nullptr;
    const bool started = g_spawn_async(nullptr, const_cast<char**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &app->pid, &error);
    g_strfreev(envp);
    if (!started) {
        ADD_FAILURE() << (error ? error->message : "the app did not start");
        g_clear_error(&error);
        return nullptr;
    }
    app->ended = watchEnd(app->pid);
    return app;
}

#ifdef TWK_PAM_WRAPPER_LIBRARY
// Runs the app program once more with `args` after its configuration, as a
// person does at a terminal, and waits for its end; what it printed.
std::optional<std::string> runAgain(const std::filesystem::path& folder, const std::filesystem::path& config,
                                    const std::string& resources, const std::vector<std::string>& args,
                                    const Environment& extra = {}) {
    char** envp = appEnvironment(folder, extra);
    std::vector<std::string> words{TWK_TARNWICK_BINARY, "--config", config.string(), "--resources", resources};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = -1;
    GError* error = nullptr;
    const bool ran =
        g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, &error);
    g_strfreev(envp);
    std::optional<std::string> printed;
    if (ran && g_spawn_check_wait_status(status, nullptr)) printed = out ? out : "";
    else ADD_FAILURE() << "tarnwick " << args.front() << ": " << (error ? error->message : "failed");
    g_clear_error(&error);
    g_free(out);
    return printed;
}
#endif

void stopApp(AppProcess& app) {
    ::kill(app.pid, SIGTERM);
    EXPECT_TRUE(desktop_test::spinUntil([&] { return app.ended.has_value(); }, 60));
}

// The lines of the reader's tree with their depth (leading blanks / 2), role
// and name, (read with states) whether the object has the focus or can take
// it and its description, and (read with boxes) where it is in its window.
struct TreeLine {
    int depth = 0;
    std::string role, name;
    bool focused = false, focusable = false;
    std::string description;
    std::optional<desktop_test::ScreenBox> box;
};

std::vector<TreeLine> treeLines(const std::string& out) {
    std::vector<TreeLine> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        const std::size_t tab = line.find('\t', indent);
        TreeLine t;
        t.depth = static_cast<int>(indent / 2);
        t.role = line.substr(indent, tab == std::string::npos ? std::string::npos : tab - indent);
        for (std::size_t at = tab, field = 0; at != std::string::npos; ++field) {
            const std::size_t next = line.find('\t', at + 1);
            const std::string text = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (field == 0) t.name = text;
            else if (text == "focused") t.focused = true;
            else if (text == "focusable") t.focusable = true;
            else if (text.starts_with("box: ")) {
                desktop_test::ScreenBox box;
                if (std::sscanf(text.c_str(), "box: %d %d %d %d", &box.left, &box.top, &box.width, &box.height) == 4)
                    t.box = box;
            } else if (text.starts_with("description: ")) t.description = text.substr(13);
            at = next;
        }
        lines.push_back(t);
    }
    return lines;
}

// Whether a reader hears a name: the toolkit names a widget nobody named by
// its type ("GtkPicture", "TwkLayer"), which says nothing to a person.
bool named(const TreeLine& line) {
    return !line.name.empty() && !line.name.starts_with("Gtk") && !line.name.starts_with("Twk");
}

// The nodes a reader meets that carry no name and hold nothing named: layers
// that only draw.
std::vector<std::string> unnamedLeaves(const std::string& out) {
    const auto lines = treeLines(out);
    std::vector<std::string> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (named(lines[i])) continue;
        bool holdsNamed = false;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].depth > lines[i].depth && !holdsNamed; ++j)
            holdsNamed = named(lines[j]);
        if (!holdsNamed) found.push_back(lines[i].role + "\t" + lines[i].name);
    }
    return found;
}

// The lines of the window (a child of the application) that holds the label
// `text`, its own line first; none when no window does.
std::vector<TreeLine> windowShowing(const std::vector<TreeLine>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].depth != 1) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].depth > 1) ++end;
        for (std::size_t j = i + 1; j < end; ++j)
            if (lines[j].role == "label" && lines[j].name == text)
                return {lines.begin() + static_cast<std::ptrdiff_t>(i),
                        lines.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    return {};
}

// The lines a reader hears by a toolkit type's name ("GtkLabel",
// "GtkStackPage", "WebKitWebView"): the toolkit's fallback for an object
// nobody named, which says nothing to a person.
std::vector<std::string> typeNamed(const std::vector<TreeLine>& lines) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        for (const char* prefix : {"Gtk", "Twk", "WebKit"})
            if (line.name.starts_with(prefix)) found.push_back(line.role + "\t" + line.name);
    return found;
}

// Presses `key` in `window` as a person does and waits until the window has
// had it (its release seen after the press), so what the key does is done.
bool pressKey(GtkWindow* window, guint key) {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    int released = 0;
    g_signal_connect(keys, "key-released",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) {
                         ++*static_cast<int*>(data);
                     }),
                     &released);
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    const bool had = desktop_test::sendKey(window, key) && desktop_test::spinUntil([&] { return released > 0; });
    gtk_widget_remove_controller(GTK_WIDGET(window), keys);
    return had;
}

// The windows of this process shown now.
std::vector<GtkWindow*> shownWindows() {
    std::vector<GtkWindow*> out;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
        g_object_unref(w);
        if (gtk_widget_get_mapped(GTK_WIDGET(w))) out.push_back(w);
    }
    return out;
}

// The nodes a reader meets as unnamed fillers: generic widgets nobody named,
// which the toolkit names by their type ("TwkLayer").
std::vector<std::string> unnamedFillers(const std::string& out) {
    std::vector<std::string> found;
    for (const auto& line : treeLines(out))
        if (line.role == "filler" && !named(line)) found.push_back(line.role + "\t" + line.name);
    return found;
}

// Serves the demo's site from a copy in `folder`; the demo's configuration
// for it (null when it cannot be served).
nlohmann::json serveDemo(test_support::FixtureServer& server, const std::filesystem::path& folder) {
    const std::filesystem::path demo = std::filesystem::path(TWK_SOURCE_DIR) / "examples" / "demo";
    std::filesystem::copy(demo / "site", folder / "site", std::filesystem::copy_options::recursive);
    if (!server.start(folder / "site")) return nullptr;
    std::ifstream in(demo / "config.template.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto at = text.find("@PORT@"); at != std::string::npos; at = text.find("@PORT@"))
        text.replace(at, 6, std::to_string(server.port()));
    return nlohmann::json::parse(text);
}

// Clicks, as a person's pointer does, the middle of what the reader read (with
// boxes) as `line` ("push button\tChat") in the window titled `title`.
bool clickRead(const std::string& out, const std::string& line, const std::string& title) {
    for (const auto& read : treeLines(out)) {
        if (read.role + "\t" + read.name != line || !read.box) continue;
        for (const auto& window : desktop_test::windowsOnScreen())
            if (window.title == title)
                return desktop_test::clickOnScreen(window.box.left + read.box->left + read.box->width / 2.0,
                                                   window.box.top + read.box->top + read.box->height / 2.0);
    }
    ADD_FAILURE() << "no " << line << " to click in a window titled " << title << ":\n" << out;
    return false;
}

// Clicks what the reader reads as `line` in `app`'s window (titled by the
// app's name) once its page has loaded (while it loads, no click reaches the
// main screen), until the reader reads `then`: a click while the window holds
// its frame for the page drawing in its new place only ends that hold. Then
// reads on until none of `absent` is read either.
ReaderRun clickUntilRead(const std::string& app, const std::string& line, const std::string& then,
                         const std::vector<std::string>& absent = {}) {
    ReaderRun run;
    for (int click = 0; click < 3 && run.out.find(then) == std::string::npos; ++click) {
        run = readTree(app.c_str(), line.c_str(), "30", {.boxes = true, .absent = {"progress bar\t"}});
        if (!clickRead(run.out, line, app)) return run;
        run = readTree(app.c_str(), then.c_str(), "30");
    }
    if (!absent.empty()) run = readTree(app.c_str(), then.c_str(), "30", {.absent = absent});
    return run;
}

}  // namespace
#endif

// The demo as a screen reader meets it: the onboarding's page dots by the
// page they show, the current one selected; on the main screen a floating
// button that opens a page of the site by the tab that opens it too, no
// layer that only draws (no unnamed picture, colour or spacing), no layer
// read by its widget type, the onboarding's page by its place and the web
// view by its page's title. Neither the onboarding's next page nor the page
// beneath the onboarding is read. The floating button's and the menu bar's
// actions do what their clicks do.
TEST_F(BusAccessibility, TheDemoIsReadAsItsPagesControlsAndTexts) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    const fs::path demo = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    test_support::FixtureServer server;
    auto config = serveDemo(server, folder.path());
    ASSERT_FALSE(config.is_null());
    const std::string name = config["appIdentity"].value("name", std::string("Tarnwick"));

    // A first start: the onboarding, over the site's page loaded beneath it.
    // What the eye cannot see is not read: the page after the one shown, the
    // site's page under them.
    const std::vector<std::string> covered{"panel\tPage 2 of 2", "Your site, with native chrome",
                                           "Downloads, inbox and more.", "filler\tTarnwick demo"};
    desktop_test::writeFile(folder / "config.json", config.dump());
    auto app = startApp(folder / "first", folder / "config.json", demo.string());
    ASSERT_TRUE(app);
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree(name.c_str(), "page tab\tPage 2 of 2", "30", {.absent = covered});
    EXPECT_NE(run.out.find("page tab\tPage 1 of 2\tselected\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("page tab\tPage 2 of 2\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("pageDot"), std::string::npos) << run.out;
    EXPECT_EQ(unnamedLeaves(run.out), std::vector<std::string>{}) << run.out;
    // The page shown is named by its place, as its dot is.
    EXPECT_NE(run.out.find("panel\tPage 1 of 2\n"), std::string::npos) << run.out;
    for (const auto& unseen : covered)
        EXPECT_EQ(run.out.find(unseen), std::string::npos) << unseen << " is read, covered:\n" << run.out;
    EXPECT_EQ(typeNamed(treeLines(run.out)), std::vector<std::string>{}) << run.out;
    stopApp(*app);

    // The main screen, its floating button opening the demo's second page.
    config.erase("onboarding");
    config["floatingActionButtonData"][0]["url"] = server.url("/page2.html");
    desktop_test::writeFile(folder / "config.json", config.dump());
    app = startApp(folder / "second", folder / "config.json", demo.string());
    ASSERT_TRUE(app);
    run = {};
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree(name.c_str(), "push button\tPage 2", "30");
    for (const char* line : {"push button\tPage 2\n", "page tab\tHome\tselected\n", "page tab\tDownloads\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
    EXPECT_EQ(run.out.find("http://"), std::string::npos) << "an address is read out:\n" << run.out;
    EXPECT_EQ(run.out.find("GtkPicture"), std::string::npos) << run.out;
    EXPECT_EQ(unnamedLeaves(run.out), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(unnamedFillers(run.out), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(typeNamed(treeLines(run.out)), std::vector<std::string>{}) << run.out;
    // The web view by the title of the page it shows, once that has loaded.
    run = readTree(name.c_str(), "filler\tTarnwick demo", "30");
    EXPECT_NE(run.out.find("filler\tTarnwick demo\n"), std::string::npos) << run.out;
    // Each control's action, as a reader's "activate" runs it, does what a
    // click does: the floating button opens the second page, whose menu
    // bar's "Show all menu items" opens the menu sheet.
    const std::pair<const char*, const char*> actions[] = {{"push button\tPage 2", "filler\tSecond page"},
                                                           {"push button\tShow all menu items", "label\tInbox"}};
    for (const auto& [control, then] : actions) {
        SCOPED_TRACE(control);
        run = readTree(name.c_str(), control, "30", {.doOn = control});
        EXPECT_NE(run.out.find(std::string("done: ") + control), std::string::npos) << run.out;
        run = readTree(name.c_str(), then, "30");
        EXPECT_NE(run.out.find(then), std::string::npos) << run.out;
    }
    stopApp(*app);
#endif
}

// The demo's main screen under what the user opens over it, read as the eye
// sees it: under the chat, which covers the whole window, nothing of the main
// screen; under the menu sheet, which covers the lower half, the page above
// it (dimmed, still in sight) but not the bars beneath it, and each of the
// sheet's cells by its label alone (not with the initial drawn in place of its
// picture). Closed, the main screen is read again.
TEST_F(BusAccessibility, WhatTheChatOrTheMenuSheetCoversIsNotRead) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    const fs::path demo = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    test_support::FixtureServer server;
    auto config = serveDemo(server, folder.path());
    ASSERT_FALSE(config.is_null());
    config.erase("onboarding");
    const std::string name = config["appIdentity"].value("name", std::string("Tarnwick"));
    desktop_test::writeFile(folder / "config.json", config.dump());
    auto app = startApp(folder / "home", folder / "config.json", demo.string());
    ASSERT_TRUE(app);

    struct Case {
        const char* screen;
        std::vector<std::string> clicks;   // in order, each once it is read
        std::string shown;                 // read once the screen is up
        std::vector<std::string> heard;    // read with it
        std::vector<std::string> unheard;  // what it covers
    };
    const Case cases[] = {
        {"the chat",
         {"push button\tChat"},
         "filler\tDemo chat",
         {},
         {"page tab\tHome", "push button\tChat", "push button\tDownloads", "filler\tTarnwick demo"}},
        {"the menu sheet",
         {"page tab\tPage 2", "push button\tShow all menu items"},
         "label\tInbox",
         {"filler\tSecond page\n", "push button\tStart\n", "push button\tInbox\n", "push button\tReport\n",
          "push button\tDownloads\n"},
         {"push button\tS ", "push button\tP ", "push button\tR ", "page tab\tHome", "push button\tChat",
          "push button\tShow all menu items"}},
    };
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree(name.c_str(), "filler\tTarnwick demo", "30");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        for (std::size_t i = 0; i < c.clicks.size(); ++i)
            run = i + 1 < c.clicks.size() ? clickUntilRead(name, c.clicks[i], c.clicks[i + 1])
                                          : clickUntilRead(name, c.clicks[i], c.shown, c.unheard);
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        for (const auto& line : c.heard)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
        for (const auto& line : c.unheard)
            EXPECT_EQ(run.out.find(line), std::string::npos) << line << " is read, covered:\n" << run.out;
        // Nor what held only what is covered.
        EXPECT_EQ(unnamedLeaves(run.out), std::vector<std::string>{}) << run.out;
        // Escape closes it, and the main screen is read again.
        ASSERT_TRUE(desktop_test::typeOnScreen("", GDK_KEY_Escape));
        run = readTree(name.c_str(), "page tab\tHome", "30", {.absent = {c.shown}});
        EXPECT_NE(run.out.find("page tab\tHome"), std::string::npos) << "not read again:\n" << run.out;
    }
    stopApp(*app);
#endif
}

// While the site's login dialog holds the page's load, the main screen is
// read as it shows: its loading bar as the page's loading, not by its
// toolkit's name, and no control where only a clear layer takes the pointer
// off the page.
TEST_F(BusAccessibility, WhileTheLoginDialogHoldsALoadTheMainScreenIsReadInWords) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    desktop_test::TempFolder folder;
    test_support::FixtureServer server;
    ASSERT_TRUE(serveOnePage(server, folder.path(), "<!doctype html><title>Shop</title><p>Shop"));
    const nlohmann::json config{
        {"launchUrl", server.url("/index.html")},
        {"appIdentity", {{"appId", "org.example.ReaderLogin"}, {"name", "Reader Login"}}},
        {"pageNavigationLoader", true},
        {"navigationLoader", {{"type", "ProgressBar"}}},
        {"secondaryFooter",
         {{"menus",
           {{{"regex", ".*"}, {"items", {{{"label", "Login"}, {"url", server.url("/protected/secret.html")}}}}}}}}}};
    desktop_test::writeFile(folder / "config.json", config.dump());
    auto app = startApp(folder / "home", folder / "config.json", std::string(TWK_SOURCE_DIR) + "/examples/demo");
    ASSERT_TRUE(app);
    const std::vector<std::string> unheard{"GtkProgressBar", "touchBlocker"};
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree("Reader Login", "filler\tShop", "30");
    run = clickUntilRead("Reader Login", "push button\tLogin", "password text\tPassword", unheard);
    EXPECT_NE(run.out.find("password text\tPassword"), std::string::npos) << "no login dialog:\n" << run.out;
    EXPECT_NE(run.out.find("progress bar\tLoading page\n"), std::string::npos) << run.out;
    for (const auto& line : unheard)
        EXPECT_EQ(run.out.find(line), std::string::npos) << line << " is read:\n" << run.out;
    stopApp(*app);
#endif
}

// The app's chrome as a screen reader meets it: the menu bar's expand button
// by what it opens, each entry by its whole label (the bar cuts a long one on
// a narrow window), an entry that draws nothing not at all, and a floating
// button with a mail or a phone link by what it does with it, in words, never
// as the raw link.
TEST_F(BusAccessibility, TheMenuBarAndAMailOrPhoneButtonAreReadInWords) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    test_support::FixtureServer server;
    ASSERT_TRUE(serveOnePage(server, folder.path(), "<!doctype html><title>Shop</title><p>Shop"));
    struct Case {
        const char* link;
        std::vector<std::optional<std::string>> labels;  // the menu's entries' (none: the entry has none)
        std::vector<std::string> heard;
    };
    const Case cases[] = {{"mailto:help@shop.example?subject=Order",
                           {"Start", "WWWWWWWWWWWWWWW", "Hours", "Login"},
                           {"push button\tWrite to help@shop.example\n", "push button\tStart\n",
                            "push button\tWWWWWWWWWWWWWWW\n", "push button\tHours\n"}},
                          // Entries without a label, or with an empty one, draw nothing.
                          {"tel:+1-555-0100",
                           {std::nullopt, "", "Welcome to the shop", "Login"},
                           {"push button\tCall +1-555-0100\n", "push button\tWelcome to the shop\n"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        nlohmann::json items = nlohmann::json::array();
        for (const auto& label : c.labels) {
            nlohmann::json item{{"url", server.url("/index.html")}};
            if (label) item["label"] = *label;
            items.push_back(item);
        }
        const nlohmann::json config{
            {"launchUrl", server.url("/index.html")},
            {"appIdentity", {{"appId", "org.example.ReaderMenu"}, {"name", "Reader Menu"}}},
            {"secondaryFooter", {{"menus", {{{"regex", ".*"}, {"items", items}}}}}},
            {"floatingActionButtonData", {{{"regex", ".*"}, {"url", c.link}, {"fileName", "download.png"}}}}};
        const fs::path home = folder / (c.link[0] == 'm' ? "mail" : "phone");
        fs::create_directories(home);
        desktop_test::writeFile(home / "config.json", config.dump());
        auto app = startApp(home, home / "config.json", std::string(TWK_SOURCE_DIR) + "/examples/demo");
        ASSERT_TRUE(app);
        ReaderRun run;
        const std::string last = c.heard.back().substr(0, c.heard.back().size() - 1);
        for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
            run = readTree("Reader Menu", last.c_str(), "30");
        EXPECT_NE(run.out.find("push button\tShow all menu items\n"), std::string::npos) << run.out;
        for (const auto& line : c.heard)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
        for (const char* unheard : {"mailto:", "tel:", "secondaryItem", "push button\t\n"})
            EXPECT_EQ(run.out.find(unheard), std::string::npos) << unheard << " is read out:\n" << run.out;
        for (const auto& line : treeLines(run.out))
            EXPECT_FALSE(line.role == "push button" && line.name.ends_with("...")) << line.name << " is cut";
        stopApp(*app);
    }
#endif
}

// The in-app browser and a document's preview, windows of their own, read in
// words: the browser's toolbar buttons by what they do (not by their icons'
// widget type), the preview's page by the document it shows; nothing in
// either by a toolkit type's name.
TEST_F(BusAccessibility, TheInAppBrowserAndTheDocumentPreviewAreReadInWords) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    show(ui::Node(ui::Text("Home")));
    desktop_test::TempFolder folder;
    test_support::FixtureServer server;
    ASSERT_TRUE(serveOnePage(server, folder.path(), "<!doctype html><title>Shop</title><p>Shop"));
    const auto notes = folder / "notes.txt";
    desktop_test::writeFile(notes, "Opening hours");
    GtkPresenter presenter(
        GtkPresenter::Options{.queue = platform::services().mainQueue, .mainWindow = [this] { return window_; }});
    DesktopDocumentPreview preview([this] { return window_; });
    struct Case {
        const char* window;
        std::function<void()> open;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"the in-app browser",
         [&] { presenter.presentInAppBrowser(PresentationHost::keyWindowTop, server.url("/index.html"), true); },
         {"push button\tBack", "push button\tForward", "push button\tClose"}},
        {"the document preview", [&] { preview.present(notes, true); }, {"\tnotes.txt\n"}},
    };
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const auto before = shownWindows();
        c.open();
        GtkWindow* opened = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (GtkWindow* w : shownWindows())
                if (std::find(before.begin(), before.end(), w) == before.end()) opened = w;
            return opened != nullptr;
        }));
        ReaderRun run;
        for (int attempt = 0; attempt < 3 && run.out.find(c.heard.back()) == std::string::npos; ++attempt)
            run = readTree(app, c.heard.back().c_str(), "20");
        for (const auto& line : c.heard)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
        // The lines of the window opened (the application's child that holds
        // what it is heard by).
        const auto lines = treeLines(run.out);
        std::vector<TreeLine> window;
        for (std::size_t i = 0; i < lines.size() && window.empty(); ++i) {
            if (lines[i].depth != 1) continue;
            std::size_t end = i + 1;
            while (end < lines.size() && lines[end].depth > 1) ++end;
            std::string text;
            for (std::size_t j = i; j < end; ++j) text += lines[j].role + "\t" + lines[j].name + "\n";
            if (text.find(c.heard.back()) != std::string::npos)
                window.assign(lines.begin() + static_cast<std::ptrdiff_t>(i),
                              lines.begin() + static_cast<std::ptrdiff_t>(end));
        }
        ASSERT_FALSE(window.empty()) << run.out;
        EXPECT_EQ(typeNamed(window), std::vector<std::string>{}) << run.out;
        gtk_window_destroy(opened);
    }
#endif
}

// Every dialog of the app as a screen reader meets it when it opens: named by
// its title (by its message when it has none), each field by what the dialog
// shows for it (its placeholder, else the message that asks for it) and a
// password's as a password, each button read once by the text it shows (not
// by its access key's underscore), the button Return presses marked as the
// default, the focus on a control (the first field where there is one, else
// that default button), and nothing read by its type's name.
TEST_F(BusAccessibility, EveryDialogIsNamedReadsEachButtonOnceMarksItsDefaultAndOpensOnAControl) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    // The inbox's delete question, an alert of the view runtime.
    auto model = std::make_shared<Model>();
    show(ui::Node(Fn<43>([model](ui::Context& cx) {
        cx.observe(*model);
        return ui::Text("Inbox").alert(
            ui::bind(model, &Model::flag),
            {.title = "Delete Item",
             .message = "Are you sure you want to delete this item?",
             .buttons = {{.label = "Delete", .role = ui::AlertButton::Role::destructive}, ui::AlertButton::cancel()}});
    })));
    // The others come from the desktop app's presenter over this window, with
    // its button texts.
    auto& ports = platform::services();
    ports.bundle = std::make_shared<BundleInfo>(
        nlohmann::json::object(),
        nlohmann::json{{"common.ok", "OK"}, {"common.cancel", "Cancel"}, {"common.submit", "Submit"}});
    ports.presenter = std::make_shared<GtkPresenter>(
        GtkPresenter::Options{.queue = ports.mainQueue, .mainWindow = [this] { return window_; }});
    core::TarnwickCore::viewController = std::make_shared<int>(0);
    auto page = std::make_shared<headless::RecordingWebView>();
    const FrameInfo mainFrame;
    const auto downloads = app::DownloadFileManager::make();
    desktop_test::TempFolder folder;
    const auto file = folder / "report.pdf";

    struct Case {
        const char* dialog;
        std::function<void()> open;
        std::string text;  // a text it shows, by which the reader finds it
        std::string name;
        std::vector<std::string> buttons;
        std::string defaultButton;
        bool opensOnAField;
        bool spacedAsThePageAlert = false;  // its text as far below the window's top as the page alert's
        std::vector<std::pair<std::string, std::string>> fields{};  // each field's role and name, in order
        bool scrolls = false;                                       // its text is taller than the window has room for
    };
    // A notice of some 4,000 characters, too long for the window.
    std::string notice;
    for (int sentence = 1; notice.size() < 4000; ++sentence)
        notice +=
            (notice.empty() ? "" : " ") + std::string("Sentence ") + std::to_string(sentence) + " of a long notice.";
    const Case cases[] = {
        {"the page's alert",
         [&] {
             app::WebViewAlertsHandler::runJavaScriptAlert(*page, "Your draft is saved", mainFrame,
                                                           makeAlertCompletion([] {}));
         },
         "Your draft is saved",
         "Your draft is saved",
         {"OK"},
         "OK",
         false},
        {"the page's confirm",
         [&] {
             app::WebViewAlertsHandler::runJavaScriptConfirm(*page, "Leave this page?", mainFrame,
                                                             makeConfirmCompletion([](bool) {}));
         },
         "Leave this page?",
         "Leave this page?",
         {"OK", "Cancel"},
         "OK",
         false,
         true},
        {"the page's prompt",
         [&] {
             app::WebViewAlertsHandler::runJavaScriptTextInput(*page, "Your name?", "Ada", mainFrame,
                                                               makePromptCompletion([](std::optional<std::string>) {}));
         },
         "Your name?",
         "Your name?",
         {"Submit", "Cancel"},
         "Submit",
         true,
         true,
         {{"text", "Your name?"}}},
        {"the HTTP login",
         [] {
             app::showLoginAlert({.host = "site.test", .port = 443, .protocol = "https"},
                                 makeAuthChallengeHandler([](AuthChallengeDisposition, std::optional<Credential>) {}));
         },
         "Enter your credentials",
         "Authentication Required",
         {"OK", "Cancel"},
         "OK",
         true,
         false,
         {{"text", "Username"}, {"password text", "Password"}}},
        {"the downloads' delete question",
         [&] { downloads->deleteFile(file, 0, [](bool) {}); },
         "Are you sure you want to Delete this File?",
         "Delete File?",
         {"Cancel", "Delete"},
         "Cancel",
         false,
         true},
        {"the inbox's delete question",
         [&] { model->flag = true; },
         "Are you sure you want to delete this item?",
         "Delete Item",
         {"Delete", "Cancel"},
         "Cancel",
         false,
         true},
        {"the Share window",
         [&] { downloads->shareDownloadFile(file); },
         "report.pdf",
         "Share",
         {"Open", "Save As…", "Close"},
         "Open",
         false},
        {"a page's alert longer than its window",
         [&] { app::WebViewAlertsHandler::runJavaScriptAlert(*page, notice, mainFrame, makeAlertCompletion([] {})); },
         notice,
         notice,
         {"OK"},
         "OK",
         false,
         false,
         {},
         true},
    };
    const char* app = g_get_prgname();
    ASSERT_NE(app, nullptr);
    int pageAlertTextTop = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const auto before = shownWindows();
        c.open();
        GtkWindow* dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (GtkWindow* w : shownWindows())
                if (std::find(before.begin(), before.end(), w) == before.end()) dialog = w;
            return dialog != nullptr;
        }));
        // In front with the keyboard, as a window manager opens a dialog.
        ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(dialog); }));
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(dialog)));

        ReaderRun run;
        for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
            run = readTree(app, ("label\t" + c.text).c_str(), "10", {.states = true});
        const auto lines = windowShowing(treeLines(run.out), c.text);
        ASSERT_FALSE(lines.empty()) << "no window shows " << c.text << " in:\n" << run.out;
        std::string shown;
        for (const auto& line : lines)
            shown += std::string(static_cast<std::size_t>(line.depth) * 2, ' ') + line.role + "\t" + line.name +
                     (line.focused ? "\tfocused" : "") +
                     (line.description.empty() ? "" : "\tdescription: " + line.description) + "\n";
        EXPECT_EQ(lines[0].role, "dialog") << shown;
        // A long text names the dialog, and its pane, by its start alone: it
        // is read once, as itself.
        constexpr std::size_t kShortName = 200;
        if (c.name.size() <= kShortName) {
            EXPECT_EQ(lines[0].name, c.name) << shown;
        } else {
            EXPECT_TRUE(lines[0].name.size() <= kShortName && c.name.starts_with(lines[0].name.substr(0, 100)))
                << lines[0].name;
        }
        for (const auto& line : lines)
            EXPECT_LE(line.name.size(), line.role == "label" ? std::string::npos : kShortName)
                << line.role << " is named by a long text";
        // Nothing is read by its type's name (an empty heading as "GtkLabel").
        EXPECT_EQ(typeNamed(lines), std::vector<std::string>{}) << shown;
        std::vector<std::string> buttons, defaults;
        std::vector<std::pair<std::string, std::string>> fields;
        std::vector<const TreeLine*> focused;
        const TreeLine* firstField = nullptr;
        for (const auto& line : lines) {
            if (line.role == "push button") buttons.push_back(line.name);
            if (line.role == "push button" && line.description == "Default button") defaults.push_back(line.name);
            if (line.role == "text" || line.role == "password text") {
                fields.emplace_back(line.role, line.name);
                if (!firstField) firstField = &line;
            }
            if (line.focused) focused.push_back(&line);
        }
        EXPECT_EQ(buttons, c.buttons) << shown;
        EXPECT_EQ(fields, c.fields) << shown;
        EXPECT_EQ(defaults, std::vector<std::string>{c.defaultButton}) << shown;
        ASSERT_EQ(focused.size(), 1u) << shown;
        if (c.opensOnAField) {
            EXPECT_TRUE(focused[0] == firstField) << "the first field does not have the focus, " << focused[0]->role
                                                  << " " << focused[0]->name << " has:\n"
                                                  << shown;
        } else {
            EXPECT_EQ(focused[0]->role, "push button") << shown;
            EXPECT_EQ(focused[0]->name, c.defaultButton) << shown;
        }
        // Nothing a reader can land on goes unnamed (a pane around the texts).
        for (const auto& line : lines)
            EXPECT_FALSE(line.focusable && line.name.empty()) << line.role << " takes the focus unnamed:\n" << shown;

        // What it shows, read from the X server's pixels: where its text's
        // ink starts below the window's top, and, when it opens on a button,
        // the text not drawn on a selection's colour (the colour most of the
        // text's laid-out box shows is the window's own).
        GtkWidget* label = desktop_test::findWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && c.text == gtk_label_get_text(GTK_LABEL(w));
        });
        const auto dialogBox = desktop_test::screenBoxOf(GTK_WIDGET(dialog));
        const auto labelBox = desktop_test::screenBoxOf(label);
        ASSERT_TRUE(dialogBox && labelBox);
        const auto pixels = desktop_test::screenPixels(*dialogBox);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(dialogBox->width) * dialogBox->height);
        auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * dialogBox->width + x]; };
        // The colour most pixels of a box (within the dialog) show; 0 for none.
        auto mostCommon = [&](int left, int top, int right, int bottom) {
            std::map<std::uint32_t, long> counts;
            for (int y = std::max(top, 0); y < std::min(bottom, dialogBox->height); ++y)
                for (int x = std::max(left, 0); x < std::min(right, dialogBox->width); ++x) ++counts[at(x, y)];
            const auto most =
                std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
            return most == counts.end() ? 0u : most->first;
        };
        int inkTop = -1;
        for (int y = 0; y < dialogBox->height && inkTop < 0; ++y)
            for (int x = 0; x < dialogBox->width && inkTop < 0; ++x)
                if (((at(x, y) >> 16) & 0xFF) < 120 && ((at(x, y) >> 8) & 0xFF) < 120 && (at(x, y) & 0xFF) < 120)
                    inkTop = y;
        const int textTop = labelBox->top - dialogBox->top;
        if (&c == &cases[0]) pageAlertTextTop = textTop;
        if (c.spacedAsThePageAlert) {
            EXPECT_GE(inkTop, pageAlertTextTop)
                << "its text starts " << inkTop << " px below the window's top (its label " << textTop << " px)";
        }
        if (!c.opensOnAField) {
            int offsetX = 0, offsetY = 0;
            gtk_label_get_layout_offsets(GTK_LABEL(label), &offsetX, &offsetY);
            PangoRectangle laidOut;
            pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), nullptr, &laidOut);
            const int left = labelBox->left - dialogBox->left + offsetX + laidOut.x;
            const int top = textTop + offsetY + laidOut.y;
            EXPECT_EQ(mostCommon(left, top, left + laidOut.width, top + laidOut.height),
                      mostCommon(0, 0, dialogBox->width, dialogBox->height))
                << "its text is drawn on a selection";
        }
        const std::filesystem::path artifacts = TWK_DISPLAY_ARTIFACTS;
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(saveWidgetPng(GTK_WIDGET(dialog),
                                  (artifacts / ("dialog-read-" + std::to_string(&c - cases) + ".png")).string()));

        // Tab, pressed as a person does, goes round the fields, the buttons
        // and the texts a person can select to copy, and stops on nothing
        // else; on the pane of texts only where they scroll, and the keys
        // scroll them there.
        GtkWidget* pane = nullptr;
        for (std::size_t tab = 0; tab <= c.fields.size() + c.buttons.size() + 1; ++tab) {
            ASSERT_TRUE(pressKey(dialog, GDK_KEY_Tab));
            GtkWidget* focus = gtk_window_get_focus(dialog);
            const bool field = focus && (gtk_widget_get_ancestor(focus, GTK_TYPE_ENTRY) ||
                                         gtk_widget_get_ancestor(focus, GTK_TYPE_PASSWORD_ENTRY));
            const bool text = focus && GTK_IS_LABEL(focus) && *gtk_label_get_text(GTK_LABEL(focus));
            if (c.scrolls && focus && GTK_IS_SCROLLED_WINDOW(focus)) pane = focus;
            EXPECT_TRUE(focus && (GTK_IS_BUTTON(focus) || field || text || focus == pane))
                << "Tab " << tab + 1 << " stops on " << (focus ? G_OBJECT_TYPE_NAME(focus) : "nothing");
        }
        if (c.scrolls) {
            ASSERT_NE(pane, nullptr) << "Tab never reaches the texts";
            while (gtk_window_get_focus(dialog) != pane) ASSERT_TRUE(pressKey(dialog, GDK_KEY_Tab));
            GtkAdjustment* rows = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(pane));
            const double top = gtk_adjustment_get_value(rows);
            ASSERT_TRUE(pressKey(dialog, GDK_KEY_Page_Down));
            EXPECT_TRUE(spinUntil([&] { return gtk_adjustment_get_value(rows) > top; }))
                << "Page Down does not scroll the texts";
        }

        // Escape closes it, as it did.
        Watch open(GTK_WIDGET(dialog));
        ASSERT_TRUE(desktop_test::sendKey(dialog, GDK_KEY_Escape));
        ASSERT_TRUE(spinUntil([&] { return open.widget == nullptr; }));
        settle();
    }
#endif
}

// The start-up lock as someone at an unlocked desktop meets it while its
// owner's app is locked: with the password prompt up, every way of asking
// for the inbox or the downloads from outside the app (a link another
// program hands over, a quick action of the desktop entry, a click on a
// desktop notification whose deep link is the inbox's) leaves the splash in
// front, and neither the screens nor their rows are in the accessibility
// tree, nor the page's title; GTK's debugging keys open no inspector. A
// program listening to the bus's events all along hears nothing of the page
// behind the lock, neither from the app nor from the engine's own process,
// and reads nothing of it from an object it met by an event, nor the toasts
// the page raises meanwhile (a download finished, a file being fetched to
// share); it hears the password typed key by key, Backspace too, but never a
// letter of it. Nothing is handed to another program meanwhile: the page's
// window.open of an address its rules send to the browser waits. The right
// password typed at the prompt brings the last asked screen in front with its
// rows, the page under it not read, the toasts heard and the address handed
// on; the page, once back at it, is read by its title and heard through the
// engine again.
TEST_F(BusAccessibility, NothingOfTheAppIsReadBeforeTheStartupLockIsAnswered) {
#if !defined(TWK_ATSPI_TREE) || !defined(TWK_PAM_WRAPPER_LIBRARY)
    GTEST_SKIP() << "built without the AT-SPI reader or pam_wrapper";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    test_support::FixtureServer server;
    // The page names itself by a title of the owner's own as it loads behind
    // the splash, a title with control characters, direction overrides and a
    // NUL in it, fills a field, raises an alert of its own (which returns at
    // once, its dialog held), and adds to its field now and then.
    ASSERT_TRUE(
        serveOnePage(server, folder.path(),
                     "<!doctype html><title>Bank</title><h1>PRIVATE-BODY-TEXT account 4711</h1>"
                     "<input id=iban aria-label=IBAN><p>Bank<script>"
                     "document.title = 'Jane Doe\\x07 - \\x1bbalance \\u202e500 EUR\\u2066\\0 today';"
                     "document.getElementById('iban').value = 'PRIVATE-IBAN 4711';"
                     "alert('Private 7: pay 700 EUR');"
                     "window.open('https://shop.example.org/receipt-7');"
                     "const app = window.webkit.messageHandlers.tarnwickInterface;"
                     "app.postMessage({action: 'downloadFile', downloadUrl: location.origin + '/receipt-7.txt'});"
                     "app.postMessage({action: 'share', type: 'file', url: location.origin + '/gone-7.pdf'});"
                     "setInterval(() => document.getElementById('iban').value += '1', 300)</script>"));
    desktop_test::writeFile(folder / "site" / "receipt-7.txt", "Receipt 7");
    constexpr std::uint32_t kSplashColour = 0x3A5F0B;
    const nlohmann::json config{
        {"launchUrl", server.url("/index.html")},
        {"appIdentity", {{"appId", "org.example.ReaderLock"}, {"name", "Reader Lock"}}},
        {"showSplashImage", true},
        {"splashBackgroundColor", "#3A5F0B"},
        {"splashIconWidth", 40},
        {"splashIconHeight", 40},
        {"splashTiming", 1},
        {"biometricAuth", {{"enable", true}, {"showOnLoad", true}}},
        {"downloadFileManager", {{"enable", true}}},
        {"regexInternalExternal",
         {{"rules", {{{"regex", "^https://shop\\.example\\.org/"}, {"type", "twkExternal"}}}}}},
        {"appShortcuts", {{{"label", "Inbox"}, {"url", "twk://notification-screen?title=Private%20Inbox"}}}}};
    const fs::path home = folder / "home";
    desktop_test::writeFile(folder / "config.json", config.dump());
    const std::string resources = std::string(TWK_SOURCE_DIR) + "/examples/demo";

    // A stored notification and a downloaded file, in the folders the app uses.
    const auto paths = runAgain(home, folder / "config.json", resources, {"--paths"});
    ASSERT_TRUE(paths);
    const auto at = paths->find("data folder: ");
    ASSERT_NE(at, std::string::npos) << *paths;
    const fs::path data = paths->substr(at + 13, paths->find('\n', at) - at - 13);
    {
        app::CoreDataNotificationService inbox(std::make_shared<app::CoreDataManager>("Tarnwick", data));
        ASSERT_EQ(
            inbox.insertNotification(
                {.id = "n5", .title = "Private 5", .body = "your balance is 500 EUR", .isRead = false, .date = 1.7e9}),
            app::CoreDataNotificationService::InsertOutcome::inserted);
    }
    const fs::path downloads = data / "Documents" / app::kDownloadsFolderName;
    fs::create_directories(downloads / app::kUnrecordedFolderName);
    desktop_test::writeFile(downloads / "statement-5.pdf", "%PDF-1.4");
    desktop_test::writeFile(downloads / app::kUnrecordedFolderName / "statement-5.pdf", "");

    // The owner's password, checked by PAM's own library under pam_wrapper.
    test_support::PamMatrixStack pam;
    ASSERT_FALSE(pam.folder.empty());
    pam.addService("login", TWK_PAM_WRAPPER_MODULE_DIR);
    pam.addPassword(g_get_user_name(), "lockpass7", "login");
    // The engine's helper processes inherit the preload too, and in their
    // sandbox pam_wrapper cannot set itself up and ends them: the test's own
    // loopback page runs without that sandbox.
    // Desktop notifications go to the test's own notification service.
    // What the app hands to another program is written to a file instead.
    const fs::path handedOver = folder / "handed-over.txt";
    const Environment withPam{{"LD_PRELOAD", TWK_PAM_WRAPPER_LIBRARY},
                              {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"},
                              {"GNOTIFICATION_BACKEND", "freedesktop"},
                              {"TWK_TEST_OPEN_URL_RECORD", handedOver.string()}};
    twk::testing::FakeNotificationService notifications;
    desktop_test::writeFile(folder / "push.json", R"({"aps": {"alert": {"title": "Private 6",
        "body": "your balance is 600 EUR"}}, "deepLink": "twk://notification-screen"})");

    // Listening from before the app starts, as a program already on the
    // session's bus does.
    auto listener = std::make_unique<EventListener>();
    auto app = startApp(home, folder / "config.json", resources, withPam);
    ASSERT_TRUE(app);
    ReaderRun run;
    for (int attempt = 0; attempt < 3 && run.out.empty(); ++attempt)
        run = readTree("Reader Lock", "password text", "30");
    ASSERT_NE(run.out.find("password text"), std::string::npos) << "no prompt in:\n" << run.out;

    struct Case {
        const char* how;
        std::vector<std::string> args;
        bool clicked = false;  // the notification it shows is clicked
    };
    const Case cases[] = {
        {"a clicked desktop notification", {"--push", (folder / "push.json").string()}, true},
        {"the desktop entry's quick action", {"--shortcut", "shortcut-1"}},
        {"another program hands over the inbox link", {"twk://notification-screen?title=Private%20Inbox"}},
        // Last: its title bar is the one both screens show.
        {"another program hands over the downloads link", {"twk://download-screen?title=Private%20Files"}},
    };
    const char* secrets[] = {"Private 5",     "Private 6",     "your balance", "statement-5.pdf",
                             "Private Inbox", "Private Files", "Private 7",    "Jane Doe"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(runAgain(home, folder / "config.json", resources, c.args, withPam));
        if (c.clicked) {
            ASSERT_TRUE(desktop_test::spinUntil([&] { return !notifications.shown.empty(); })) << "not shown";
            notifications.click(notifications.shown.back().id);
        }
        // Read until a row shows, or for a while when none does.
        run = readTree("Reader Lock", "Private", "3");
        for (const char* secret : secrets)
            EXPECT_EQ(run.out.find(secret), std::string::npos) << secret << " is read before the unlock:\n" << run.out;
        EXPECT_NE(run.out.find("password text"), std::string::npos) << run.out;
        EXPECT_GT(desktop_test::findOnScreen(kSplashColour).pixels, 10000) << "the splash is not in front";
    }
    // GTK's debugging keys at the prompt open nothing: its inspector would
    // list every window and widget of the app and change their properties.
    const std::pair<const char*, guint> debuggingKeys[] = {{"Ctrl+Shift+I", GDK_KEY_I}, {"Ctrl+Shift+D", GDK_KEY_D}};
    for (const auto& [name, key] : debuggingKeys) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(desktop_test::pressOnScreen(key, {GDK_KEY_Control_L, GDK_KEY_Shift_L}));
        run = readTree("Reader Lock", "Inspector", "3");
        EXPECT_EQ(run.out.find("Inspector"), std::string::npos) << "opened before the unlock:\n" << run.out;
        for (const auto& window : desktop_test::windowsOnScreen())
            EXPECT_EQ(window.title.find("Inspector"), std::string::npos) << window.title << " is on screen";
        EXPECT_NE(run.out.find("password text"), std::string::npos) << run.out;
    }

    // The password typed, a key too many taken back with Backspace: a reader
    // hears a key for each, and not one of its letters.
    const auto insertions = [&] {
        const auto events = eventsIn(listener->out);
        return std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e[0].starts_with("object:text-changed:insert") && e[1] == "Reader Lock";
        });
    };
    // The page's download has come in: its toast is raised.
    ASSERT_TRUE(desktop_test::spinUntil([&] { return fs::exists(downloads / "receipt-7.txt"); }, 30))
        << "the page's download did not come";
    const auto typedBefore = insertions();
    ASSERT_TRUE(desktop_test::typeOnScreen("lockpass7x", GDK_KEY_BackSpace));
    EXPECT_TRUE(desktop_test::spinUntil([&] {
        const auto events = eventsIn(listener->out);
        return insertions() >= typedBefore + 10 && std::any_of(events.begin(), events.end(), [](const auto& e) {
                   return e[0].starts_with("object:text-changed:delete") && e[1] == "Reader Lock";
               });
    })) << "a reader does not hear the keys typed:\n"
        << listener->out;
    const std::string heard = listener->stop();
    listener.reset();
    const std::string bullets = "\u25CF";
    const auto onlyBullets = [&](std::string text) {
        for (std::size_t at; (at = text.find(bullets)) != std::string::npos;) text.erase(at, bullets.size());
        return text.empty();
    };
    for (const auto& e : eventsIn(heard)) {
        if (!e[0].starts_with("object:text-changed") || e[1] != "Reader Lock") continue;
        EXPECT_TRUE(onlyBullets(e[4]) && onlyBullets(e[5]))
            << e[0] << " of the " << e[2] << " carries \"" << e[4] << "\" and reads \"" << e[5] << "\"";
    }
    const char* const toasts[] = {"File Downloaded in App Directory", "Please wait downloading file to share.."};
    for (const char* secret : {"lockpass", "PRIVATE-BODY-TEXT", "PRIVATE-IBAN", "Jane Doe", "Private 7"})
        EXPECT_EQ(heard.find(secret), std::string::npos) << secret << " reaches a listener before the unlock:\n"
                                                         << heard;
    for (const char* toast : toasts)
        EXPECT_EQ(heard.find(toast), std::string::npos)
            << "the toast \"" << toast << "\" is announced before the unlock";
    EXPECT_EQ(desktop_test::readLines(handedOver), std::vector<std::string>{})
        << "handed to another program before the unlock";

    EventListener unlocked;
    ASSERT_TRUE(desktop_test::typeOnScreen("", GDK_KEY_Return));
    // What waited comes now: the toasts, announced as they come, and the
    // address, handed on.
    for (const char* toast : toasts) {
        const auto announced = [&] {
            const auto events = eventsIn(unlocked.out);
            return std::any_of(events.begin(), events.end(), [&](const auto& e) {
                return e[0] == "object:children-changed:add" && e[4] == std::string("alert: ") + toast;
            });
        };
        EXPECT_TRUE(desktop_test::spinUntil(announced, 30)) << "the toast \"" << toast << "\" never came";
    }
    EXPECT_TRUE(desktop_test::spinUntil(
        [&] {
            return desktop_test::readLines(handedOver) ==
                   std::vector<std::string>{"https://shop.example.org/receipt-7"};
        },
        30))
        << "the page's window.open was not handed on after the unlock";
    unlocked.stop();
    run = {};
    for (int attempt = 0; attempt < 3 && run.out.find("statement-5.pdf") == std::string::npos; ++attempt)
        run = readTree("Reader Lock", "statement-5.pdf", "30", {.absent = {"Private 6", "Jane Doe"}});
    for (const char* line : {"statement-5.pdf", "Private Files"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
    // The inbox beneath, which the downloads screen covers, is not read, nor
    // the page under both.
    EXPECT_EQ(run.out.find("Private 6"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Jane Doe"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("password text"), std::string::npos) << run.out;
    // The page's alert, held until now, comes up.
    run = {};
    for (int attempt = 0; attempt < 3 && run.out.find("Private 7") == std::string::npos; ++attempt)
        run = readTree("Reader Lock", "Private 7", "30");
    EXPECT_NE(run.out.find("Private 7: pay 700 EUR"), std::string::npos) << "no alert after the unlock:\n" << run.out;

    // Back at the page (the alert answered, the downloads and the inbox
    // ended in turn), its web view is read by its title, without the
    // characters that hide or reorder text, and whole past the NUL.
    ASSERT_TRUE(desktop_test::typeOnScreen("", GDK_KEY_Return));
    // The app's window alone on the screen once the alert has gone.
    ASSERT_TRUE(desktop_test::spinUntil([&] {
        const auto shown = desktop_test::windowsOnScreen();
        return shown.size() == 1 && shown[0].title == "Reader Lock";
    })) << "the alert stays";
    // A window manager's part: the keyboard back to the app's window.
    ASSERT_TRUE(desktop_test::focusOnScreen(desktop_test::windowsOnScreen()[0].id));
    for (const char* screen : {"statement-5.pdf", "Private 6"}) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(desktop_test::pressOnScreen(GDK_KEY_Escape, {}));
        ASSERT_TRUE(desktop_test::spinUntil(
            [&] { return readTree("Reader Lock", "\tJane Doe", "5").out.find(screen) == std::string::npos; }, 60));
    }
    run = {};
    for (int attempt = 0; attempt < 3 && run.out.find("Jane Doe") == std::string::npos; ++attempt)
        run = readTree("Reader Lock", "Jane Doe", "30");
    EXPECT_NE(run.out.find("\tJane Doe - balance 500 EUR today\n"), std::string::npos) << run.out;
    // The engine's process is on the bus as before: a listener hears the
    // page change its field.
    {
        EventListener after;
        EXPECT_TRUE(desktop_test::spinUntil([&] { return after.out.find("PRIVATE-IBAN") != std::string::npos; }, 30))
            << "the page is not heard after the unlock:\n"
            << after.stop();
    }
    // The debugging keys are the user's setting's again: GTK asks first.
    ASSERT_TRUE(desktop_test::pressOnScreen(GDK_KEY_I, {GDK_KEY_Control_L, GDK_KEY_Shift_L}));
    run = readTree("Reader Lock", "Do you want to use GTK Inspector?", "30");
    EXPECT_NE(run.out.find("Do you want to use GTK Inspector?"), std::string::npos) << run.out;
    stopApp(*app);
    // The clicked notification was answered: stored for the inbox.
    const auto stored =
        app::CoreDataNotificationService(std::make_shared<app::CoreDataManager>("Tarnwick", data)).fetchNotifications();
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& n) { return n.title == "Private 6"; }));
#endif
}

// The socket through which the app lets its web engine onto the accessibility
// bus is the engine's alone: a program the app starts (here the mail program
// a page's mail link opens, a stand-in that keeps its environment) gets no
// address of it, or the user's own address when the user gave the engine one.
// (A web engine started so, a browser say, went off the bus with the app.) A
// run that is killed leaves the socket's folder; the next start clears it.
TEST_F(BusAccessibility, ProgramsTheAppStartsGetNoAddressOfItsGateAndAKilledRunsGateGoes) {
#ifndef TWK_ATSPI_TREE
    GTEST_SKIP() << "built without the AT-SPI reader";
#else
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus; its ctest entry runs one";
    namespace fs = std::filesystem;
    desktop_test::TempFolder folder;
    test_support::FixtureServer server;
    ASSERT_TRUE(serveOnePage(server, folder.path(),
                             "<!doctype html><title>Shop</title><p>Shop<script>"
                             "location.href = 'mailto:orders@shop.example?subject=Order%207';</script>"));
    const nlohmann::json config{{"launchUrl", server.url("/index.html")},
                                {"appIdentity", {{"appId", "org.example.ReaderMail"}, {"name", "Reader Mail"}}}};
    desktop_test::writeFile(folder / "config.json", config.dump());
    const fs::path runtime = g_get_user_runtime_dir();
    // The folders of the app's gate in the runtime folder.
    const auto gateFolders = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(runtime))
            if (entry.path().filename().string().starts_with("tarnwick-a11y-")) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    struct Case {
        const char* name;
        std::optional<std::string> own;  // the user's WEBKIT_A11Y_BUS_ADDRESS
        bool killed;                     // the run ends by SIGKILL, else SIGTERM
    };
    const Case cases[] = {
        {"the user gave the engine no address", std::nullopt, true},
        {"the user's own address", "unix:path=/run/user/own-accessibility-bus", false},
    };
    std::vector<fs::path> left;  // what the last run left
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = folder / (c.own ? "own" : "none");
        const fs::path environ = home / "mail-environ.txt";
        // The mail program: its desktop entry, the default for mail links.
        const fs::path program = home / "mail.sh";
        fs::create_directories(home / "data" / "applications");
        fs::create_directories(home / "config");
        desktop_test::writeFile(program, "#!/bin/sh\ntr '\\000' '\\n' < /proc/$$/environ > '" + environ.string() +
                                             ".partial' && mv '" + environ.string() + ".partial' '" + environ.string() +
                                             "'\n");
        fs::permissions(program, fs::perms::owner_all);
        desktop_test::writeFile(home / "data" / "applications" / "twk-test-mail.desktop",
                                "[Desktop Entry]\nType=Application\nName=Mail\nExec=" + program.string() +
                                    " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
        desktop_test::writeFile(home / "config" / "mimeapps.list",
                                "[Default Applications]\nx-scheme-handler/mailto=twk-test-mail.desktop\n");
        Environment extra;
        if (c.own) extra.emplace_back("WEBKIT_A11Y_BUS_ADDRESS", *c.own);
        const auto before = gateFolders();
        auto app = startApp(home, folder / "config.json", std::string(TWK_SOURCE_DIR) + "/examples/demo", extra);
        ASSERT_TRUE(app);
        // What a run before left is gone once this one has started.
        EXPECT_TRUE(desktop_test::spinUntil(
            [&] { return std::none_of(left.begin(), left.end(), [](const fs::path& f) { return fs::exists(f); }); },
            30))
            << "a killed run's folder stays: " << (left.empty() ? "" : left.front().string());
        ASSERT_TRUE(desktop_test::spinUntil([&] { return fs::exists(environ); }, 60)) << "the mail program never ran";
        const auto lines = desktop_test::readLines(environ);
        std::optional<std::string> given;
        for (const auto& line : lines)
            if (line.starts_with("WEBKIT_A11Y_BUS_ADDRESS=")) given = line.substr(24);
        EXPECT_EQ(given, c.own);
        // The app's own gate, which the engine reaches the bus through: the
        // folder its start made.
        std::vector<fs::path> own;
        for (const auto& made : gateFolders())
            if (!std::binary_search(before.begin(), before.end(), made)) own.push_back(made);
        EXPECT_EQ(own.size(), 1u);
        if (c.killed) {
            ::kill(app->pid, SIGKILL);
            ASSERT_TRUE(desktop_test::spinUntil([&] { return app->ended.has_value(); }, 60));
            EXPECT_TRUE(std::all_of(own.begin(), own.end(), [](const fs::path& f) { return fs::exists(f); }))
                << "the killed run left no folder to clear";
            left = own;
        } else {
            stopApp(*app);
            EXPECT_TRUE(std::none_of(own.begin(), own.end(), [](const fs::path& f) { return fs::exists(f); }))
                << "an orderly end leaves its folder";
            left.clear();
        }
    }
#endif
}

}  // namespace twk::platform::desktop::gtk_host_test
