#include "platform/desktop/system/GtkPresenter.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <string_view>

#include "platform/Console.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemServices.h"
#include "platform/WebNavigation.h"
#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/system/DefaultApplication.h"
#include "platform/desktop/system/InAppBrowserWindow.h"
#include "platform/desktop/system/SecretEntry.h"
#include "platform/desktop/system/WindowCloseKeys.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

namespace {

// Runs `fn` on each "clicked" of `button`; the function lives as long as the button.
void onClicked(GtkWidget* button, std::function<void()> fn) {
    g_signal_connect_data(
        button, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
        new std::function<void()>(std::move(fn)),
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
}

Size windowSize(GtkWindow* window) {
    int width = gtk_widget_get_width(GTK_WIDGET(window));
    int height = gtk_widget_get_height(GTK_WIDGET(window));
    if (width <= 0 || height <= 0) gtk_window_get_default_size(window, &width, &height);
    return Size{static_cast<double>(std::max(width, 0)), static_cast<double>(std::max(height, 0))};
}

// Wraps `label` between words, and a word wider than its line between
// letters, adding nothing: Pango puts a hyphen where it breaks a word, and a
// file name copied from the screen then was not the file's name.
void wrapAddingNothing(GtkWidget* label) {
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    PangoAttrList* own = gtk_label_get_attributes(GTK_LABEL(label));
    PangoAttrList* attributes = own ? pango_attr_list_copy(own) : pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
}

// --- what a screen reader hears ---------------------------------------------

// What a screen reader says after the name of the button that Return presses.
// GTK 4.8 gives a window's default widget no accessible state (AT-SPI's
// "default" is not among the states it can set), so the mark is the button's
// description.
constexpr const char* kDefaultButtonDescription = "Default button";

// A button made from a label text (a dialog's, or one with an access key)
// reads that text twice in GTK 4.8: GTK gives the button the text as its
// accessible label (the access key's underscore included) and has it labelled
// by the label inside it as well, and a name joins both. Without the first, the
// button is read once, by the text its label shows.
void readOnceByItsLabel(GtkWidget* button) {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL);
}

// Marks `button` as the one Return presses in its window, for the eye (the
// window's default widget) and for a screen reader.
void makeDefault(GtkWindow* window, GtkWidget* button) {
    gtk_window_set_default_widget(window, button);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   kDefaultButtonDescription, -1);
}

// How much of its first text a dialog and its scrolled pane are named by: a
// screen reader says a name before what is in it, and a page's text of
// thousands of characters was read whole as the dialog's name, again as the
// pane's, and then as itself.
constexpr std::size_t kNameBytes = 160;

// Names `accessible` (a dialog, its pane) by what `label` shows, its start
// when it is long. A window without a title carries an empty accessible
// label, which a name would join in front of the label's text.
void nameBy(GtkAccessible* accessible, GtkWidget* label) {
    const char* text = gtk_label_get_text(GTK_LABEL(label));
    if (std::string_view(text).size() <= kNameBytes) {
        gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL);
        gtk_accessible_update_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
        return;
    }
    gtk_accessible_reset_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   blankedLineBreaks(shortenedText(text, kNameBytes)).c_str(), -1);
}

// Shows `window` with the focus on `first`. Set once the window is shown:
// given before, GTK 4.8 made a dialog's accessible without its role (read as
// a filler). Shown, the window gave the focus to the first control in it, and
// a selectable label that took it selected its whole text, which stays
// selected when the focus moves on.
void presentFocused(GtkWindow* window, GtkWidget* first) {
    gtk_window_present(window);
    if (!first) return;
    GtkWidget* taken = gtk_window_get_focus(window);
    if (taken != first && GTK_IS_LABEL(taken)) gtk_label_select_region(GTK_LABEL(taken), 0, 0);
    gtk_window_set_focus(window, first);
}

// --- alerts -----------------------------------------------------------------

// How wide an alert's texts are at most, in characters, where there is room.
constexpr int kAlertTextWidthChars = 60;
// The least height an alert's scrolled texts keep, in pixels.
constexpr int kAlertLeastTextHeight = 64;

