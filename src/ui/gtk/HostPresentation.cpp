#include "ui/gtk/HostPresentation.h"

#include <functional>
#include <set>
#include <unordered_set>

#include "ui/gtk/HostFocusRing.h"
#include "ui/gtk/HostGestures.h"
#include "ui/gtk/HostImpl.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;

namespace {

// What a screen reader says after the name of the button that Return presses.
// GTK 4.8 gives a window's default widget no accessible state (AT-SPI's
// "default" is not among the states it can set), so the mark is the button's
// description.
constexpr const char* kDefaultButtonDescription = "Default button";

// Keeps the room above a title that a page's alert (the desktop presenter's)
// has above its message, under its empty title: one empty line of the
// title's font and the spacing between the texts. A title set at the very
// top, the window's frame right over it, looked cramped.
void leaveRoomAboveTheTitle(GtkMessageDialog* dialog) {
    GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
    GtkWidget* title = gtk_widget_get_first_child(area);
    if (!GTK_IS_LABEL(title) || !*gtk_label_get_text(GTK_LABEL(title))) return;
    PangoLayout* line = gtk_widget_create_pango_layout(title, "");
    int height = 0;
    pango_layout_get_pixel_size(line, nullptr, &height);
    g_object_unref(line);
    gtk_widget_set_margin_top(title, height + gtk_box_get_spacing(GTK_BOX(area)));
}

// Makes an alert read as it shows. The dialog is named by its first text (its
// title, else its message); a window without a title carries an empty
// accessible label, which a name would join in front of that text. A dialog's
// button reads its text twice in GTK 4.8 (GTK gives it the text as its
// accessible label and has it labelled by the label inside it too, and a name
// joins both): without the first, once. The button Return presses is marked
// as such. Returns that button.
GtkWidget* makeReadable(GtkDialog* dialog, int defaultResponse) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    for (GtkWidget* c = gtk_widget_get_first_child(area); c; c = gtk_widget_get_next_sibling(c)) {
        if (!GTK_IS_LABEL(c) || !gtk_widget_get_visible(c) || !*gtk_label_get_text(GTK_LABEL(c))) continue;
        gtk_accessible_reset_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_LABEL);
        gtk_accessible_update_relation(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_RELATION_LABELLED_BY, c, nullptr, -1);
        break;
    }
    for (int response = 0; GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response); ++response)
        gtk_accessible_reset_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL);
    GtkWidget* preferred = gtk_dialog_get_widget_for_response(dialog, defaultResponse);
    if (!preferred) return nullptr;
    gtk_dialog_set_default_response(dialog, defaultResponse);
    gtk_accessible_update_property(GTK_ACCESSIBLE(preferred), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   kDefaultButtonDescription, -1);
    return preferred;
}

}  // namespace

namespace host {

void collectShown(const ui::Node& node, std::vector<ShownPresentation>& shown, std::vector<ShownAlert>& alerts) {
    std::size_t alertIndex = 0;
    for (const auto& m : node.modifiers()) {
        if (const auto* a = std::get_if<ui::AlertPresentation>(&m)) {
            if (a->presented) alerts.push_back({a, node.identity() + "#alert" + std::to_string(alertIndex)});
            ++alertIndex;
        } else if (const auto* p = std::get_if<ui::Presentation>(&m)) {
            if (p->presented) shown.push_back({p, p->presented->identity()});
        }
    }
}

std::optional<int> alertResponseFor(const std::vector<ui::AlertButton>& buttons, const std::string& label) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].label == label) return static_cast<int>(i);
    if (buttons.empty() && label == "OK") return 0;
    return std::nullopt;
}

const ui::AlertButton* alertButtonFor(const std::vector<ui::AlertButton>& buttons, int response) {
    if (response >= 0 && static_cast<std::size_t>(response) < buttons.size())
        return &buttons[static_cast<std::size_t>(response)];
    const ui::AlertButton* cancel = nullptr;
    for (const auto& b : buttons)
        if (b.role == ui::AlertButton::Role::cancel) cancel = &b;
    return cancel;
}

int alertDefaultResponse(const std::vector<ui::AlertButton>& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].role == ui::AlertButton::Role::regular) return static_cast<int>(i);
    if (const ui::AlertButton* cancel = alertButtonFor(buttons, GTK_RESPONSE_DELETE_EVENT))
        return static_cast<int>(cancel - buttons.data());
    return 0;
}

}  // namespace host

