#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "ui/Runtime.h"

namespace twk::platform::desktop {

// Makes (or hands out) the widget of a hosted platform view, e.g. the main
// web view's. Called once per hosted object: the host keeps the widget for as
// long as the object lives, so the object's widget is never made twice.
using PlatformViewProvider = std::function<GtkWidget*(const ui::PlatformViewArgs&)>;

struct GtkHostOptions {
    // Where named images are looked up ("name", "name@2x.png", "name.png", ...).
    std::filesystem::path resources{};
    // The window's safe-area insets (the app takes them from --safe-area).
    EdgeInsets safeArea{};
    // The size the runtime starts with, until the host's widget is allocated.
    // With a window, its default size is used when set.
    Size initialSize{390, 844};
    // Widgets for platform views, by their type name (`PlatformView(type, ...)`).
    std::map<std::string, PlatformViewProvider> platformViews{};
    // Told the host's size whenever it changes (for the window port).
    std::function<void(Size)> onSizeChange{};
    // The time, in seconds, that animations are played at in a frame of the
    // window's frame clock: the frame clock's own time when unset. A display
    // test sets a clock that advances one step per frame, so that a starved
    // machine still draws every step of a motion instead of skipping to its
    // end.
    std::function<double(GdkFrameClock*)> frameTime{};
    // The longest the window holds its previous frame over a platform widget
    // that moved into its place from beneath the root view and has not drawn
    // there yet (GtkHost::drawBeneath). A display test makes it long, so that
    // what it does during the hold does not race the hold's end.
    double frameHoldLimitSeconds = 2.0;
};

// Draws a view runtime's tree with GTK 4 widgets and keeps drawing it after
// each rebuild. Widgets are kept by node identity: one is made when an identity
// enters the tree, updated in place while it stays and destroyed when it
// leaves. Main thread only; the main queue must run on the GLib main loop.
//
// The host's widget is an overlay: the root view (inside the safe area, except
// where it ignores it), then presented sheets, covers and pushed screens as
// layers over it; toasts go on top (`layers()`). Alerts are message dialogs.
class GtkHost {
public:
    // Shows `root` as the whole content of `window`.
    GtkHost(GtkWindow* window, ui::Node root, GtkHostOptions options = {});
    // Draws `root` into the host's own widget (`widget()`), for the caller to
    // place in a container of its choice.
    explicit GtkHost(ui::Node root, GtkHostOptions options = {});
    ~GtkHost();
    GtkHost(const GtkHost&) = delete;
    GtkHost& operator=(const GtkHost&) = delete;

    ui::Runtime& runtime();
    GtkWidget* widget() const;
    // The overlay whose layers are the root view and presented content; toasts
    // are added on top of it.
    GtkOverlay* layers() const;
    void setSafeArea(EdgeInsets insets);

    // The outermost widget drawn for a node identity (what its parent holds),
    // and the widget of the node itself (label, box, button, ...); null when
    // the identity is not drawn.
    GtkWidget* widgetFor(const std::string& identity) const;
    GtkWidget* contentFor(const std::string& identity) const;
    // The outermost widget of the first node (tree order) with this
    // accessibility id; it carries the id as its widget name.
    GtkWidget* widgetById(const std::string& accessibilityId) const;

    // The message dialog of the alert shown now, or null.
    GtkWidget* alertDialog() const;
    // Presses the shown alert's button with this label; false when none.
    bool answerAlert(const std::string& label);
    // Ends the last presented sheet, cover or pushed screen, as a user would.
    bool dismissPresentation();
    // Runs the exit command of the screen in front, as Escape in the host's
    // window does; false when no screen has one.
    bool exitCommand();

    // Draws the widget of a platform view (the one its provider makes, which
    // a node showing the same object gets) beneath the root view until a node
    // shows it: realized, mapped and drawing, covered by the root view and
    // taking no input. The main web view is drawn so while the splash shows,
    // so that its page is loaded, laid out and painted when the main screen
    // comes. Moving it into the node's place then costs the engine one
    // repaint for its new place; meanwhile the window shows its previous
    // frame (`holdingFrame()`, at most the options' frameHoldLimitSeconds),
    // so the place is never seen empty. A click or key during the hold ends
    // it and reaches nothing: what the user saw is not what is beneath.
    void drawBeneath(const ui::PlatformViewArgs& args);
    // True while the window shows a frame held over the one drawn.
    bool holdingFrame() const;

    // Widgets made and destroyed for node content since the host started.
    struct Counts {
        std::size_t created = 0;
        std::size_t destroyed = 0;
        std::size_t renders = 0;
        // Frame-clock ticks installed now for animations (one per widget
        // that is moving or fading).
        std::size_t animating = 0;
    };
    Counts counts() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The system symbol names the host knows, as icon names of the desktop's icon
// theme ("xmark" -> "window-close-symbolic"); an unknown name gives
// "image-missing".
std::string iconNameForSymbol(const std::string& symbol);

}  // namespace twk::platform::desktop
