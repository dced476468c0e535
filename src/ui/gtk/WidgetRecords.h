#pragma once

// The GTK host's bookkeeping of widgets by node identity: one record per
// identity drawn, made when the identity enters the tree, reached again by
// every rendering it stays in, and released when a rendering passes it by;
// and the widgets of hosted platform objects, kept while the object lives.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/Node.h"

namespace twk::platform::desktop::host {

// Widgets are created floating; the host owns one reference of each.
inline GtkWidget* own(GtkWidget* w) { return GTK_WIDGET(g_object_ref_sink(w)); }

// The tag a node's outermost widget carries (null: none); a pager shows the
// page whose tag is its selection.
void setWidgetTag(GtkWidget* w, const ui::Tag* tag);
// The page's tag, or its position when it has none.
int pageTag(GtkWidget* page, int index);

// Which widget a node's content is, where a kind has more than one.
enum class Variant {
    none,
    namedImage,
    remoteImage,
    renderedImage,
    symbolImage,
    linearProgress,
    spinner,
    ringProgress,
    grid,
    flowGrid,
    platform,
    placeholder,
    lazyStack,
    emptyText,
};

struct Record {
    std::string identity;
    ui::NodeKind kind = ui::NodeKind::empty;
    const ui::Node* node = nullptr;
    std::vector<const ui::Modifier*> mods;  // the node's own, then those it inherits from a view or group
    std::uint64_t generation = 0;

    GtkWidget* content = nullptr;  // the node's own widget (referenced)
    Variant variant = Variant::none;
    const void* platformObject = nullptr;
    // Parts of the content (children of it, owned through it).
    GtkWidget* holder = nullptr;  // a box for several children where one is expected
    GtkWidget* part = nullptr;    // picture, viewport, stack
    GtkWidget* dots = nullptr;    // a pager's page dots
    std::string imageKey;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    guint tick = 0;

    std::vector<GtkWidget*> layers;  // innermost first (referenced)
    GtkWidget* outer = nullptr;
    std::string name;

    GtkWidget* gestureWidget = nullptr;
    GtkEventController* tap = nullptr;
    GtkEventController* longPress = nullptr;
    GtkEventController* drag = nullptr;
    GtkEventController* swipe = nullptr;  // pager
    // Enter and Space on a tapped node's widget (which takes focus for them).
    GtkWidget* activateWidget = nullptr;
    GtkEventController* activate = nullptr;
    bool dragRecognised = false;
    double dragStartX = 0, dragStartY = 0;
    std::vector<std::pair<std::size_t, std::pair<int, int>>> reportedSizes;

    // Made in this rendering: nothing of it animates from an earlier look.
    bool fresh = true;
    // The values of the node's `.animation` modifiers at the last rendering.
    std::vector<std::shared_ptr<const ui::detail::Watched>> animatedValues;
    // Whether a widget of the record has ever animated (has a motion attached).
    bool moved = false;
};

// The records of one host, by identity. A rendering starts a generation;
// every identity it draws is reached in it; the rest have departed.
class WidgetRecords {
public:
    using Map = std::unordered_map<std::string, std::unique_ptr<Record>>;

    void startRendering() { ++generation_; }
    std::uint64_t generation() const { return generation_; }

    // The record of a node drawn in this rendering: made when its identity is
    // new (fresh), the earlier one otherwise (no longer fresh).
    Record& enter(const ui::Node& node);
    // A record of the host's own under `identity` (no node), reached now.
    Record& reach(const std::string& identity);
    Record* find(const std::string& identity) const {
        auto it = records_.find(identity);
        return it == records_.end() ? nullptr : it->second.get();
    }
    // The identities this rendering has not reached.
    std::vector<std::string> departed() const;
    // Takes the record's widgets out of the tree and drops the host's
    // references. A platform view's widget outlives its place in the tree,
    // and may already have moved to another record in this rendering: it is
    // then left where it is. True when node content was destroyed (not a
    // platform view's widget).
    bool release(Record& r);
    void erase(const std::string& identity) { records_.erase(identity); }

    Map& all() { return records_; }
    const Map& all() const { return records_; }

private:
    Map records_;
    std::uint64_t generation_ = 0;
};

// The widgets made for hosted platform objects, by object. A widget is kept
// while its object lives (or while it is still placed somewhere).
class PlatformWidgets {
public:
    PlatformWidgets() = default;
    ~PlatformWidgets();
    PlatformWidgets(const PlatformWidgets&) = delete;
    PlatformWidgets& operator=(const PlatformWidgets&) = delete;

    // The widget made for this object while it lives; forgets (and drops)
    // one whose object has gone.
    GtkWidget* find(const void* key);
    // Keeps a reference to `widget` as the widget of `object`.
    void remember(const std::shared_ptr<void>& object, GtkWidget* widget);
    // Drops the widgets whose object has gone and that no longer have a place.
    void sweep();
    // Takes every widget out of its place and drops it.
    void clear();

private:
    struct Entry {
        std::weak_ptr<void> object;
        GtkWidget* widget = nullptr;  // referenced
    };
    std::unordered_map<const void*, Entry> entries_;
};

}  // namespace twk::platform::desktop::host