// The dialog's title and message in a scrolled window of their own.
struct AlertTexts {
    GtkWidget* scroller = nullptr;
    GtkWidget* column = nullptr;  // the labels, inside the scroller
};

// Puts the labels of the dialog's message area (its title and message) into
// a scrolled window in their place, and lets them break a line anywhere when
// a word is wider than the dialog: a page's unbreakable word (or a row of
// no-break spaces) must not make the dialog wider than its window. Returns
// no scroller when the area holds no label.
AlertTexts scrollTexts(GtkWidget* area) {
    std::vector<GtkWidget*> labels;
    for (GtkWidget* c = gtk_widget_get_first_child(area); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_LABEL(c)) labels.push_back(c);
    if (labels.empty()) return {};
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, gtk_box_get_spacing(GTK_BOX(area)));
    for (GtkWidget* label : labels) {
        wrapAddingNothing(label);
        gtk_label_set_max_width_chars(GTK_LABEL(label), kAlertTextWidthChars);
        g_object_ref(label);
        gtk_box_remove(GTK_BOX(area), label);
        gtk_box_append(GTK_BOX(column), label);
        g_object_unref(label);
    }
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_name(scroller, "twk-alert-texts");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);
    // The bars are the pointer's: a screen reader moves through the texts
    // themselves, and would call the bars by their types' names
    // ("GtkScrollbar", "GtkRange").
    for (GtkWidget* bar : {gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(scroller)),
                           gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scroller))})
        if (bar) gtk_accessible_update_state(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_prepend(GTK_BOX(area), scroller);
    return {scroller, column};
}

// How far below the window's top a page's alert's message starts, under the
// alert's empty title: one empty line of the title's font, and the spacing
// between the texts. A title set at the very top, the window's frame right
// over it, looked cramped.
int roomOfAnEmptyTitle(GtkWidget* title, int spacing) {
    const auto line = GObjectPtr<PangoLayout>::adopt(gtk_widget_create_pango_layout(title, ""));
    int height = 0;
    pango_layout_get_pixel_size(line.get(), nullptr, &height);
    return height + spacing;
}

// The first label in `column` that shows a text (an alert's title may be
// empty, its message then stands first); null when none does.
GtkWidget* firstText(GtkWidget* column) {
    for (GtkWidget* c = column ? gtk_widget_get_first_child(column) : nullptr; c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_LABEL(c) && gtk_widget_get_visible(c) && *gtk_label_get_text(GTK_LABEL(c))) return c;
    return nullptr;
}

// Hides from screen readers the labels in `column` that show no text: a
// page's alert keeps its empty title for the room it leaves above the
// message, and a reader would call it by its type's name ("GtkLabel").
void hideEmptyTexts(GtkWidget* column) {
    for (GtkWidget* c = column ? gtk_widget_get_first_child(column) : nullptr; c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_LABEL(c) && !*gtk_label_get_text(GTK_LABEL(c)))
            gtk_accessible_update_state(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// The last label in `column` that shows a text: an alert's message, else its
// title; null when none does.
GtkWidget* lastText(GtkWidget* column) {
    GtkWidget* last = nullptr;
    for (GtkWidget* c = column ? gtk_widget_get_first_child(column) : nullptr; c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_LABEL(c) && gtk_widget_get_visible(c) && *gtk_label_get_text(GTK_LABEL(c))) last = c;
    return last;
}

// The keyboard stops on the scrolled texts only while they scroll, so that a
// person can scroll them with the keys there; a screen reader then reads the
// pane by the first text in it (the dialog's title, else its message). Left
// to GTK, Tab stopped on the pane in every dialog, where it did nothing, and a
// reader met a scroll pane without a name. Set once the dialog is shown, as
// its focus is (presentFocused).
void stopOnTextsWhileTheyScroll(const AlertTexts& texts) {
    if (!texts.scroller) return;
    constexpr const char* kNamedBy = "twk-alert-texts-named-by";
    g_object_set_data(G_OBJECT(texts.scroller), kNamedBy, firstText(texts.column));
    auto follow = +[](GtkAdjustment* rows, gpointer data) {
        auto* scroller = GTK_WIDGET(data);
        const bool scrolls =
            gtk_adjustment_get_upper(rows) - gtk_adjustment_get_lower(rows) > gtk_adjustment_get_page_size(rows) + 0.5;
        if (scrolls == gtk_widget_get_can_focus(scroller)) return;
        // Not only not focusable: a scrolled window that cannot take the
        // focus still tells Tab it took it, and Tab then stopped on nothing.
        gtk_widget_set_can_focus(scroller, scrolls);
        gtk_widget_set_focusable(scroller, scrolls);
        auto* first = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(scroller), kNamedBy));
        if (scrolls && first) {
            nameBy(GTK_ACCESSIBLE(scroller), first);
        } else if (first) {
            gtk_accessible_reset_relation(GTK_ACCESSIBLE(scroller), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
            gtk_accessible_reset_property(GTK_ACCESSIBLE(scroller), GTK_ACCESSIBLE_PROPERTY_LABEL);
        }
    };
    follow(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(texts.scroller)), texts.scroller);
    g_signal_connect_object(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(texts.scroller)), "changed",
                            G_CALLBACK(follow), texts.scroller, GConnectFlags{});
}

