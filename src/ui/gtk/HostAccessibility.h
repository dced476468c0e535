#pragma once

// The GTK host's side of keyboards and screen readers: every control it draws
// (a button, a tapped node) has an accessible role and name, takes focus and
// activates with Enter and Space; Escape and Ctrl+W run the exit command of
// the screen in front.

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "ui/Node.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

// The accessible role of a record's outermost widget: a tab for a node marked
// as one, a button for another control, none (the widget's own) otherwise.
// A button node's widget is a button by itself.
std::optional<GtkAccessibleRole> controlRole(ui::NodeKind kind, const std::vector<const ui::Modifier*>& mods);

// Names the record's control, gives it its role while its widget is new, and
// lets a tapped node take focus and activate from the keyboard.
void syncAccessibility(const std::weak_ptr<GtkHost::Impl>& host, Record& r);
// Takes the record's keyboard activation off its widget.
void removeAccessibility(Record& r);

// Escape and Ctrl+W in `window` run the exit command of the host's screen in
// front (seen before the focused widget, so a page in a web view does not
// swallow them); with no screen in front they go on to the focused widget.
GtkEventController* addExitKeys(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host);

// Whether `control` (under `root`) is on the screen in front: a pointer
// pressed on the part of it that shows would reach it (nothing drawn over it
// takes the press first). A control scrolled out of its scroll view counts
// when the scroll view does.
bool inFront(GtkWidget* root, GtkWidget* control);
// Whether a click on `control` (under `root`) would reach it now: it is in
// front, and neither it nor what holds it lies under what is drawn over it or
// is held from readers (markCovered, holdFromReaders). An assistive tool's
// action on a control does nothing where this is false, as a click there
// would: a reader that kept a control's object from before a screen came
// over it does not run it behind that screen.
bool clickWouldReach(GtkWidget* root, GtkWidget* control);
// Hides from screen readers what under `root` only draws (colour layers,
// shapes, decorative pictures, spacing, and containers of nothing else), so
// that they hear the controls and the texts, and named pictures: a person acts
// on or reads those. A platform view's widget is left as its maker made it.
// The toolkit hides a widget with everything inside it, so a container
// holding a control stays. Run after each render.
void hideWhatOnlyDraws(GtkWidget* root);
// Hides `widget` from screen readers while it lies wholly under what is drawn
// over it (HostCovered.h), whatever it holds; whether that changed. A
// container left holding only such widgets is hidden by the next
// hideWhatOnlyDraws.
bool markCovered(GtkWidget* widget, bool covered);
// Hides `widget` from screen readers while `held`, whether covered or not: a
// page behind the start-up lock. The host alone says whether a reader meets a
// widget; once no longer held it is read again only if nothing covers it.
void holdFromReaders(GtkWidget* widget, bool held);
// Marks a widget that a platform view's provider made.
void markForeign(GtkWidget* widget);
bool isForeign(GtkWidget* widget);
// Marks a platform view's widget as one that takes the focus by its own rules
// though it is not focusable: a web view moves the focus into its page, to
// the page's first link on Tab and its last on Shift+Tab, or declines it.
void takesFocusByItsOwnRules(GtkWidget* widget);
// The controls under `root` the keyboard can move to, in reading order (top
// to bottom by their centres, then along the line, a control before the
// controls inside it): focusable or taking the focus by its own rules, shown
// and in front.
std::vector<GtkWidget*> controlsInReadingOrder(GtkWidget* root);
// Tab and Shift+Tab (and the arrow keys, as next and previous) in `window`
// move the focus through `controlsInReadingOrder` of its child, scrolling the
// new control into view (past one that declines it); nothing covered or drawn
// beneath is reached. Returns
// the handler's id on the window.
gulong moveFocusInReadingOrder(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host);
// Where a web view's engine hands the keyboard on past its page's end (it
// moves the focus itself, onto a helper widget of its own that shows nothing
// and would keep every key after), the focus stays on the web view, and the
// Tab the page did not use goes on in reading order. Returns the handler's id
// on the window.
gulong keepFocusOffPageHelpers(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host);
// The same two for a window the host does not draw (the in-app browser:
// its toolbar's buttons over its page): Tab and Shift+Tab go round the
// controls of its child in reading order and through `page` (a web view,
// which takes the focus by its own rules; may be null), into the page at its
// first or last link and on past its ends, both ways.
void keyboardInReadingOrder(GtkWindow* window, GtkWidget* page);
// Takes the focus off a control under `root` that is no longer in front (a
// screen came over it), so that no key reaches what the user cannot see, and
// puts it on the first control in reading order of what is in front, once
// there is one; gives it back to that control once it is in front again (the
// screen over it closed), as the host's own move: not taken for a page's
// engine handing the keyboard on (keepFocusOffPageHelpers). Where the control
// on that screen left the window too (it slid out as the screen closed), the
// latest of those controls in front again gets it.
// Called after each frame drawn while screens may move (a sheet slides in
// and out without a render).
void keepFocusInFront(GtkWindow* window, GtkWidget* root);

}  // namespace twk::platform::desktop::host
