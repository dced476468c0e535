// What a screen reader sees of the host's controls, read over AT-SPI by a
// process of its own (tests/desktop/atspi): the buttons and tab items by
// role and name. Runs on a private session bus (dbus-run-session), which
// starts the accessibility bus when GTK asks for it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "desktop/GtkHostFixture.h"

namespace twk::platform::desktop::gtk_host_test {

namespace {

struct ReaderRun {
    bool done = false;
    int status = -1;
    std::string out;
};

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
    const char* argv[] = {TWK_ATSPI_TREE, app, "page tab\tOffers", "10", nullptr};
    GPid pid = 0;
    int outFd = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                         nullptr, &pid, nullptr, &outFd, nullptr, &error))
        << (error ? error->message : "");
    ReaderRun run;
    GIOChannel* channel = g_io_channel_unix_new(outFd);
    g_io_channel_set_close_on_unref(channel, TRUE);
    g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP),
        +[](GIOChannel* c, GIOCondition, gpointer data) -> gboolean {
            char buffer[4096];
            gsize n = 0;
            const GIOStatus s = g_io_channel_read_chars(c, buffer, sizeof buffer, &n, nullptr);
            static_cast<ReaderRun*>(data)->out.append(buffer, n);
            return s == G_IO_STATUS_NORMAL || s == G_IO_STATUS_AGAIN;
        },
        &run);
    g_child_watch_add(
        pid,
        +[](GPid p, int status, gpointer data) {
            auto* r = static_cast<ReaderRun*>(data);
            r->status = status;
            r->done = true;
            g_spawn_close_pid(p);
        },
        &run);
    // The reader asks this process over the bus: the main loop answers it.
    ASSERT_TRUE(spinUntil([&] { return run.done; }, 60));
    drain();
    g_io_channel_unref(channel);
    for (const char* line : {"push button\tSave changes", "push button\tClose", "page tab\tHome", "page tab\tOffers"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in:\n" << run.out;
#endif
}

}  // namespace twk::platform::desktop::gtk_host_test