// An alert's text field as the dialog shows it, for the eye and for a screen
// reader. A secure one is a password entry: AT-SPI reads that kind alone as a
// password field ("password text"), a hidden entry's text as plain text; it
// keeps the typed password from readers (SecretEntry.h). GTK 4.8 names
// neither kind by its placeholder (a reader hears "GtkEntry"), so a field is
// named by its placeholder, else by the text that asks for it.
GtkWidget* alertField(const AlertTextField& field, GtkWidget* asking) {
    GtkWidget* entry = nullptr;
    if (field.secureEntry) {
        entry = secretEntryNew();
        g_object_set(entry, "placeholder-text", field.placeholder.c_str(), "activates-default", TRUE, nullptr);
    } else {
        entry = gtk_entry_new();
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field.placeholder.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    }
    gtk_editable_set_text(GTK_EDITABLE(entry), field.text.c_str());
    if (!field.placeholder.empty())
        gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, field.placeholder.c_str(),
                                       -1);
    else if (asking)
        gtk_accessible_update_relation(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_RELATION_LABELLED_BY, asking, nullptr, -1);
    return entry;
}

// The room a window over `parent` has (an alert, the share window): the
// parent window's size, within the screen it is on (for a window as large as
// the screen or larger).
Size roomOver(GtkWindow* parent) {
    Size room = parent ? windowSize(parent) : Size{};
    GdkDisplay* display = parent ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
    if (!display) return room;
    GdkMonitor* monitor = nullptr;
    if (GdkSurface* surface = parent ? gtk_native_get_surface(GTK_NATIVE(parent)) : nullptr)
        monitor = gdk_display_get_monitor_at_surface(display, surface);
    GListModel* monitors = gdk_display_get_monitors(display);
    GObjectPtr<GdkMonitor> first;
    if (!monitor && g_list_model_get_n_items(monitors) > 0) {
        first = GObjectPtr<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
        monitor = first.get();
    }
    if (!monitor) return room;
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);
    if (room.width <= 0 || room.width > screen.width) room.width = screen.width;
    if (room.height <= 0 || room.height > screen.height) room.height = screen.height;
    return room;
}

