#include "WindowShortcuts.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <utility>

namespace twk::platform::desktop {

namespace {

WebKitWebView* enclosingWebView(GtkWidget* w) {
    for (; w; w = gtk_widget_get_parent(w))
        if (WEBKIT_IS_WEB_VIEW(w)) return WEBKIT_WEB_VIEW(w);
    return nullptr;
}

gboolean backKey(GtkWidget* window, GVariant*, gpointer) {
    // Handled whether or not it went: the key means back here, nothing else.
    goBackWhereAllowed(backKeyTarget(GTK_WINDOW(window)));
    return TRUE;
}

gboolean quitKey(GtkWidget*, GVariant*, gpointer data) {
    const auto& quit = *static_cast<std::function<void()>*>(data);
    if (quit) quit();
    return TRUE;
}

std::function<bool()>& debuggingHeld() {
    static std::function<bool()> held;
    return held;
}

// In place of GtkWindow's own handler of the keys' signal, for every window
// type. Handled (the key goes no further) when held.
gboolean enableDebugging(GtkWindow* window, gboolean toggle) {
    if (const auto& held = debuggingHeld(); held && held()) return TRUE;
    gboolean handled = FALSE;
    g_signal_chain_from_overridden_handler(window, toggle, &handled);
    return handled;
}

// Where the app's way out is: its main window, and what ends the app.
struct WayOut {
    GWeakRef window;
    std::function<void()> quit;
};
WayOut& wayOut() {
    static WayOut out = [] {
        WayOut made;
        g_weak_ref_init(&made.window, nullptr);
        return made;
    }();
    return out;
}

// Whether a modal window of the app other than `main` is up: GTK then hands
// the keys pressed in `main` to it instead (its grab), past main's shortcuts.
bool modalUpOver(GtkWindow* main) {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(windows); i < n; ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
        const bool modal = window != main && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_modal(window);
        g_object_unref(window);
        if (modal) return true;
    }
    return false;
}

// Seen for every event of every window of the app before GTK handles it,
// since a modal dialog keeps the keyboard and GTK drops the close of the
// window under it: Ctrl+Q in any window of the app and a close of the main
// window end the app, whatever is up. The main window's own shortcut takes
// Ctrl+Q pressed in it, unless a modal dialog is up (a window manager gives
// the main window the keyboard when it is clicked, dialog or not). The end is
// the app's orderly one: its loop ends, and its pages end before any
// question still up or waiting could be answered on the user's behalf.
gboolean seeSurfaceEvent(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2) return TRUE;
    auto* surface = static_cast<GdkSurface*>(g_value_get_object(&values[0]));
    auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
    const auto& out = wayOut();
    if (!event || !out.quit) return TRUE;
    // The app's way out goes with its window.
    auto* main = static_cast<GtkWindow*>(g_weak_ref_get(const_cast<GWeakRef*>(&out.window)));
    if (!main) return TRUE;
    GdkSurface* mainSurface = gtk_native_get_surface(GTK_NATIVE(main));
    const auto type = gdk_event_get_event_type(event);
    const bool quits =
        (type == GDK_DELETE && surface && surface == mainSurface) ||
        (type == GDK_KEY_PRESS && gdk_key_event_matches(event, GDK_KEY_q, GDK_CONTROL_MASK) == GDK_KEY_MATCH_EXACT &&
         (surface != mainSurface || modalUpOver(main)));
    g_object_unref(main);
    if (quits) out.quit();
    return TRUE;
}

void backButtonPressed(GtkGestureClick* gesture, int, double x, double y, gpointer) {
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    WebKitWebView* view = webViewInFrontAt(GTK_WINDOW(window), x, y);
    if (!view) return;
    // The press is the window's, not the page's, wherever back is allowed or not.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    goBackWhereAllowed(view);
}

}  // namespace

WebKitWebView* webViewInFrontAt(GtkWindow* window, double x, double y) {
    if (!window) return nullptr;
    return enclosingWebView(gtk_widget_pick(GTK_WIDGET(window), x, y, GTK_PICK_DEFAULT));
}

WebKitWebView* backKeyTarget(GtkWindow* window) {
    if (!window) return nullptr;
    if (WebKitWebView* focused = enclosingWebView(gtk_window_get_focus(window))) {
        GtkWidget* w = GTK_WIDGET(focused);
        double x = 0, y = 0;
        if (gtk_widget_get_mapped(w) &&
            gtk_widget_translate_coordinates(w, GTK_WIDGET(window), gtk_widget_get_width(w) / 2.0,
                                             gtk_widget_get_height(w) / 2.0, &x, &y) &&
            webViewInFrontAt(window, x, y) == focused)
            return focused;
    }
    GtkWidget* root = GTK_WIDGET(window);
    return webViewInFrontAt(window, gtk_widget_get_width(root) / 2.0, gtk_widget_get_height(root) / 2.0);
}

bool goBackWhereAllowed(WebKitWebView* view) {
    if (!view) return false;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!settings || !webkit_settings_get_enable_back_forward_navigation_gestures(settings)) return false;
    if (!webkit_web_view_can_go_back(view)) return false;
    webkit_web_view_go_back(view);
    return true;
}

void installWindowShortcuts(GtkWindow* window, std::function<void()> quit) {
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Alt>Left"),
                                                          gtk_callback_action_new(backKey, nullptr, nullptr)));
    auto* quitData = new std::function<void()>(std::move(quit));
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>q"),
                                                          gtk_callback_action_new(
                                                              quitKey, quitData, +[](gpointer data) {
                                                                  delete static_cast<std::function<void()>*>(data);
                                                              })));
    gtk_widget_add_controller(GTK_WIDGET(window), shortcuts);

    // Closing the window ends the app the same way.
    g_signal_connect_data(
        window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
            const auto& quit = *static_cast<std::function<void()>*>(data);
            if (quit) quit();
            return TRUE;
        }),
        new std::function<void()>(*quitData),
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
    auto& out = wayOut();
    const bool first = !out.quit;
    g_weak_ref_set(&out.window, window);
    out.quit = *quitData;
    if (first) {
        g_type_class_unref(g_type_class_ref(GDK_TYPE_SURFACE));
        g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), 0, seeSurfaceEvent, nullptr, nullptr);
    }

    GtkGesture* back = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(back), 8);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(back), GTK_PHASE_CAPTURE);
    g_signal_connect(back, "pressed", G_CALLBACK(backButtonPressed), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(back));
}

void holdDebuggingKeysWhile(std::function<bool()> held) {
    const bool first = !debuggingHeld();
    debuggingHeld() = held ? std::move(held) : [] { return false; };
    if (!first) return;
    // The signal is GtkWindow's, known once its class is.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WINDOW));
    g_signal_override_class_handler("enable-debugging", GTK_TYPE_WINDOW, G_CALLBACK(enableDebugging));
}

}  // namespace twk::platform::desktop
