// A lazy vertical stack inside a vertical scroll view: only the rows in and
// near the visible part of the scroll view get widgets. The rows above and
// below are stood in for by two empty boxes as high as those rows are
// estimated to be (the mean height of the rows drawn so far), so the scroll
// bar spans the whole list. Scrolling past the drawn rows draws the host
// again, which makes widgets for the rows that came into view and releases
// those that left, by identity as everywhere else. A long lazy list
// (LazyForEach) has only a window of its rows built by the runtime: when rows
// in view are not built, the runtime is told which are shown, and its rebuild
// draws them.
#include <algorithm>
#include <cmath>

#include "ui/gtk/HostImpl.h"
#include "ui/gtk/NodeBuilders.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

namespace {

constexpr std::size_t kOverscan = 4;         // rows drawn beyond each edge of the view
constexpr double kFirstRowHeightGuess = 80;  // points, until rows have been measured
constexpr const char* kWindowKey = "twk-lazy-window";
constexpr const char* kTopKey = "twk-lazy-top";
constexpr const char* kBottomKey = "twk-lazy-bottom";

// What the stack drew last, kept on the scroll view's adjustment.
struct LazyWindow {
    std::weak_ptr<GtkHost::Impl> host;
    double rowHeight = kFirstRowHeightGuess;
    double fallbackPage = 0;
    std::size_t first = 0, last = 0, count = 0;
    bool redrawQueued = false;
};

std::pair<std::size_t, std::size_t> visibleRange(const LazyWindow& w, GtkAdjustment* adjustment) {
    const double page =
        gtk_adjustment_get_page_size(adjustment) > 0 ? gtk_adjustment_get_page_size(adjustment) : w.fallbackPage;
    const double top = std::max(0.0, gtk_adjustment_get_value(adjustment));
    const auto firstVisible = static_cast<std::size_t>(std::floor(top / w.rowHeight));
    const auto lastVisible = static_cast<std::size_t>(std::ceil((top + page) / w.rowHeight));
    const std::size_t first = firstVisible > kOverscan ? firstVisible - kOverscan : 0;
    const std::size_t last = std::min(w.count, lastVisible + kOverscan);
    return {std::min(first, last), last};
}

// Draws again when the rows in view are no longer all drawn.
void scrolled(GtkAdjustment* adjustment, gpointer) {
    auto* w = static_cast<LazyWindow*>(g_object_get_data(G_OBJECT(adjustment), kWindowKey));
    if (!w || w->redrawQueued) return;
    const auto [first, last] = visibleRange(*w, adjustment);
    if (first >= w->first && last <= w->last) return;
    w->redrawQueued = true;
    g_object_ref(adjustment);
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        +[](gpointer data) -> gboolean {
            auto* adj = static_cast<GtkAdjustment*>(data);
            if (auto* window = static_cast<LazyWindow*>(g_object_get_data(G_OBJECT(adj), kWindowKey))) {
                window->redrawQueued = false;
                if (auto host = window->host.lock(); host && host->runtime) host->render(host->runtime->tree());
            }
            return G_SOURCE_REMOVE;
        },
        adjustment, g_object_unref);
}

LazyWindow& windowOf(GtkAdjustment* adjustment, GtkHost::Impl& host) {
    auto* w = static_cast<LazyWindow*>(g_object_get_data(G_OBJECT(adjustment), kWindowKey));
    if (!w) {
        w = new LazyWindow;
        g_object_set_data_full(
            G_OBJECT(adjustment), kWindowKey, w, +[](gpointer data) { delete static_cast<LazyWindow*>(data); });
        g_signal_connect(adjustment, "value-changed", G_CALLBACK(scrolled), nullptr);
        g_signal_connect(adjustment, "changed", G_CALLBACK(scrolled), nullptr);
    }
    w->host = host.weak_from_this();
    return *w;
}

// A long lazy list among the rows: its group, and where its rows start.
struct RowList {
    const ui::Node* group = nullptr;
    std::size_t start = 0;
};

// The rows: the stack's children, with plain groups (ForEach) opened; the
// rows of a long lazy list that the runtime has not built are null. None
// when a group carries modifiers of its own, which its rows would inherit.
bool collectRows(const ui::Node& node, std::vector<const ui::Node*>& rows, std::vector<RowList>& lists) {
    for (const auto& child : node.children()) {
        if (child.kind() != ui::NodeKind::group) {
            if (child.kind() != ui::NodeKind::empty) rows.push_back(&child);
            continue;
        }
        if (!child.modifiers().empty()) return false;
        const auto& group = child.args<ui::GroupArgs>();
        if (group.rows && group.rows->count > child.children().size()) {
            lists.push_back({&child, rows.size()});
            rows.resize(rows.size() + group.firstRow, nullptr);
            for (const auto& row : child.children()) rows.push_back(&row);
            rows.resize(lists.back().start + group.rows->count, nullptr);
        } else if (!collectRows(child, rows, lists)) {
            return false;
        }
    }
    return true;
}

