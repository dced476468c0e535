// The downloads screen in the GTK host, on a real display (run under xvfb-run:
// the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "TarnwickScreens/FileDownloadManagerScreen/Components/DownloadFileView.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "platform/DiskFolders.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "support/FixtureServer.h"
#include "ui/gtk/GtkHost.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;

// Searches depth first and returns the text of the first label found, the widget itself included.
// The two bracketed results are markers: a null widget gives "<no widget>", so a missing id shows
// up in the failed comparison instead of crashing the test.
std::string firstLabel(GtkWidget* w) {
    if (!w) return "<no widget>";
    if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) {
        std::string t = firstLabel(c);
        // "<no label>" from a child means its whole subtree held none, so the search goes on to
        // the next sibling; any other text ends it.
        if (t != "<no label>") return t;
    }
    return "<no label>";
}

TEST(DisplayDownloadsScreen, ListsTheSavedFilesNewestFirstWithTheirImages) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    desktop_test::TempFolder temp;
    fs::create_directories(temp / "Documents" / "Downloads");
    const char* longName = "Statement_2025_Q4_Heron_Tea_Company_Limited_Registered_Office_Sealed.pdf";
    // Each file holds only its own name as text, so newer.jpg has no image data to decode. Each
    // stream is a temporary, closed at the end of its statement, so the files are complete on disk
    // before the screen is built.
    for (const char* name : {"older.pdf", "newer.jpg", longName})
        std::ofstream(temp / "Documents" / "Downloads" / name) << name;

    Services s;
    s.mainQueue = std::make_shared<GLibMainQueue>();
    s.notifications = std::make_shared<NotificationCenter>();
    s.console = std::make_shared<StdoutConsole>();
    s.userDefaults = std::make_shared<MemoryUserDefaults>();
    s.folders = std::make_shared<DiskFolders>(temp / "Documents");
    // The entries are stored oldest first, so showing newer.jpg on top takes a reordering: its
    // time is 86400 above that of older.pdf. Of the four names only gone.txt has no file in the
    // folder, which leaves three after pruning.
    s.userDefaults->set("saveDownloadFilesData",
                        nlohmann::json::array({{{"fileName", longName}, {"time", {{"$date", 1767225500.0}}}},
                                               {{"fileName", "older.pdf"}, {"time", {{"$date", 1767225600.0}}}},
                                               {{"fileName", "gone.txt"}, {"time", {{"$date", 1767225700.0}}}},
                                               {{"fileName", "newer.jpg"}, {"time", {{"$date", 1767312000.0}}}}}));
    {
        app::testing::AppServicesScope scope(s);
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 844);
        GtkHostOptions options;
        options.resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
        auto host = std::make_unique<GtkHost>(
            window, app::FileDownloadScreen({.config = {"#1E2A38", "#FFFFFF", "My files"}}), options);
        gtk_window_present(window);
        // The row may not exist yet when the window is presented, so the main loop is run until it
        // does. If it never comes, firstLabel below reports "<no widget>".
        desktop_test::spinUntil([&] { return host->widgetById(app::kRowNameId) != nullptr; }, 10);

        EXPECT_EQ(firstLabel(host->widgetById(app::kHeaderTitleId)), "My files");
        EXPECT_EQ(firstLabel(host->widgetById(app::kRowNameId)), "newer.jpg");
        GtkWidget* icon = host->widgetById(app::kRowTypeIconId);
        // Stops the test here on null, because the next check asks the widget for its first child.
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(GTK_IS_PICTURE(icon) || gtk_widget_get_first_child(icon) != nullptr);
        // The entry whose file is gone was pruned from the stored list.
        EXPECT_EQ(s.userDefaults->object("saveDownloadFilesData")->size(), 3u);
        // A long name wraps between letters with nothing added: no text of
        // the screen draws a glyph that is not one of its letters.
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window)));
        int names = 0;
        // The callback returns false for each widget so that the search does not stop at a match
        // and visits the whole tree; the counting and the checks are its side effects.
        desktop_test::findWidget(host->widget(), [&](GtkWidget* w) {
            // An unmapped label is not drawn, so it has no painted lines to examine.
            if (!GTK_IS_LABEL(w) || !gtk_widget_get_mapped(w)) return false;
            // The label's text is the stored string whatever way it wraps on screen, so a name
            // broken over several lines still counts once.
            if (gtk_label_get_text(GTK_LABEL(w)) == std::string(longName)) ++names;
            for (const auto& line : desktop_test::shownLines(w))
                EXPECT_EQ(line.added, 0) << "a letter added to " << line.text;
            return false;
        });
        EXPECT_EQ(names, 1);

        // The host goes first, while the window it was built on still exists, and both go before
        // the services scope closes at the end of this block.
        host.reset();
        gtk_window_destroy(window);
        // Runs what the teardown left queued, without blocking. The limit of 1000 turns keeps a
        // source that is ready again each time from holding the test here forever.
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
}

}  // namespace
}  // namespace twk::platform::desktop