void GtkHost::Impl::renderPresentations() {
    std::vector<GtkWidget*> layersInOrder;
    std::unordered_set<std::string> seen;
    lastPresentations.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {  // content may present more
        const host::ShownPresentation entry = shown[i];
        const ui::Presentation& p = *entry.presentation;
        if (!p.presented || !seen.insert(entry.identity).second) continue;
        lastPresentations.push_back(&p);
        host::RenderContext cx;
        auto widgets = renderNode(*p.presented, cx, {});

        host::PresentedLayer& layer = presented[entry.identity];
        const bool sheet = p.style == ui::Presentation::Style::sheet;
        if (!layer.layer) {
            layer.layer = host::own(hw::layerNew());
            if (sheet) {
                layer.panel = hw::layerNew();
                hw::layerSetChildren(layer.layer, {}, layer.panel, {});
            }
        }
        hw::LayerLayout settings;
        settings.hit = true;
        GtkWidget* holder = layer.layer;
        host::Style style;
        if (sheet) {
            style.background = Color{0, 0, 0, 0.2};
            hw::LayerLayout panelLayout;
            panelLayout.hit = true;
            panelLayout.inset.bottom = options.safeArea.bottom;
            hw::layerSetLayout(layer.panel, panelLayout);
            host::Style panelStyle;
            panelStyle.background = ui::colors::white;
            panelStyle.radius = "10px 10px 0 0";
            styles.apply(layer.panel, panelStyle.css());
            host::noteFill(layer.panel, panelStyle.background);
            gtk_widget_set_overflow(layer.panel, GTK_OVERFLOW_HIDDEN);
            gtk_widget_set_margin_top(layer.panel, static_cast<int>(options.safeArea.top + 10));
            gtk_widget_set_halign(layer.panel, GTK_ALIGN_FILL);
            gtk_widget_set_valign(layer.panel, GTK_ALIGN_FILL);
            holder = layer.panel;
        } else {
            settings.inset = options.safeArea;
            if (!p.options.clearBackground) style.background = ui::colors::white;
        }
        hw::layerSetLayout(layer.layer, settings);
        styles.apply(layer.layer, style.css());
        host::noteFill(layer.layer, style.background);
        GtkWidget* content = nullptr;
        if (widgets.size() == 1) {
            content = widgets[0];
        } else {
            if (!layer.holder)
                layer.holder = hw::boxNew(GTK_ORIENTATION_VERTICAL, static_cast<int>(host::kDefaultSpacing));
            hw::boxSetChildren(layer.holder, widgets);
            content = layer.holder;
        }
        host::place(content, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
        hw::layerSetChildren(holder, {}, content, {});
        gtk_widget_set_halign(layer.layer, GTK_ALIGN_FILL);
        gtk_widget_set_valign(layer.layer, GTK_ALIGN_FILL);
        layersInOrder.push_back(layer.layer);
    }

    for (auto it = presented.begin(); it != presented.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        hw::detach(it->second.layer);
        g_object_unref(it->second.layer);
        it = presented.erase(it);
    }
    // Over the root, in presentation order, under anything added above (toasts).
    GtkWidget* previous = rootLayer;
    for (GtkWidget* layer : layersInOrder) {
        if (gtk_widget_get_parent(layer) != overlay) {
            hw::detach(layer);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
            gtk_overlay_set_measure_overlay(GTK_OVERLAY(overlay), layer, FALSE);
        }
        if (gtk_widget_get_prev_sibling(layer) != previous) gtk_widget_insert_after(layer, overlay, previous);
        previous = layer;
    }
}

void GtkHost::Impl::syncAlerts() {
    std::set<std::string> keys;
    for (const auto& a : shownAlerts) {
        keys.insert(a.key);
        auto& entry = alerts[a.key];
        entry.alert = a.alert;
        if (entry.dialog) continue;
        GtkWindow* parent = window;
        if (!parent) {
            GtkRoot* root = gtk_widget_get_root(overlay);
            if (root && GTK_IS_WINDOW(root)) parent = GTK_WINDOW(root);
        }
        const ui::Alert& alert = a.alert->alert;
        GtkWidget* dialog =
            gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                   GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", alert.title.c_str());
        if (!alert.message.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message.c_str());
        if (alert.buttons.empty()) {
            gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
        } else {
            for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
                const auto& b = alert.buttons[i];
                GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), b.label.c_str(), static_cast<int>(i));
                if (b.role == ui::AlertButton::Role::destructive)
                    gtk_widget_add_css_class(button, "destructive-action");
            }
        }
        leaveRoomAboveTheTitle(GTK_MESSAGE_DIALOG(dialog));
        GtkWidget* preferred = makeReadable(GTK_DIALOG(dialog), host::alertDefaultResponse(alert.buttons));
        host::connectHostSignal(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                                    auto* g = static_cast<host::HostSignal*>(data);
                                    if (auto host = g->host.lock()) host->answer(g->identity, response);
                                }),
                                weak_from_this(), a.key);
        entry.dialog = dialog;
        gtk_window_present(GTK_WINDOW(dialog));
        // It opens on the button Return presses. Set once the window is shown:
        // given before, GTK 4.8 made a dialog's accessible without its role
        // (read as a filler).
        if (preferred) gtk_window_set_focus(GTK_WINDOW(dialog), preferred);
    }
    for (auto it = alerts.begin(); it != alerts.end();) {
        if (keys.count(it->first)) {
            ++it;
            continue;
        }
        // The flag went false without a button: the alert just closes.
        if (it->second.dialog) gtk_window_destroy(GTK_WINDOW(it->second.dialog));
        it = alerts.erase(it);
    }
}

void GtkHost::Impl::answer(const std::string& key, int response) {
    auto it = alerts.find(key);
    if (it == alerts.end()) return;
    const ui::AlertPresentation* shownAlert = it->second.alert;
    GtkWidget* dialog = it->second.dialog;
    alerts.erase(it);
    // Copy first: closing the alert rebuilds the tree that holds it.
    auto flag = shownAlert->isPresented;
    std::function<void()> action;
    if (const ui::AlertButton* button = host::alertButtonFor(shownAlert->alert.buttons, response))
        action = button->action;
    gtk_window_destroy(GTK_WINDOW(dialog));
    flag.set(false);
    if (action) action();
}

}  // namespace twk::platform::desktop