// How wide the scrolled texts are in `dialog` when it is `width` wide:
// what lies around them is as wide whatever the width, and is measured with
// the texts made wider than anything else in the dialog.
int alertTextsWidth(GtkWindow* dialog, GtkWidget* scroller, int width) {
    constexpr int kProbe = 100000;
    int requestedWidth = -1, requestedHeight = -1;
    gtk_widget_get_size_request(scroller, &requestedWidth, &requestedHeight);
    gtk_widget_set_size_request(scroller, kProbe, requestedHeight);
    int natural = 0;
    gtk_widget_measure(GTK_WIDGET(dialog), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    gtk_widget_set_size_request(scroller, requestedWidth, requestedHeight);
    return std::max(1, width - (natural - kProbe));
}

// Keeps `dialog` (an alert, or the share window without scrolled texts)
// within the room it has over `parent`: no wider (its texts wrap instead), as
// tall as its texts need at that width, and no taller than the room while an
// alert's texts can scroll.
void fitOverParent(GtkWindow* dialog, GtkWindow* parent, const AlertTexts& texts = {}) {
    const Size room = roomOver(parent);
    if (room.width <= 0 || room.height <= 0) return;
    // Realised first, so that what the window draws around its content counts.
    gtk_widget_realize(GTK_WIDGET(dialog));
    int least = 0, natural = 0;
    gtk_widget_measure(GTK_WIDGET(dialog), GTK_ORIENTATION_HORIZONTAL, -1, &least, &natural, nullptr, nullptr);
    const int width = std::max(least, std::min(natural, static_cast<int>(room.width)));
    if (texts.scroller) {
        auto* scroller = GTK_SCROLLED_WINDOW(texts.scroller);
        // What the dialog needs besides its texts, at that width.
        gtk_scrolled_window_set_min_content_height(scroller, -1);
        gtk_scrolled_window_set_max_content_height(scroller, 1);
        int rest = 0;
        gtk_widget_measure(GTK_WIDGET(dialog), GTK_ORIENTATION_VERTICAL, width, nullptr, &rest, nullptr, nullptr);
        const int most = std::max(kAlertLeastTextHeight, static_cast<int>(room.height) - rest);
        // A scrolled window asks its content's height without a width, which
        // for wrapped texts is the height of their widest lines: fewer lines
        // than at the dialog's width, and the last went under the buttons.
        // The texts get the height they need at the width they are given.
        int needed = 0;
        gtk_widget_measure(texts.column, GTK_ORIENTATION_VERTICAL, alertTextsWidth(dialog, texts.scroller, width),
                           nullptr, &needed, nullptr, nullptr);
        gtk_scrolled_window_set_max_content_height(scroller, most);
        gtk_scrolled_window_set_min_content_height(scroller, std::min(needed, most));
    }
    // Left to itself, the window would take the height its content needs at
    // its natural width, not at this one.
    int height = 0;
    gtk_widget_measure(GTK_WIDGET(dialog), GTK_ORIENTATION_VERTICAL, width, &least, &height, nullptr, nullptr);
    gtk_window_set_default_size(dialog, width, std::max(least, std::min(height, static_cast<int>(room.height))));
}

// Owned by its dialog; answers exactly once, however the dialog goes away.
struct PendingAlert {
    Alert alert;
    std::vector<GObjectPtr<GtkEditable>> fields;  // referenced, so they can be read while the dialog is disposed
    std::shared_ptr<MainQueue> queue;
    bool answered = false;

    void finish(std::optional<std::size_t> action) {
        if (answered) return;
        answered = true;
        std::vector<std::string> texts;
        for (const auto& field : fields) texts.emplace_back(typedText(GTK_WIDGET(field.get())));
        if (!action || *action >= alert.actions.size()) return;
        auto handler = alert.actions[*action].handler;
        if (!handler) return;
        if (queue) queue->async([handler = std::move(handler), texts = std::move(texts)] { handler(texts); });
        else handler(texts);
    }
};

void onAlertResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<PendingAlert*>(data);
    const auto count = static_cast<int>(pending->alert.actions.size());
    pending->finish(response >= 0 && response < count ? std::optional<std::size_t>(response)
                                                      : closingActionIndex(pending->alert));
    gtk_window_destroy(GTK_WINDOW(dialog));
}

void onAlertDestroy(GtkWidget*, gpointer data) {
    auto* pending = static_cast<PendingAlert*>(data);
    pending->finish(closingActionIndex(pending->alert));
}

// --- share sheet ------------------------------------------------------------

// How much of a shared link or text its label is given ("..." follows a cut).
constexpr std::size_t kShownShareValueBytes = 1024;

struct ShareContext {
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<SystemServices> system;
    std::shared_ptr<Console> console;
    GtkWindow* parent = nullptr;  // weak: the host window
    void log(const std::string& line) const {
        if (console) console->log(line);
    }
};

