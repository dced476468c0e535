#include "ui/gtk/HostAccessibility.h"

#include <utility>

#include "ui/Accessibility.h"
#include "ui/gtk/HostGestures.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostModifiers.h"

namespace twk::platform::desktop::host {

namespace {

// Marks a widget whose role the host has decided: a role can be given only
// before the widget is first realized, so it is decided once.
constexpr const char* kRoleDecided = "twk-role-decided";
// The style class of a widget the host made focusable (its focus ring).
constexpr const char* kFocusableClass = "twk-focusable";

gboolean onActivateKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) return FALSE;
    if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter &&
        keyval != GDK_KEY_space && keyval != GDK_KEY_KP_Space)
        return FALSE;
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    Record* r = host ? host->records.find(g->identity) : nullptr;
    if (!r) return FALSE;
    const auto* tap = firstModifier<ui::OnTap>(r->mods);
    if (!tap || !tap->action) return FALSE;
    auto action = tap->action;  // the handler may end in a rebuild
    action();
    return TRUE;
}

gboolean runExitCommand(GtkWidget*, GVariant*, gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    if (!host || !host->runtime) return FALSE;
    auto command = ui::frontExitCommand(host->runtime->tree());
    if (!command) return FALSE;
    command();
    return TRUE;
}

}  // namespace

std::optional<GtkAccessibleRole> controlRole(ui::NodeKind kind, const std::vector<const ui::Modifier*>& mods) {
    const auto* a = firstModifier<ui::Accessibility>(mods);
    const auto role = a ? a->role : ui::AccessibilityRole::automatic;
    if (role == ui::AccessibilityRole::none) return std::nullopt;
    if (role == ui::AccessibilityRole::tab) return GTK_ACCESSIBLE_ROLE_TAB;
    if (kind == ui::NodeKind::button || role == ui::AccessibilityRole::button || firstModifier<ui::OnTap>(mods))
        return GTK_ACCESSIBLE_ROLE_BUTTON;
    return std::nullopt;
}

void removeAccessibility(Record& r) {
    if (r.activateWidget && r.activate)
        gtk_widget_remove_controller(r.activateWidget, std::exchange(r.activate, nullptr));
    if (r.activateWidget) {
        gtk_widget_set_focusable(r.activateWidget, FALSE);
        gtk_widget_remove_css_class(r.activateWidget, kFocusableClass);
    }
    r.activateWidget = nullptr;
}

void syncAccessibility(const std::weak_ptr<GtkHost::Impl>& host, Record& r) {
    if (!r.node || !r.outer) return;
    const auto role = controlRole(r.kind, r.mods);
    const bool tapped = role && r.kind != ui::NodeKind::button && firstModifier<ui::OnTap>(r.mods);
    if (r.activateWidget != r.outer || !tapped) removeAccessibility(r);
    if (!role) return;

    // A button node names its button (a button by itself); another control is
    // its outermost widget.
    const bool button = r.kind == ui::NodeKind::button && r.content;
    GtkWidget* control = button ? r.content : r.outer;
    if (!button) {
        if (!g_object_get_data(G_OBJECT(control), kRoleDecided)) {
            g_object_set_data(G_OBJECT(control), kRoleDecided, GINT_TO_POINTER(1));
            if (!gtk_widget_get_realized(control) &&
                gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(control)) != *role)
                g_object_set(control, "accessible-role", *role, nullptr);
        }
    }
    const std::string name = ui::accessibleName(*r.node);
    gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    if (*role == GTK_ACCESSIBLE_ROLE_TAB) {
        const auto* a = firstModifier<ui::Accessibility>(r.mods);
        gtk_accessible_update_state(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_STATE_SELECTED, a && a->selected, -1);
    }
    if (tapped && !r.activate) {
        gtk_widget_set_focusable(r.outer, TRUE);
        gtk_widget_add_css_class(r.outer, kFocusableClass);
        auto* keys = gtk_event_controller_key_new();
        connectHostSignal(keys, "key-pressed", G_CALLBACK(onActivateKey), host, r.identity);
        r.activate = keys;
        r.activateWidget = r.outer;
        gtk_widget_add_controller(r.outer, keys);
    }
}

GtkEventController* addExitKeys(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host) {
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
    for (const char* trigger : {"Escape", "<Control>w"}) {
        auto* signal = new HostSignal{host, {}};
        GtkShortcutAction* action = gtk_callback_action_new(
            runExitCommand, signal, +[](gpointer data) { delete static_cast<HostSignal*>(data); });
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
    }
    gtk_widget_add_controller(GTK_WIDGET(window), shortcuts);
    return shortcuts;
}

}  // namespace twk::platform::desktop::host
