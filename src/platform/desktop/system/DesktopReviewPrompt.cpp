/*
 * Describes the application's GTK windows as scenes, and answers a review request with a console
 * line only. connectedScenes first picks at most one active window, then walks the list again to
 * give each window an identifier and a state measured against that choice.
 */
#include "platform/desktop/system/DesktopReviewPrompt.h"

#include <gtk/gtk.h>

#include "platform/Console.h"

namespace twk::platform::desktop {

std::vector<Scene> DesktopReviewPrompt::connectedScenes() const {
    std::vector<Scene> scenes;
    GtkApplication* app = options_.application ? options_.application() : nullptr;
    if (!app) return scenes;
    GList* windows = gtk_application_get_windows(app);
    // A window without a surface yet cannot be minimized, so visibility alone decides for it.
    auto shown = [](GtkWindow* window) {
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) return false;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        return !(surface && GDK_IS_TOPLEVEL(surface) &&
                 (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED));
    };
    // The focused window, else the shown window that had focus last (the
    // application lists its windows most recent first).
    GtkWindow* active = nullptr;
    // Both loops stop once active is set, so the second is a fallback; if no window is shown,
    // active stays null.
    for (GList* item = windows; item && !active; item = item->next)
        if (gtk_window_is_active(GTK_WINDOW(item->data)) && shown(GTK_WINDOW(item->data)))
            active = GTK_WINDOW(item->data);
    for (GList* item = windows; item && !active; item = item->next)
        if (shown(GTK_WINDOW(item->data))) active = GTK_WINDOW(item->data);
    unsigned index = 0;
    for (GList* item = windows; item; item = item->next, ++index) {
        auto* window = GTK_WINDOW(item->data);
        Scene scene;
        const unsigned id =
            GTK_IS_APPLICATION_WINDOW(window) ? gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window)) : 0;
        // Window id 3 gives "window-3". A window without an id uses its list position, so the
        // third becomes "window-1002", a name that changes with the list's order.
        scene.identifier = "window-" + std::to_string(id != 0 ? id : 1000 + index);
        if (!shown(window)) scene.activationState = Scene::ActivationState::background;
        else if (window == active) scene.activationState = Scene::ActivationState::foregroundActive;
        else scene.activationState = Scene::ActivationState::foregroundInactive;
        scene.isWindowScene = true;
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

void DesktopReviewPrompt::requestReview(const Scene& scene) {
    if (options_.console)
        options_.console->log("Review prompt: this system has no store rating prompt; nothing shown in " +
                              scene.identifier);
}

}  // namespace twk::platform::desktop