void launchFile(const std::shared_ptr<ShareContext>& context, const std::string& path) {
    const auto uri = GText::adopt(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) {
        context->log("Share: cannot open " + path + ": not an absolute path");
        return;
    }
    GErrorPtr error;
    const auto launch =
        GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(gdk_display_get_default()));
    if (!launchDefaultApplication(uri.get(), G_APP_LAUNCH_CONTEXT(launch.get()), error.out()))
        context->log("Share: cannot open " + path + ": " + (error ? error->message : "no application"));
}

struct SaveJob {
    std::shared_ptr<ShareContext> context;
    std::string source;
    std::string target{};  // a local path; empty for another kind of place
};

void saveFileAs(const std::shared_ptr<ShareContext>& context, const std::string& path) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save File", context->parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), GText::adopt(g_path_get_basename(path.c_str())).get());
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
            // The chooser was made for this one answer.
            const auto chooser = GObjectPtr<GtkNativeDialog>::adopt(dialog);
            auto* job = static_cast<SaveJob*>(data);
            if (response == GTK_RESPONSE_ACCEPT) {
                const auto target = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
                const auto source = GObjectPtr<GFile>::adopt(g_file_new_for_path(job->source.c_str()));
                auto* copy = new SaveJob(*job);
                if (const auto path = GText::adopt(g_file_get_path(target.get()))) copy->target = path.get();
                // The copy is the user's file, not the app's: not the mode of
                // the app's private one, but what the user's mask gives.
                g_file_copy_async(
                    source.get(), target.get(),
                    GFileCopyFlags(G_FILE_COPY_OVERWRITE | G_FILE_COPY_TARGET_DEFAULT_PERMS), G_PRIORITY_DEFAULT,
                    nullptr, nullptr, nullptr,
                    +[](GObject* object, GAsyncResult* result, gpointer data) {
                        std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
                        GErrorPtr error;
                        if (!g_file_copy_finish(G_FILE(object), result, error.out())) {
                            job->context->log("Share: cannot save " + job->source + ": " + error->message);
                            return;
                        }
                        if (!job->target.empty()) giveUserFileMode(job->target);
                    },
                    copy);
            }
        }),
        new SaveJob{context, path}, +[](gpointer data, GClosure*) { delete static_cast<SaveJob*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

GtkWidget* shareButton(GtkWidget* row, const char* label, const char* name, GtkWindow* sheet,
                       std::function<void()> action) {
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    gtk_widget_set_name(button, name);
    readOnceByItsLabel(button);
    onClicked(button, [sheet, action = std::move(action)] {
        // The sheet goes first (an action may open a window of its own), and
        // takes this function with it: keep the action.
        auto run = action;
        gtk_window_destroy(sheet);
        run();
    });
    gtk_box_append(GTK_BOX(row), button);
    return button;
}

GtkWindow* buildShareWindow(GtkWindow* parent, const ShareSheet& sheet, const std::shared_ptr<ShareContext>& context) {
    // Read as the dialog it is (a window's role is given only as it is made).
    GtkWidget* window =
        GTK_WIDGET(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
    gtk_widget_set_name(window, "twk-share-sheet");
    gtk_window_set_title(GTK_WINDOW(window), "Share");
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    auto* sheetWindow = GTK_WINDOW(window);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 16);
    gtk_widget_set_margin_bottom(box, 16);
    gtk_widget_set_margin_start(box, 16);
    gtk_widget_set_margin_end(box, 16);
    gtk_window_set_child(sheetWindow, box);

    GtkWidget* firstAction = nullptr;
    for (const ShareItem& item : sheet.items) {
        // The label shows four lines at most: a page's text of many megabytes
        // is cut long before the label would lay it all out. Copying takes
        // the whole value.
        std::string shown = shortenedText(item.value, kShownShareValueBytes);
        if (item.kind == ShareItem::Kind::file) {
            shown = GText::adopt(g_path_get_basename(item.value.c_str())).get();
        }
        GtkWidget* label = gtk_label_new(shown.c_str());
        wrapAddingNothing(label);
        gtk_label_set_lines(GTK_LABEL(label), 4);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        gtk_box_append(GTK_BOX(box), label);

        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_append(GTK_BOX(box), row);
        const std::string value = item.value;
        switch (item.kind) {
            case ShareItem::Kind::url:
                shareButton(row, "Copy _Link", "twk-share-copy-link", sheetWindow, [context, value] {
                    if (context->pasteboard) context->pasteboard->setString(value);
                });
                shareButton(row, "_Open in Browser", "twk-share-open-link", sheetWindow, [context, value] {
                    if (context->system) context->system->openUrl(value);
                });
                break;
            case ShareItem::Kind::text:
                shareButton(row, "_Copy Text", "twk-share-copy-text", sheetWindow, [context, value] {
                    if (context->pasteboard) context->pasteboard->setString(value);
                });
                break;
            case ShareItem::Kind::file:
                shareButton(row, "_Open", "twk-share-open-file", sheetWindow,
                            [context, value] { launchFile(context, value); });
                shareButton(row, "_Save As…", "twk-share-save-file", sheetWindow,
                            [context, value] { saveFileAs(context, value); });
                break;
        }
        if (!firstAction) firstAction = gtk_widget_get_first_child(row);
    }

    GtkWidget* close = gtk_button_new_with_mnemonic("_Close");
    gtk_widget_set_name(close, "twk-share-close");
    readOnceByItsLabel(close);
    gtk_widget_set_halign(close, GTK_ALIGN_END);
    onClicked(close, [sheetWindow] { gtk_window_destroy(sheetWindow); });
    gtk_box_append(GTK_BOX(box), close);

    // Return, and the focus it opens with, are on the first item's first
    // action (see presentShareSheet).
    if (firstAction) makeDefault(sheetWindow, firstAction);
    // The keys run none of its actions.
    closeOnEscapeAndCtrlW(sheetWindow);
    // A long name or link wraps inside the window rather than widening it
    // past the app's.
    fitOverParent(sheetWindow, parent);
    return sheetWindow;
}

}  // namespace

