// The downloads screen in the GTK host, on a real display (run under xvfb-run:
// the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>

#include "TarnwickScreens/FileDownloadManagerScreen/Components/DownloadFileView.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "platform/DiskFolders.h"
#include "platform/Services.h"
#include "platform/desktop/BasicAdapters.h"
#include "platform/desktop/DesktopDownloadPorts.h"
#include "platform/desktop/GLibMainQueue.h"
#include "platform/desktop/host/GtkHost.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;

std::string firstLabel(GtkWidget* w) {
    if (!w) return "<no widget>";
    if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) {
        std::string t = firstLabel(c);
        if (t != "<no label>") return t;
    }
    return "<no label>";
}

TEST(DisplayDownloadsScreen, ListsTheSavedFilesNewestFirstWithTheirImages) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    desktop_test::TempFolder temp;
    fs::create_directories(temp / "Documents" / "Downloads");
    for (const char* name : {"older.pdf", "newer.jpg"}) std::ofstream(temp / "Documents" / "Downloads" / name) << name;

    Services s;
    s.mainQueue = std::make_shared<GLibMainQueue>();
    s.notifications = std::make_shared<NotificationCenter>();
    s.console = std::make_shared<StdoutConsole>();
    s.userDefaults = std::make_shared<MemoryUserDefaults>();
    s.folders = std::make_shared<DiskFolders>(temp / "Documents");
    s.userDefaults->set("saveDownloadFilesData",
                        nlohmann::json::array({{{"fileName", "older.pdf"}, {"time", {{"$date", 1767225600.0}}}},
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
        desktop_test::spinUntil([&] { return host->widgetById(app::kRowNameId) != nullptr; }, 10);

        EXPECT_EQ(firstLabel(host->widgetById(app::kHeaderTitleId)), "My files");
        EXPECT_EQ(firstLabel(host->widgetById(app::kRowNameId)), "newer.jpg");
        GtkWidget* icon = host->widgetById(app::kRowTypeIconId);
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(GTK_IS_PICTURE(icon) || gtk_widget_get_first_child(icon) != nullptr);
        // The entry whose file is gone was pruned from the stored list.
        EXPECT_EQ(s.userDefaults->object("saveDownloadFilesData")->size(), 2u);

        host.reset();
        gtk_window_destroy(window);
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
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        GtkWidget* child = window != except ? gtk_window_get_child(GTK_WINDOW(window)) : nullptr;
        if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
        g_object_unref(window);
    }
    return found;
}

TEST(DisplayDocumentPreview, ShowsATextFileInAWindowOfTheApp) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    desktop_test::TempFolder temp;
    const auto file = temp / "notes.txt";
    std::ofstream(file) << "Preview me";
    EXPECT_TRUE(DesktopDocumentPreview::showsInApp("application/pdf"));
    EXPECT_TRUE(DesktopDocumentPreview::showsInApp("image/png"));
    EXPECT_FALSE(DesktopDocumentPreview::showsInApp("application/zip"));

    DesktopDocumentPreview preview([] { return nullptr; });
    preview.present(file, true);
    WebKitWebView* view = nullptr;
    ASSERT_TRUE(desktop_test::spinUntil([&] { return (view = previewWebView(nullptr)) != nullptr; }));
    ASSERT_TRUE(desktop_test::spinUntil([&] { return !webkit_web_view_is_loading(view); }));
    std::string text;
    bool done = false;
    struct Result {
        std::string* text;
        bool* done;
    } result{&text, &done};
    webkit_web_view_evaluate_javascript(
        view, "document.body ? document.body.innerText : ''", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr)) {
                char* s = jsc_value_to_string(value);
                *r->text = s ? s : "";
                g_free(s);
                g_object_unref(value);
            }
            *r->done = true;
        },
        &result);
    ASSERT_TRUE(desktop_test::spinUntil([&] { return done; }));
    EXPECT_NE(text.find("Preview me"), std::string::npos) << text;
    gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))));
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace
}  // namespace twk::platform::desktop
