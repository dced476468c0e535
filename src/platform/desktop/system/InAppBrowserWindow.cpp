/*
 * Builds a modal browser window around a WebKit view and keeps its toolbar in step with the page.
 * One heap-allocated record holds the widgets and is tied to the window as object data, so it
 * lives until GTK finalizes the window. Signals from the view and from its history list all end in
 * the same refresh, which reads the current state from WebKit instead of tracking it. Layout and
 * signal wiring come before the first load, so the handlers are in place when that page starts to
 * report.
 */
#include "platform/desktop/system/InAppBrowserWindow.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/system/WindowCloseKeys.h"
#include "platform/desktop/web/EngineDownloads.h"
#include "platform/desktop/web/PageName.h"

namespace twk::platform::desktop {

namespace {

struct BrowserParts {
    // The plain pointers are borrowed: the widgets belong to the window's tree, and the record
    // belongs to the window.
    GtkWindow* window = nullptr;
    WebKitWebView* web = nullptr;
    // Held by reference so that the destructor can still reach the list after the view has let go
    // of it.
    GObjectPtr<WebKitBackForwardList> history;
    GtkWidget* back = nullptr;
    GtkWidget* forward = nullptr;
    GtkWidget* title = nullptr;

    ~BrowserParts() {
        // The history handler carries this record as its data, so a list that outlives the window
        // would otherwise call into freed memory.
        if (history) g_signal_handlers_disconnect_by_data(history.get(), this);
    }

    // Takes everything from the view afresh, so any signal may call it, in any order and as often
    // as it likes.
    void update() const {
        gtk_widget_set_sensitive(back, webkit_web_view_can_go_back(web));
        gtk_widget_set_sensitive(forward, webkit_web_view_can_go_forward(web));
        const char* pageTitle = webkit_web_view_get_title(web);
        const char* uri = webkit_web_view_get_uri(web);
        // An empty title counts as none: a page without one shows its address, and before the
        // first load, with neither, the text is empty.
        const char* shown = pageTitle && *pageTitle ? pageTitle : (uri ? uri : "");
        gtk_label_set_text(GTK_LABEL(title), shown);
        gtk_window_set_title(window, shown);
    }
};

void updateBrowser(GObject*, GParamSpec*, gpointer data) { static_cast<BrowserParts*>(data)->update(); }

}  // namespace

GtkWindow* buildInAppBrowserWindow(GtkWindow* parent, const std::string& url,
                                   const std::function<void(GtkWindow*, GtkWidget*)>& keyboardOrder) {
    // Owned by the window from the g_object_set_data_full call on, whose destroy callback deletes
    // it; nothing else may free it.
    auto* parts = new BrowserParts;
    GtkWidget* window = gtk_window_new();
    gtk_widget_set_name(window, "twk-in-app-browser");
    parts->window = GTK_WINDOW(window);
    g_object_set_data_full(
        G_OBJECT(window), "twk-browser", parts, +[](gpointer data) { delete static_cast<BrowserParts*>(data); });
    gtk_window_set_transient_for(parts->window, parent);
    gtk_window_set_modal(parts->window, TRUE);
    gtk_window_set_destroy_with_parent(parts->window, TRUE);
    int width = parent ? gtk_widget_get_width(GTK_WIDGET(parent)) : 0;
    int height = parent ? gtk_widget_get_height(GTK_WIDGET(parent)) : 0;
    // A parent that has not been laid out yet measures 0, so its default size stands in. One
    // missing side replaces both: 1000 by 0 becomes the default pair, not a mix.
    if ((width <= 0 || height <= 0) && parent) gtk_window_get_default_size(parent, &width, &height);
    // With no parent both sides are 0, which leaves the size to GTK; the clamp keeps negative
    // values out.
    gtk_window_set_default_size(parts->window, std::max(width, 0), std::max(height, 0));

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(parts->window, column);
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_add_css_class(toolbar, "toolbar");
    gtk_box_append(GTK_BOX(column), toolbar);

    parts->back = gtk_button_new_from_icon_name("go-previous-symbolic");
    gtk_widget_set_name(parts->back, "twk-browser-back");
    parts->forward = gtk_button_new_from_icon_name("go-next-symbolic");
    gtk_widget_set_name(parts->forward, "twk-browser-forward");
    parts->title = gtk_label_new("");
    gtk_widget_set_name(parts->title, "twk-browser-title");
    // Without this a long title would set the toolbar's minimum width and so widen the window.
    gtk_label_set_ellipsize(GTK_LABEL(parts->title), PANGO_ELLIPSIZE_END);
    // The title takes the spare width, which pushes the close button to the far end.
    gtk_widget_set_hexpand(parts->title, TRUE);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
    gtk_widget_set_name(close, "twk-browser-close");
    // Named by their words for the pointer and a reader (an icon alone is read by its widget's type).
    for (auto [button, name] : {std::pair{parts->back, "Back"}, {parts->forward, "Forward"}, {close, "Close"}}) {
        gtk_widget_set_tooltip_text(button, name);
        // The property list is variadic and must end in -1.
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    }
    gtk_box_append(GTK_BOX(toolbar), parts->back);
    gtk_box_append(GTK_BOX(toolbar), parts->forward);
    gtk_box_append(GTK_BOX(toolbar), parts->title);
    gtk_box_append(GTK_BOX(toolbar), close);

    parts->web = WEBKIT_WEB_VIEW(webkit_web_view_new());
    nameByItsPage(parts->web);
    giveDownloadsTheUserMode(webkit_web_view_get_network_session(parts->web));
    gtk_widget_set_vexpand(GTK_WIDGET(parts->web), TRUE);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(parts->web));
    parts->history = GObjectPtr<WebKitBackForwardList>::ref(webkit_web_view_get_back_forward_list(parts->web));