bool isInAppBrowserUrl(const std::string& url) { return isWebAddressText(url); }

GtkPresenter::GtkPresenter(Options options) : options_(std::move(options)) {}

GtkPresenter::~GtkPresenter() {
    for (GtkWindow* window : browsers_) g_signal_handlers_disconnect_by_data(window, this);
}

GtkWindow* GtkPresenter::hostWindow(PresentationHost which) const {
    if (which == PresentationHost::keyWindowTop && !browsers_.empty()) return browsers_.back();
    return options_.mainWindow ? options_.mainWindow() : nullptr;
}

std::optional<HostInfo> GtkPresenter::host(PresentationHost which) const {
    if (GtkWindow* window = hostWindow(which)) return HostInfo{windowSize(window)};
    if (testMode()) return HostInfo{options_.scriptedHostSize};
    return std::nullopt;
}

void GtkPresenter::record(const nlohmann::json& line) {
    if (!options_.script || options_.script->record.empty()) return;
    if (!appendLine(options_.script->record, line.dump()))
        log("Test dialogs: cannot write " + options_.script->record.string());
}

void GtkPresenter::log(const std::string& line) const {
    if (options_.console) options_.console->log(line);
}

void GtkPresenter::answerScripted(PresentationHost on, const Alert& alert) {
    if (alert.onShown) alert.onShown();
    const AlertOutcome outcome = scriptedOutcome(alert, options_.script->next());
    record(alertRecord(on, alert, outcome));
    if (!outcome.action) return;
    auto handler = alert.actions[*outcome.action].handler;
    if (!handler) return;
    if (options_.queue)
        options_.queue->async([handler = std::move(handler), texts = outcome.fieldTexts] { handler(texts); });
    else handler(outcome.fieldTexts);
}

void GtkPresenter::presentAlert(PresentationHost on, Alert alert, bool) {
    if (!host(on)) return;
    if (testMode()) return answerScripted(on, alert);
    turns_.whenFree([this, on, alert = std::move(alert)]() mutable { showAlert(on, std::move(alert)); });
}