// Tells the runtime which rows of each long list are in [first, last) when
// some of them are not built.
void askForRows(ui::Runtime* runtime, const std::vector<const ui::Node*>& rows, const std::vector<RowList>& lists,
                std::size_t first, std::size_t last) {
    if (!runtime) return;
    for (const auto& list : lists) {
        const std::size_t end = list.start + list.group->args<ui::GroupArgs>().rows->count;
        const std::size_t from = std::max(first, list.start), to = std::min(last, end);
        if (from >= to || std::all_of(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                      rows.begin() + static_cast<std::ptrdiff_t>(to),
                                      [](const ui::Node* row) { return row != nullptr; }))
            continue;
        runtime->showRows(list.group->identity(), from - list.start, to - list.start);
    }
}

GtkWidget* standIn(GtkWidget* box, const char* key) {
    auto* w = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), key));
    if (!w) {
        w = hw::boxNew(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), w);
        g_object_set_data(G_OBJECT(box), key, w);
    }
    return w;
}

}  // namespace

void buildLazyVStack(ContentBuild& b) {
    std::vector<const ui::Node*> rows;
    std::vector<RowList> lists;
    if (!b.cx.verticalScroll || !collectRows(b.node(), rows, lists)) return buildVStack(b);
    const auto& a = b.node().args<ui::VStackArgs>();
    Record& r = b.r;
    if (!r.content || r.variant != Variant::lazyStack)
        b.replace(hw::boxNew(GTK_ORIENTATION_VERTICAL, 0), Variant::lazyStack);
    const double spacing = a.spacing.value_or(kDefaultSpacing);
    gtk_box_set_spacing(GTK_BOX(r.content), static_cast<int>(spacing));
    GtkWidget* top = standIn(r.content, kTopKey);
    GtkWidget* bottom = standIn(r.content, kBottomKey);

    LazyWindow& w = windowOf(b.cx.verticalScroll, b.host);
    // The rows drawn last time tell how high a row is.
    double drawn = 0;
    int measured = 0;
    for (GtkWidget* c = gtk_widget_get_next_sibling(top); c && c != bottom; c = gtk_widget_get_next_sibling(c)) {
        const int h = gtk_widget_get_height(c);
        if (h > 0) {
            drawn += h + spacing;
            ++measured;
        }
    }
    if (measured > 0) w.rowHeight = std::max(1.0, drawn / measured);
    w.count = rows.size();
    w.fallbackPage = b.host.runtime ? b.host.runtime->window().size.height : 0;
    const auto [visibleFirst, visibleLast] = visibleRange(w, b.cx.verticalScroll);
    askForRows(b.host.runtime.get(), rows, lists, visibleFirst, visibleLast);
    // Drawn: the built rows of those (the runtime builds one stretch of each list).
    std::size_t first = visibleFirst, last = visibleFirst;
    for (std::size_t i = visibleFirst; i < visibleLast; ++i) {
        if (!rows[i]) continue;
        if (first == last) first = i;
        last = i + 1;
    }
    w.first = first;
    w.last = last;

    RenderContext c = b.cx;
    c.axis = RenderContext::Axis::vertical;
    c.verticalScroll = nullptr;
    c.besideUnboundedView = false;
    std::vector<GtkWidget*> children{top};
    const GtkAlign cross = toAlign(a.alignment);
    for (std::size_t i = first; i < last; ++i)
        if (rows[i])
            for (GtkWidget* widget : b.host.renderNode(*rows[i], c, {})) {
                place(widget, cross, GTK_ALIGN_FILL);
                children.push_back(widget);
            }
    children.push_back(bottom);
    hw::boxSetChildren(r.content, children);
    // The stand-ins take the rows' place; a box's spacing adds one gap each.
    const auto above = static_cast<double>(first) * w.rowHeight - (first > 0 ? spacing : 0);
    const auto below = static_cast<double>(rows.size() - last) * w.rowHeight - (last < rows.size() ? spacing : 0);
    gtk_widget_set_size_request(top, -1, static_cast<int>(std::max(0.0, above)));
    gtk_widget_set_size_request(bottom, -1, static_cast<int>(std::max(0.0, below)));
    gtk_widget_set_visible(top, first > 0);
    gtk_widget_set_visible(bottom, last < rows.size());
}

}  // namespace twk::platform::desktop::host
