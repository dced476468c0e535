// The floor of the start-up benchmark: the least a program needs to show a page
// with the web engine, a GTK window holding one web view, nothing else. The
// benchmark script (bench/startup.py) starts it and the app side by side on the
// same page, with the same reporting script, and compares the two.
//
//   bench-floor-window --url URL [--script FILE] [--size WxH]
//
// FILE is added as a user script at the end of each main-frame document, where
// the app puts its configured global script.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    std::string url;
    std::string scriptFile;
    int width = 390, height = 844;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const std::string value = argv[i + 1];
        if (arg == "--url") url = value;
        else if (arg == "--script") scriptFile = value;
        else if (arg == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) url.clear();
        } else url.clear();
    }
    if (url.empty() || argc % 2 == 0) {
        std::cerr << "usage: bench-floor-window --url URL [--script FILE] [--size WxH]\n";
        return 2;
    }

    gtk_init();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, width, height);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);

    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile, std::ios::binary);
        if (!in) {
            std::cerr << "bench-floor-window: cannot read " << scriptFile << "\n";
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        WebKitUserScript* script = webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
        webkit_user_script_unref(script);
    }
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    webkit_web_view_load_uri(view, url.c_str());

    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