void GtkPresenter::presentAlertAtOnce(PresentationHost on, Alert alert) {
    if (!host(on)) return;
    if (testMode()) return answerScripted(on, alert);
    showAlert(on, std::move(alert));
}

void GtkPresenter::showAlert(PresentationHost on, Alert alert) {
    // The host may have gone while the alert waited (the app ending).
    if (!host(on)) return;
    GtkWindow* parent = hostWindow(on);
    // An absent title differs from an empty one: without a title the message
    // is the dialog's main text.
    const bool titled = alert.title.has_value();
    const std::string primary = titled ? *alert.title : alert.message.value_or("");
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", primary.c_str());
    gtk_widget_set_name(dialog, "twk-alert");
    if (titled && alert.message)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message->c_str());

    auto* pending = new PendingAlert{std::move(alert), {}, options_.queue, false};
    g_object_set_data_full(
        G_OBJECT(dialog), "twk-alert", pending, +[](gpointer data) { delete static_cast<PendingAlert*>(data); });

    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    // The texts scroll when they are taller than the window has room for; the
    // site line and the fields stay in view around them.
    const AlertTexts texts = scrollTexts(area);
    // A message without a title (a page's confirm or prompt) stands where a
    // page's alert has its message: under an empty title as the alert's, a
    // line of the title's style (GTK styles a title so beside a message).
    if (!titled && !pending->alert.origin && texts.column) {
        GtkWidget* room = gtk_label_new("");
        gtk_widget_add_css_class(room, "title");
        gtk_box_prepend(GTK_BOX(texts.column), room);
    }
    hideEmptyTexts(texts.column);
    // A title that stands first keeps the room above it that a page's alert
    // has above its message (under the alert's empty title).
    if (titled && !pending->alert.title->empty() && !pending->alert.origin && texts.scroller)
        gtk_widget_set_margin_top(texts.scroller, roomOfAnEmptyTitle(gtk_widget_get_first_child(texts.column),
                                                                     gtk_box_get_spacing(GTK_BOX(area))));
    // The site that asks stands first, on a line of its own, so a page cannot
    // pass its prompt off as another site's.
    if (pending->alert.origin) {
        GtkWidget* origin = gtk_label_new(pending->alert.origin->c_str());
        gtk_widget_set_name(origin, "twk-alert-origin");
        gtk_widget_set_margin_top(origin, 6);
        gtk_label_set_selectable(GTK_LABEL(origin), TRUE);
        wrapAddingNothing(origin);
        gtk_label_set_max_width_chars(GTK_LABEL(origin), kAlertTextWidthChars);
        gtk_box_prepend(GTK_BOX(area), origin);
    }
    // A field without a placeholder is asked for by the message (a page's
    // prompt), else by the title.
    GtkWidget* asking = lastText(texts.column);
    for (std::size_t i = 0; i < pending->alert.textFields.size(); ++i) {
        GtkWidget* entry = alertField(pending->alert.textFields[i], asking);
        gtk_widget_set_name(entry, ("twk-alert-field-" + std::to_string(i)).c_str());
        gtk_box_append(GTK_BOX(area), entry);
        pending->fields.push_back(GObjectPtr<GtkEditable>::ref(GTK_EDITABLE(entry)));
    }

    const auto& actions = pending->alert.actions;
    std::optional<int> preferred;
    std::vector<GtkWidget*> buttons;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        buttons.push_back(gtk_dialog_add_button(GTK_DIALOG(dialog), actions[i].title.c_str(), static_cast<int>(i)));
        if (actions[i].style == AlertAction::Style::destructive)
            gtk_widget_add_css_class(buttons.back(), "destructive-action");
        if (actions[i].style == AlertAction::Style::defaultStyle && !preferred) preferred = static_cast<int>(i);
    }
    // An alert without buttons still needs a way out; it runs no handler.
    if (actions.empty()) {
        buttons.push_back(gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK));
        preferred = GTK_RESPONSE_OK;
    }
    for (GtkWidget* button : buttons) readOnceByItsLabel(button);
    if (preferred) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), *preferred);
        makeDefault(GTK_WINDOW(dialog), gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), *preferred));
    }
    // Named by what it says first (its title, else its message).
    if (GtkWidget* first = firstText(texts.column)) nameBy(GTK_ACCESSIBLE(dialog), first);

    g_signal_connect(dialog, "response", G_CALLBACK(onAlertResponse), pending);
    g_signal_connect(dialog, "destroy", G_CALLBACK(onAlertDestroy), pending);
    closeOnEscapeAndCtrlW(GTK_WINDOW(dialog));
    fitOverParent(GTK_WINDOW(dialog), parent, texts);
    // Opened on what the user answers with: the first field, else the button
    // Return presses, else the one closing it presses.
    const auto closing = closingActionIndex(pending->alert);
    turns_.take(GTK_WINDOW(dialog));
    presentFocused(GTK_WINDOW(dialog), !pending->fields.empty() ? GTK_WIDGET(pending->fields.front().get())
                                       : preferred              ? gtk_window_get_default_widget(GTK_WINDOW(dialog))
                                       : closing                ? buttons[*closing]
                                                                : nullptr);
    stopOnTextsWhileTheyScroll(texts);
    if (const auto shown = pending->alert.onShown) shown();
}

