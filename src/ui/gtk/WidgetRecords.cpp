/*
 * Tracks widgets across renderings by stamping records with a generation number. Once
 * startRendering has raised it, enter and reach stamp what is drawn, departed lists the records
 * with an older stamp, and release drops a record's widget references but leaves the record in the
 * map. Widgets of platform objects are also held in a second map, keyed by object address, so they
 * can outlast a record.
 */
#include "ui/gtk/WidgetRecords.h"

#include <utility>

#include "ui/gtk/HostStyle.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

namespace {
const char* const kTagKey = "twk-page-tag";
}  // namespace

void setWidgetTag(GtkWidget* w, const ui::Tag* tag) {
    // Stored one higher so that tag 0 differs from no tag: 0 is kept as 1 and read back as 0,
    // while null means untagged.
    g_object_set_data(G_OBJECT(w), kTagKey, tag ? GINT_TO_POINTER(tag->value + 1) : nullptr);
}

int pageTag(GtkWidget* page, int index) {
    gpointer tag = g_object_get_data(G_OBJECT(page), kTagKey);
    return tag ? GPOINTER_TO_INT(tag) - 1 : index;
}

Record& WidgetRecords::enter(const ui::Node& node) {
    auto& slot = records_[node.identity()];
    if (!slot) {
        slot = std::make_unique<Record>();
        slot->identity = node.identity();
        slot->kind = node.kind();
    } else {
        slot->fresh = false;
    }
    slot->node = &node;
    slot->generation = generation_;
    return *slot;
}

Record& WidgetRecords::reach(const std::string& identity) {
    auto& r = records_[identity];
    if (!r) {
        r = std::make_unique<Record>();
        r->identity = identity;
    }
    r->generation = generation_;
    return *r;
}

std::vector<std::string> WidgetRecords::departed() const {
    std::vector<std::string> out;
    // Identities are copied out, so the caller can erase records while going through the result.
    for (const auto& [id, r] : records_)
        if (r->generation != generation_) out.push_back(id);
    return out;
}

bool WidgetRecords::release(Record& r) {
    // Layers are stored innermost first, so going backwards takes the outermost off first.
    for (auto it = r.layers.rbegin(); it != r.layers.rend(); ++it) {
        hw::layerSetAllocated(*it, nullptr);
        hw::detach(*it);
        g_object_unref(*it);
    }
    r.layers.clear();
    if (r.holder) {
        hw::detach(r.holder);
        g_object_unref(r.holder);
        r.holder = nullptr;
    }
    bool destroyed = false;
    if (r.content) {
        if (r.tick) gtk_widget_remove_tick_callback(r.content, r.tick);
        bool shared = false;
        if (r.variant == Variant::platform) {
            // Only another record reached in this rendering counts as the widget's new place. Its
            // position, name and style are then left alone, and just this record's reference is
            // dropped.
            for (const auto& [id, other] : records_)
                if (other.get() != &r && other->content == r.content && other->generation == generation_) shared = true;
            if (!shared) {
                gtk_widget_set_name(r.content, nullptr);
                useStyleProvider(r.content, nullptr);
            }
        }
        if (!shared) hw::detach(r.content);
        g_object_unref(r.content);
        r.content = nullptr;
        destroyed = r.variant != Variant::platform;
    }
    r.outer = nullptr;
    return destroyed;
}

PlatformWidgets::~PlatformWidgets() { clear(); }

GtkWidget* PlatformWidgets::find(const void* key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // Keys are bare addresses, which a new object may reuse; the expiry check keeps it from
    // getting the old object's widget.
    if (!it->second.object.expired()) return it->second.widget;
    hw::detach(it->second.widget);
    g_object_unref(it->second.widget);
    entries_.erase(it);
    return nullptr;
}

void PlatformWidgets::remember(const std::shared_ptr<void>& object, GtkWidget* widget) {
    entries_[object.get()] = Entry{object, GTK_WIDGET(g_object_ref(widget))};
}

void PlatformWidgets::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An expired entry whose widget still has a parent waits for a later sweep.
        if (it->second.object.expired() && !gtk_widget_get_parent(it->second.widget)) {
            g_object_unref(it->second.widget);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void PlatformWidgets::clear() {
    for (auto& [key, e] : entries_) {
        hw::detach(e.widget);
        g_object_unref(e.widget);
    }
    entries_.clear();
}

}  // namespace twk::platform::desktop::host