    WebKitWebView* web = parts->web;
    // The swapped form passes the view as first argument in place of the button, so WebKit's own
    // function serves as the handler.
    g_signal_connect_swapped(parts->back, "clicked", G_CALLBACK(webkit_web_view_go_back), web);
    g_signal_connect_swapped(parts->forward, "clicked", G_CALLBACK(webkit_web_view_go_forward), web);
    GtkWindow* self = parts->window;
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_window_destroy), self);
    closeOnEscapeAndCtrlW(self);
    // Called once the toolbar and view are in the window, so the callback finds the whole widget
    // tree; an empty std::function would throw if called.
    if (keyboardOrder) keyboardOrder(self, GTK_WIDGET(web));

    g_signal_connect(parts->web, "notify::title", G_CALLBACK(updateBrowser), parts);
    g_signal_connect(parts->web, "notify::uri", G_CALLBACK(updateBrowser), parts);
    // Going back or forward changes what the buttons allow, which title and address notices alone
    // need not cover.
    g_signal_connect(parts->history.get(), "changed",
                     G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
                         static_cast<BrowserParts*>(data)->update();
                     }),
                     parts);
    // A page that opens a window keeps to this one; a page that closes itself closes it.
    g_signal_connect(parts->web, "create",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action, gpointer) -> GtkWidget* {
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                         // The request is loaded in the view that asked, and an address
                         // isInAppBrowserUrl turns down is dropped. Returning null tells WebKit
                         // that no new view was made.
                         if (uri && isInAppBrowserUrl(uri)) webkit_web_view_load_uri(view, uri);
                         return nullptr;
                     }),
                     nullptr);
    g_signal_connect(parts->web, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer data) { gtk_window_destroy(GTK_WINDOW(data)); }),
                     parts->window);

    // Greys out both buttons at the start, before there is any history.
    parts->update();
    webkit_web_view_load_uri(parts->web, url.c_str());
    // GTK keeps its own reference to a toplevel window, so the caller gets a borrowed pointer and
    // ends the window with gtk_window_destroy.
    return parts->window;
}

}  // namespace twk::platform::desktop