namespace twk::platform::desktop {
namespace {

// The web view inside the newest top-level window other than `except`.
WebKitWebView* previewWebView(GtkWidget* except) {
    GListModel* toplevels = gtk_window_get_toplevels();
    WebKitWebView* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        // The list hands out a new reference for each item, given back at the end of the pass. The
        // view that is returned is only borrowed: its window keeps it alive.
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // With a null `except` no window is left out, since a listed window is not null. Only a
        // web view that is the window's direct child counts.
        GtkWidget* child = window != except ? gtk_window_get_child(GTK_WINDOW(window)) : nullptr;
        if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
        g_object_unref(window);
    }
    return found;
}

// Whether the page in `view` shows `text` (found by the engine's find bar, so
// it works with the page's scripts off).
bool pageShows(WebKitWebView* view, const char* text) {
    // Empty until the engine answers, then true or false, so the wait below can tell "no answer
    // yet" from "not found".
    std::optional<bool> found;
    WebKitFindController* find = webkit_web_view_get_find_controller(view);
    const gulong hit =
        g_signal_connect(find, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) {
                             *static_cast<std::optional<bool>*>(data) = true;
                         }),
                         &found);
    const gulong miss = g_signal_connect(
        find, "failed-to-find-text",
        G_CALLBACK(+[](WebKitFindController*, gpointer data) { *static_cast<std::optional<bool>*>(data) = false; }),
        &found);
    webkit_find_controller_search(find, text, WEBKIT_FIND_OPTIONS_NONE, 1);
    desktop_test::spinUntil([&] { return found.has_value(); });
    // Both handlers hold the address of the local `found`, and the find controller outlives this
    // call, so they must be gone before the function returns.
    g_signal_handler_disconnect(find, hit);
    g_signal_handler_disconnect(find, miss);
    webkit_find_controller_search_finish(find);
    // A search that got no answer within the wait counts as text not shown.
    return found.value_or(false);
}

// Presents `file` and waits until its window has finished loading it.
WebKitWebView* presentAndWait(DesktopDocumentPreview& preview, const fs::path& file) {
    preview.present(file, true);
    // Looked up straight after present(), so the window and its web view must already exist by
    // then; otherwise the caller gets null.
    WebKitWebView* view = previewWebView(nullptr);
    if (!view) return nullptr;
    bool finished = false;
    // Connected before this function runs the main loop, so a finish delivered by the loop is not
    // missed.
    const gulong id =
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             // The signal also reports earlier stages of a load. The finished
                             // stage follows a failed load too, so it does not prove that the file
                             // is shown; the tests check that with pageShows.
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &finished);
    desktop_test::spinUntil([&] { return finished; });
    // The handler writes to a local variable while the view lives on, so it is disconnected on the
    // timeout path as well.
    g_signal_handler_disconnect(view, id);
    return finished ? view : nullptr;
}

// Destroys the whole window around the view, so `view` must not be used after this call.
void closePreview(WebKitWebView* view) {
    gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))));
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(DisplayDocumentPreview, ShowsATextFileInAWindowOfTheApp) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    desktop_test::TempFolder temp;
    const auto file = temp / "notes.txt";
    std::ofstream(file) << "Preview me";
    // These three checks pass only a MIME type, with no file or window involved.
    EXPECT_TRUE(DesktopDocumentPreview::showsInApp("application/pdf"));
    EXPECT_TRUE(DesktopDocumentPreview::showsInApp("image/png"));
    EXPECT_FALSE(DesktopDocumentPreview::showsInApp("application/zip"));

    DesktopDocumentPreview preview([] { return nullptr; });
    WebKitWebView* view = presentAndWait(preview, file);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(pageShows(view, "Preview me"));
    closePreview(view);
}

// A downloaded web page is shown, not run: its scripts and event handlers stay
// off, it opens no windows, and it reaches nothing on the network.
TEST(DisplayDocumentPreview, AnHtmlFileShowsWithoutScriptsOrNetwork) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    desktop_test::TempFolder temp;
    const fs::path report = temp / "requests.txt";
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(temp / "site", {"--report-file", report.string()}));
    const auto file = temp / "page.html";
    // The title is the probe: it stays "static" unless the script or the onload handler runs, and
    // its new text would tell which. The stylesheet, the image and the frame are three separate
    // ways to reach the server.
    desktop_test::writeFile(file,
                            "<html><head><title>static</title>"
                            "<script>document.title = 'script ran'; window.open('about:blank');</script>"
                            "<link rel='stylesheet' href='" +
                                server.url("/beacon/style.css") +
                                "'></head>"
                                "<body onload=\"document.title = 'handler ran'\">Downloaded page"
                                "<img src='" +
                                server.url("/beacon/pixel.png") +
                                "'>"
                                "<iframe src='" +
                                server.url("/beacon/frame.html") + "'></iframe></body></html>");

    DesktopDocumentPreview preview([] { return nullptr; });
    WebKitWebView* view = presentAndWait(preview, file);
    ASSERT_NE(view, nullptr);
    // Shows that the page was really rendered; without this, an empty request report could just
    // mean that nothing had loaded.
    EXPECT_TRUE(pageShows(view, "Downloaded page"));
    EXPECT_STREQ(webkit_web_view_get_title(view), "static");
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // The settings are checked as well as the title, because a window opened by the page would not
    // change the title.
    EXPECT_FALSE(webkit_settings_get_enable_javascript(settings));
    EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(settings));
    // The server was started with this report file, so one fetched address under /beacon/ would be
    // enough to make the list non-empty.
    EXPECT_EQ(desktop_test::readLines(report), std::vector<std::string>{});
    closePreview(view);
}

}  // namespace
}  // namespace twk::platform::desktop