void GtkPresenter::presentShareSheet(PresentationHost on, ShareSheet sheet, bool) {
    if (!host(on) || sheet.items.empty()) return;
    if (testMode()) {
        record(shareSheetRecord(on, sheet));
        return;
    }
    turns_.whenFreeForSheet([this, on, sheet = std::move(sheet)] { showShareSheet(on, sheet); },
                            [this](const std::string& line) { log(line); });
}

void GtkPresenter::showShareSheet(PresentationHost on, const ShareSheet& sheet) {
    if (!host(on)) return;
    auto context = std::make_shared<ShareContext>(
        ShareContext{options_.pasteboard, options_.system, options_.console, hostWindow(on)});
    // Opened on the button Return presses: a selectable label that took the
    // first focus would open with its text selected.
    GtkWindow* window = buildShareWindow(hostWindow(on), sheet, context);
    turns_.take(window);
    presentFocused(window, gtk_window_get_default_widget(window));
}

void GtkPresenter::presentInAppBrowser(PresentationHost on, const std::string& url, bool) {
    if (!host(on)) return;
    if (!isInAppBrowserUrl(url)) {
        // On one line, and short: the text may hold line breaks of its own.
        log("In-app browser: only http and https pages open here; not opening " +
            blankedLineBreaks(shortenedText(url, 512)));
        return;
    }
    if (testMode()) {
        record(inAppBrowserRecord(on, url));
        return;
    }
    GtkWindow* window = buildInAppBrowserWindow(hostWindow(on), url, options_.keyboardOrder);
    browsers_.push_back(window);
    g_signal_connect(window, "destroy", G_CALLBACK(onBrowserDestroyed), this);
    gtk_window_present(window);
}

void GtkPresenter::onBrowserDestroyed(GtkWindow* window, GtkPresenter* self) { std::erase(self->browsers_, window); }

namespace {

// GtkPresenter's alerts at once, its other presentations as they come.
class AtOncePresenter final : public Presenter {
public:
    explicit AtOncePresenter(std::shared_ptr<GtkPresenter> inner) : inner_(std::move(inner)) {}
    std::optional<HostInfo> host(PresentationHost which) const override { return inner_->host(which); }
    void presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) override {
        inner_->presentShareSheet(on, std::move(sheet), animated);
    }
    void presentAlert(PresentationHost on, Alert alert, bool) override {
        inner_->presentAlertAtOnce(on, std::move(alert));
    }
    void presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) override {
        inner_->presentInAppBrowser(on, url, animated);
    }

private:
    std::shared_ptr<GtkPresenter> inner_;
};

}  // namespace

std::shared_ptr<Presenter> GtkPresenter::atOnce(std::shared_ptr<GtkPresenter> presenter) {
    return std::make_shared<AtOncePresenter>(std::move(presenter));
}

}  // namespace twk::platform::desktop
