/*
 * Builds a tree of nodes from a root description and runs the reactions that follow from comparing
 * one rebuild with the last. A rebuild copies the root, expands the copy recursively, swaps the
 * observed subscriptions, tells the listener and then dispatches reactions. Records kept per
 * identity survive from tree to tree with their state slots, watched values and notification
 * observers; a generation number stamped on them tells the survivors from the departed. Changes
 * come in through invalidate(), which queues one rebuild.
 */
#include "ui/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"

namespace twk::ui {

namespace detail {

// What the runtime keeps per identity between rebuilds. Only nodes that need
// it have one: views (state), and nodes with appear, disappear, change or
// receive reactions, and the roots of presented content.
struct Record {
    // Number of the last rebuild that reached this identity. A record whose number differs from
    // the core's after a rebuild has left the tree.
    std::uint64_t generation = 0;
    const Node* node = nullptr;  // in the tree of the record's last rebuild
    // Transparent hashing, together with std::equal_to<>, lets Context::slot look up a string_view
    // without building a string; one is made only when a slot is new.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::shared_ptr<SlotBase>, KeyHash, std::equal_to<>> slots;
    // One entry per OnChange, in modifier order. Empty until the first rebuild of the record has
    // succeeded, which is why a first value reports no change.
    std::vector<std::shared_ptr<const Watched>> changeValues;
    std::vector<std::pair<std::string, platform::ObserverToken>> receivers;
    const Presentation* presentation = nullptr;  // when the root of presented content
};

namespace {
// Set only while withAnimation runs its closure, and per thread. It points at the caller's
// animation, so invalidate() copies the value instead of keeping the pointer.
thread_local const Animation* currentTransaction = nullptr;

// Rows of a long lazy list built before a host says which it shows, and the
// rows built beyond each side of those it shows.
constexpr std::size_t kInitialRows = 48;
constexpr std::size_t kRowMargin = 24;

// Whether a host draws a lazy stack's children as rows, one by one: plain
// groups (ForEach) open into their rows; a group with modifiers makes the
// whole stack an ordinary one.
bool opensIntoRows(const Node& stack) {
    for (const auto& child : stack.children())
        if (child.kind() == NodeKind::group && (!child.modifiers().empty() || !opensIntoRows(child))) return false;
    return true;
}
}  // namespace

// Held by shared_ptr so that queued rebuilds, change notices and notification observers can
// capture a weak pointer: one that arrives after the core is gone does nothing.
class Core : public std::enable_shared_from_this<Core> {
public:
    Core(Node root, Window window, bool holdFirstAppearance)
        : queue_(platform::services().mainQueue),
          center_(platform::services().notifications),
          root_(std::move(root)),
          window_(window),
          holding_(holdFirstAppearance) {}

    // Only the observers are removed here; disappear and dismiss reactions do not run when the
    // runtime ends.
    ~Core() {
        for (auto& [id, record] : records_)
            for (auto& [name, token] : record.receivers) center_->removeObserver(token);
    }

    void invalidate() {
        // The latest animated change of a turn wins, and a change outside any transaction leaves
        // the pending animation alone: animate with A, then write plainly, and the rebuild still
        // carries A.
        if (currentTransaction) {
            std::lock_guard lock(mutex_);
            pendingAnimation_ = *currentTransaction;
        }
        if (scheduled_.exchange(true)) return;
        queue_->async([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->rebuild();
        });
    }

    void rebuild() {
        // Cleared before any work, so a change made while bodies are evaluated queues another
        // rebuild instead of being swallowed by this one.
        scheduled_ = false;
        // Rebuilding now would replace the records and trees that dispatch() is still walking. The
        // request is remembered, and runReactions() queues it again.
        if (dispatching_) {  // the queue was driven from inside a reaction
            rebuildAfterDispatch_ = true;
            return;
        }
        if (holding_ && tree_) {  // the first tree stays until its reactions have run
            rebuildAfterDispatch_ = true;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            lastAnimation_ = std::move(pendingAnimation_);
            // A moved-from optional still holds a value; without the reset this animation would be
            // reported for the next rebuild as well.
            pendingAnimation_.reset();
        }
        ++generation_;
        ++rebuilds_;
        // Kept to the end of the rebuild: records of departed nodes still point into the old tree,
        // and restore() puts it back when a body throws.
        auto previousTree = std::move(tree_);
        std::vector<Record*> previousOrder = std::move(order_);
        order_.clear();
        order_.reserve(previousOrder.size());
        entered_.clear();
        changes_.clear();
        observedNext_.clear();

        // expand() writes bodies, rows and identities into the tree it is given, so it works on a
        // copy of root_.
        tree_ = std::make_unique<Node>(root_);
        const std::string rootIdentity = "/" + tree_->kindName();
        try {
            expand(*tree_, rootIdentity, nullptr, rootArea());
            // A window not used in this rebuild is forgotten, so a list that goes away and returns
            // starts again at its first 48 rows.
            std::erase_if(rowWindows_, [this](const auto& entry) { return entry.second.generation != generation_; });
        } catch (...) {
            restore(std::move(previousTree), std::move(previousOrder));
            throw;
        }
        // What is left in observed_ was not observed by this rebuild; the assignment drops those
        // subscriptions, which unsubscribes them.
        observed_ = std::move(observedNext_);
        observedNext_.clear();
        keepWatchedValues();

        if (listener_) listener_(*tree_);
        if (holding_) return;  // the first tree: nothing departed, nothing changed
        runReactions(previousOrder);
        // The previous tree (holding the handlers of departed nodes) goes here.
        previousTree.reset();
    }

    void releaseFirstAppearance() {
        // Clears the hold first, because the rebuild that runReactions() may queue would otherwise
        // be put off again. A second call finds nothing held.
        if (!std::exchange(holding_, false) || !tree_) return;
        runReactions({});
    }
    bool holdingFirstAppearance() const { return holding_; }

    void runReactions(const std::vector<Record*>& previousOrder) {
        dispatching_ = true;
        // Clears the flag when a reaction throws too; otherwise every later rebuild would be
        // deferred for good.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{dispatching_};
        dispatch(previousOrder);
        if (std::exchange(rebuildAfterDispatch_, false)) invalidate();
    }

    // Runs after expand() has succeeded: the comparisons in enter() need the old values, and a
    // failed rebuild must leave them in place for the next one.
    void keepWatchedValues() {
        for (Record* r : order_) {
            r->changeValues.clear();
            for (const auto& m : r->node->modifiers())
                if (const auto* change = std::get_if<OnChange>(&m)) r->changeValues.push_back(change->value);
        }
    }

    // A body threw: the previous tree stays, and every record points into it
    // again, so that no later rebuild reads a node of the abandoned one.
    void restore(std::unique_ptr<Node> previousTree, std::vector<Record*> previousOrder) {
        tree_ = std::move(previousTree);
        order_ = std::move(previousOrder);
        // Takes back the number of the failed rebuild. If rebuild 8 fails, the records of tree 7
        // are stamped 7 again, while those first entered in 8 keep 8 and are erased below.
        --generation_;
        for (Record* r : order_) r->generation = generation_;
        std::erase_if(records_, [this](const auto& entry) { return entry.second.generation != generation_; });
        if (tree_) {
            forEachNode(*tree_, [this](const Node& node, const std::vector<const Node*>&) {
                auto it = records_.find(node.identity());
                if (it != records_.end()) it->second.node = &node;
                for (const auto& m : node.modifiers()) {
                    const auto* p = std::get_if<Presentation>(&m);
                    if (!p || !p->presented) continue;
                    auto presented = records_.find(p->presented->identity());
                    if (presented != records_.end()) presented->second.presentation = p;
                }
                return true;
            });
        }
        for (auto& entry : observedNext_) observed_.insert(std::move(entry));
        observedNext_.clear();
    }

    const Node& tree() const { return *tree_; }
    const Window& window() const { return window_; }
    void setWindow(Window window) {
        window_ = window;
        invalidate();
    }
    std::size_t rebuildCount() const { return rebuilds_; }
    bool rebuildPending() const { return scheduled_; }
    const std::optional<Animation>& lastAnimation() const { return lastAnimation_; }
    void setListener(std::function<void(const Node&)> listener) { listener_ = std::move(listener); }

    void showRows(const std::string& rows, std::size_t first, std::size_t last) {
        auto it = rowWindows_.find(rows);
        if (it == rowWindows_.end()) return;
        RowWindow& w = it->second;
        if (first >= w.first && last <= w.last) return;
        // Showing rows 100 to 120 gives the window 76 to 144. Near the top the start stops at 0,
        // since subtracting would wrap the unsigned value; the end is cut to the list's length in
        // buildRows().
        w.first = first > kRowMargin ? first - kRowMargin : 0;
        w.last = std::max(last, first) + kRowMargin;
        invalidate();
    }

    void observe(const ObservableObject& object) {
        const void* key = object.observationKey();
        if (observedNext_.count(key)) return;
        auto previous = observed_.find(key);
        // A subscription from the last rebuild is carried over, not made anew. It also keeps the
        // hub alive, so its address cannot be reused as the key of another object.
        if (previous != observed_.end()) {
            observedNext_.emplace(key, std::move(previous->second));
            observed_.erase(previous);
            return;
        }
        observedNext_.emplace(key, object.subscribe([weak = weak_from_this()] {
            if (auto core = weak.lock()) core->invalidate();
        }));
    }

private:
    struct PendingChange {
        const OnChange* change;
        std::shared_ptr<const Watched> previous;
    };

    // Where a node stands for the lazy lists: in a vertical scroll view's
    // content (through views and plain groups), among the rows of a lazy
    // stack there, or elsewhere. Only among rows is a long list windowed,
    // which is where a host draws only the rows in view.
    enum class Flow { elsewhere, inVerticalScroll, amongRows };

    // The rows of a long lazy list to build, by the identity of its group.
    struct RowWindow {
        std::size_t first = 0;
        std::size_t last = kInitialRows;
        std::uint64_t generation = 0;
    };

    // Going down through a vertical scroll view, a view, a lazy stack and a group gives
    // inVerticalScroll, inVerticalScroll, amongRows, amongRows. A view among the rows is a single
    // row, so a list inside it falls back to elsewhere and is built whole.
    static Flow flowOfChildren(const Node& node, Flow flow) {
        switch (node.kind()) {
            case NodeKind::scrollView:
                return node.args<ScrollViewArgs>().axis == Axis::vertical ? Flow::inVerticalScroll : Flow::elsewhere;
            case NodeKind::view: return flow == Flow::inVerticalScroll ? flow : Flow::elsewhere;
            case NodeKind::group: return flow;
            case NodeKind::lazyVStack:
                return flow == Flow::inVerticalScroll && opensIntoRows(node) ? Flow::amongRows : Flow::elsewhere;
            default: return Flow::elsewhere;
        }
    }

    // Makes the rows of a LazyForEach group: all of them, or, for a long
    // list among a lazy stack's rows, its window. `earlier` gets, for the ids
    // of the rows built, how often each came before the window, so that a
    // repeated id is numbered as it would be with every row built.
    void buildRows(Node& group, Flow flow, std::unordered_map<std::string, int>& earlier) {
        auto& args = group.args<GroupArgs>();
        const RowSource& source = *args.rows;
        std::size_t first = 0, last = source.count;
        if (flow == Flow::amongRows && group.modifiers().empty() && source.count > kEagerRowLimit) {
            RowWindow& w = rowWindows_[group.identity()];
            w.generation = generation_;
            last = std::min(w.last, source.count);
            first = std::min(w.first, last);
            // A window of 476 to 544 on a list cut to 300 rows, if that is still long enough to be
            // windowed, clamps to 300 and 300. Its span is 68, so rows 232 up to 300 are built.
            if (first == last) {  // the list has shrunk below its window: its end
                const std::size_t span = std::max<std::size_t>(1, w.last - w.first);
                first = source.count > span ? source.count - span : 0;
            }
        }
        auto& children = group.children();
        children.clear();
        children.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) children.push_back(source.make(i));
        args.firstRow = first;
        if (first == 0) return;
        // Holds only the ids in the window, so the pass over the earlier rows counts just those,
        // asking for ids without making the rows. Relies on every row carrying an explicit id.
        for (const auto& child : children) earlier.emplace(*child.explicitId(), 0);
        for (std::size_t i = 0; i < first; ++i)
            if (auto it = earlier.find(source.id(i)); it != earlier.end()) ++it->second;
        std::erase_if(earlier, [](const auto& entry) { return entry.second == 0; });
    }

    // With a 390 by 844 window and insets of 47 at the top and 34 at the bottom, the height is 844
    // - 47 - 34 = 763. Insets larger than the window give 0, not a negative size.
    Geometry rootArea() const {
        const auto& in = window_.safeAreaInsets;
        return {{std::max(0.0, window_.size.width - in.left - in.right),
                 std::max(0.0, window_.size.height - in.top - in.bottom)},
                in};
    }

    // The area inside one modifier, given the area outside it.
    static void narrow(Geometry& g, const Modifier& m) {
        if (const auto* s = std::get_if<IgnoresSafeArea>(&m)) {
            auto& in = g.safeAreaInsets;
            if (s->edges.contains(Edge::top)) g.size.height += std::exchange(in.top, 0);
            if (s->edges.contains(Edge::bottom)) g.size.height += std::exchange(in.bottom, 0);
            if (s->edges.contains(Edge::leading)) g.size.width += std::exchange(in.left, 0);
            if (s->edges.contains(Edge::trailing)) g.size.width += std::exchange(in.right, 0);
        } else if (const auto* f = std::get_if<Frame>(&m)) {
            auto clamp = [](double v, const std::optional<double>& fixed, const std::optional<double>& lo,
                            const std::optional<double>& hi) {
                // A fixed size overrides both limits. An infinite maximum leaves the offered size
                // as it is, and the minimum is applied last, so it wins over a smaller maximum:
                // 150 with maximum 100 and minimum 120 gives 120.
                if (fixed) return *fixed;
                if (hi && std::isfinite(*hi)) v = std::min(v, *hi);
                if (lo) v = std::max(v, *lo);
                return v;
            };
            g.size.width = clamp(g.size.width, f->width, f->minWidth, f->maxWidth);
            g.size.height = clamp(g.size.height, f->height, f->minHeight, f->maxHeight);
        } else if (const auto* p = std::get_if<Padding>(&m)) {
            const double len = p->length.value_or(headlessDefaultPadding);
            auto& in = g.safeAreaInsets;
            // Padding uses up the safe area on its side: 16 against an inset of 47 leaves an inset
            // of 31, while the extent shrinks by the full 16.
            auto cut = [&](Edge edge, double& inset, double& extent) {
                if (!p->edges.contains(edge)) return;
                inset = std::max(0.0, inset - len);
                extent = std::max(0.0, extent - len);
            };
            cut(Edge::top, in.top, g.size.height);
            cut(Edge::bottom, in.bottom, g.size.height);
            cut(Edge::leading, in.left, g.size.width);
            cut(Edge::trailing, in.right, g.size.width);
        }
    }

    static bool needsRecord(const Node& node) {
        if (node.kind() == NodeKind::view) return true;
        for (const auto& m : node.modifiers())
            if (std::holds_alternative<OnAppear>(m) || std::holds_alternative<OnDisappear>(m) ||
                std::holds_alternative<OnChange>(m) || std::holds_alternative<OnReceive>(m))
                return true;
        return false;
    }

    Record& enter(const Node& node) {
        // try_emplace keeps an existing record with its slots, which is how state outlives the
        // tree. Pointers to records stay valid when the map grows, so order_ and entered_ may hold
        // them until the record is erased.
        auto [it, inserted] = records_.try_emplace(node.identity());
        Record& record = it->second;
        if (!inserted && record.generation == generation_) return record;  // already entered this rebuild
        record.generation = generation_;
        record.node = &node;
        order_.push_back(&record);
        if (inserted) entered_.push_back(&record);

        // Compared here; the new values replace the old ones only once the
        // whole rebuild has succeeded (keepWatchedValues).
        std::size_t k = 0;
        for (const auto& m : node.modifiers()) {
            const auto* change = std::get_if<OnChange>(&m);
            if (!change) continue;
            if (k < record.changeValues.size()) {
                const auto& before = record.changeValues[k];
                if (before && change->value && !before->equals(*change->value)) changes_.push_back({change, before});
            }
            ++k;
        }

        if (!inserted) {  // observers follow a renamed notification
            std::size_t r = 0;
            for (const auto& m : node.modifiers()) {
                const auto* receive = std::get_if<OnReceive>(&m);
                if (!receive) continue;
                if (r < record.receivers.size() && record.receivers[r].first != receive->name) {
                    center_->removeObserver(record.receivers[r].second);
                    record.receivers[r] = {receive->name, addReceiver(node.identity(), r, receive->name)};
                } else if (r >= record.receivers.size()) {
                    record.receivers.emplace_back(receive->name, addReceiver(node.identity(), r, receive->name));
                }
                ++r;
            }
            for (std::size_t i = r; i < record.receivers.size(); ++i)
                center_->removeObserver(record.receivers[i].second);
            record.receivers.resize(std::min(r, record.receivers.size()));
        }
        return record;
    }

    // The observer calls the handler of the node that holds the identity when
    // the notification is delivered, so it always sees the latest arguments.
    platform::ObserverToken addReceiver(const std::string& identity, std::size_t index, const std::string& name) {
        return center_->addObserver(
            name,
            [weak = weak_from_this(), identity, index](const platform::Notification& note) {
                auto core = weak.lock();
                if (!core) return;
                auto it = core->records_.find(identity);
                if (it == core->records_.end() || !it->second.node) return;
                std::size_t r = 0;
                for (const auto& m : it->second.node->modifiers()) {
                    const auto* receive = std::get_if<OnReceive>(&m);
                    if (!receive) continue;
                    // Counts OnReceive modifiers only, the same way enter() and dispatch() number
                    // them; the three must stay in step.
                    if (r++ == index) {
                        if (receive->action) receive->action(note);
                        return;
                    }
                }
            },
            nullptr, queue_.get());
    }

    // Goes from the outside in: environment and area first, then the record, the node's own
    // content, its children, and last the attached and presented views. Nodes must not move once
    // entered, since records and pending changes point at them or their modifiers.
    void expand(Node& node, std::string identity, const EnvFrame* env, Geometry area, Flow flow = Flow::elsewhere) {
        node.setIdentity(std::move(identity));
        const std::string& id = node.identity();
        auto& modifiers = node.modifiers();

        // Environment written here reaches the node's whole subtree.
        std::vector<EnvFrame> frames;
        for (const auto& m : modifiers) {
            if (const auto* v = std::get_if<EnvironmentValue>(&m)) {
                // Each frame points at the one before it, so the vector must not reallocate while
                // it is filled. The frames live only as long as this call.
                if (frames.empty()) frames.reserve(modifiers.size());
                frames.push_back({frames.empty() ? env : &frames.back(), v->key, v->value.get()});
            } else if (const auto* o = std::get_if<EnvironmentObject>(&m)) {
                if (frames.empty()) frames.reserve(modifiers.size());
                frames.push_back({frames.empty() ? env : &frames.back(), o->key, &o->object});
            }
        }
        const EnvFrame* inner = frames.empty() ? env : &frames.back();

        // Offered area, from the outermost modifier in; attached views get the
        // area at their own position.
        std::vector<Geometry> attachedAreas;
        // Modifiers are stored innermost first, so the walk runs backwards. Order matters: padding
        // outside a background shrinks the background's area, padding inside it does not.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            if (std::holds_alternative<Background>(*it) || std::holds_alternative<Overlay>(*it))
                attachedAreas.push_back(area);
            narrow(area, *it);
        }

        Record* record = needsRecord(node) ? &enter(node) : nullptr;

        if (node.kind() == NodeKind::view) {
            const auto& a = node.args<ViewArgs>();
            Context context(*this, *record, inner, area, id);
            Node body = a.view->body(context);
            node.children().clear();
            node.children().push_back(std::move(body));
        } else if (node.kind() == NodeKind::geometryReader) {
            const auto& a = node.args<GeometryReaderArgs>();
            Node content = a.content ? a.content(area) : Node();
            node.children().clear();
            node.children().push_back(std::move(content));
        }

        std::unordered_map<std::string, int> earlier;
        if (node.kind() == NodeKind::group && node.args<GroupArgs>().rows) buildRows(node, flow, earlier);
        const Flow childFlow = flowOfChildren(node, flow);

        auto& children = node.children();
        if (node.kind() == NodeKind::view || node.kind() == NodeKind::geometryReader) {
            std::string childId = id + "/" + children[0].kindName();
            expand(children[0], std::move(childId), inner, area, childFlow);
        } else {
            std::size_t explicitCount = 0;
            for (const auto& c : children) explicitCount += c.explicitId() ? 1 : 0;
            std::unordered_map<std::string_view, int> seen;
            if (explicitCount > 1) seen.reserve(explicitCount);
            // An id that came twice before the window starts at 2, so its first row here is
            // numbered ~3, just as with every row built.
            for (const auto& [earlierId, times] : earlier) seen.emplace(earlierId, times);
            for (std::size_t i = 0; i < children.size(); ++i) {
                Node& child = children[i];
                std::string childId;
                childId.reserve(id.size() + 24);
                childId += id;
                childId += '/';
                if (const auto& explicitId = child.explicitId()) {
                    childId += '#';
                    childId += *explicitId;
                    // A lone explicit id cannot repeat, so the map is skipped. Otherwise the
                    // second child with id a becomes #a~2, and the first stays #a.
                    if (explicitCount > 1 || !earlier.empty()) {  // a repeated id gets its occurrence number
                        const int n = seen[*explicitId]++;
                        if (n > 0) childId += "~" + std::to_string(n + 1);
                    }
                } else {
                    // Without an id the position is the identity: a child inserted before this one
                    // moves it from 1 to 2 and to another record, and its state does not follow.
                    childId += std::to_string(i);
                }
                childId += '.';
                childId += child.kindName();
                expand(child, std::move(childId), inner, area, childFlow);
            }
        }

        std::size_t bg = 0, ov = 0, slot = 0;
        for (auto& m : modifiers) {
            Node* attached = nullptr;
            std::string role;
            if (auto* b = std::get_if<Background>(&m)) {
                attached = b->content.get();
                role = "bg" + std::to_string(bg++);
            } else if (auto* o = std::get_if<Overlay>(&m)) {
                attached = o->content.get();
                role = "ov" + std::to_string(ov++);
            }
            if (!attached) continue;
            // attachedAreas were collected outermost first.
            const Geometry& at = attachedAreas[attachedAreas.size() - 1 - slot++];
            expand(*attached, id + "/" + role + "." + attached->kindName(), inner, at);
        }

        std::size_t shown = 0;
        for (auto& m : modifiers) {
            if (auto* a = std::get_if<AlertPresentation>(&m)) {
                a->presented = a->isPresented.get();
            } else if (auto* p = std::get_if<Presentation>(&m)) {
                const std::size_t index = shown++;
                p->presented = detail::Box<Node>();
                if (!p->isPresented.get() || !p->content) continue;
                p->presented = detail::Box<Node>(p->content());
                static const char* roles[] = {"sheet", "cover", "push"};
                Node& content = *p->presented;
                std::string contentId =
                    id + "/" + roles[static_cast<int>(p->style)] + std::to_string(index) + "." + content.kindName();
                // enter() finds the record by the node's identity, so this must be set before it;
                // expand() may enter the same record again and gets it back unchanged.
                content.setIdentity(contentId);
                Record& presented = enter(content);  // one record per presentation, for its dismissal
                presented.presentation = p;
                // Presented content gets the whole window's area instead of its presenter's, yet
                // inherits the environment.
                expand(content, std::move(contentId), inner, rootArea());
            }
        }
    }

    void dispatch(const std::vector<Record*>& previousOrder) {
        // Records in the old tree that this rebuild did not stamp. Their nodes are in the previous
        // tree, which rebuild() still holds.
        std::vector<Record*> departed;
        for (Record* r : previousOrder)
            if (r->generation != generation_) departed.push_back(r);

        // Done in separate passes, so every disappear action has run before any observer is
        // removed or any onDismiss is called.
        for (Record* r : departed)
            for (const auto& m : r->node->modifiers())
                if (const auto* d = std::get_if<OnDisappear>(&m); d && d->action) d->action();
        for (Record* r : departed) {
            for (auto& [name, token] : r->receivers) center_->removeObserver(token);
            r->receivers.clear();
        }
        for (Record* r : departed)
            if (r->presentation && r->presentation->options.onDismiss) r->presentation->options.onDismiss();
        if (!departed.empty())
            std::erase_if(records_, [this](const auto& entry) { return entry.second.generation != generation_; });

        // Modifiers are taken in order, so an OnReceive placed before an OnAppear is already
        // observing when that appear action runs.
        for (Record* r : entered_) {
            const Node& node = *r->node;
            std::size_t index = 0;
            for (const auto& m : node.modifiers()) {
                if (const auto* receive = std::get_if<OnReceive>(&m)) {
                    r->receivers.emplace_back(receive->name, addReceiver(node.identity(), index++, receive->name));
                } else if (const auto* appear = std::get_if<OnAppear>(&m); appear && appear->action) {
                    appear->action();
                }
            }
        }

        // Both values were fixed during the rebuild, so what earlier reactions wrote shows up only
        // in the next one.
        for (const auto& change : changes_) change.change->action(*change.previous, *change.change->value);
    }

    friend class twk::ui::Context;

    std::shared_ptr<platform::MainQueue> queue_;
    std::shared_ptr<platform::NotificationCenter> center_;
    Node root_;
    Window window_;
    std::unique_ptr<Node> tree_;
    std::unordered_map<std::string, Record> records_;
    std::vector<Record*> order_;
    std::vector<Record*> entered_;
    std::vector<PendingChange> changes_;
    std::unordered_map<const void*, ObservableObject::Subscription> observed_;
    std::unordered_map<const void*, ObservableObject::Subscription> observedNext_;
    std::atomic<bool> scheduled_{false};
    bool dispatching_ = false;
    bool rebuildAfterDispatch_ = false;
    bool holding_ = false;
    std::uint64_t generation_ = 0;
    std::size_t rebuilds_ = 0;
    std::mutex mutex_;
    std::optional<Animation> pendingAnimation_;
    std::optional<Animation> lastAnimation_;
    std::function<void(const Node&)> listener_;
    std::unordered_map<std::string, RowWindow> rowWindows_;
};

void invalidate(const std::weak_ptr<Core>& owner) {
    if (auto core = owner.lock()) core->invalidate();
}

}  // namespace detail

// ---- Context ----------------------------------------------------------------

std::shared_ptr<detail::SlotBase>& Context::slot(std::string_view key) {
    // A new slot is returned null. The reference stays valid as more slots are added, because
    // unordered_map does not move its elements.
    auto it = record_.slots.find(key);
    if (it == record_.slots.end()) it = record_.slots.emplace(std::string(key), nullptr).first;
    return it->second;
}

std::weak_ptr<detail::Core> Context::owner() const { return core_.weak_from_this(); }

void Context::observeObject(const ObservableObject& object) { core_.observe(object); }

const void* Context::lookup(const void* key) const {
    // Walks outwards from the nearest frame and stops at the first match. Keys are compared by
    // address, and a key that was never set gives null.
    for (const detail::EnvFrame* f = environment_; f; f = f->parent)
        if (f->key == key) return f->value;
    return nullptr;
}

void withAnimation(const Animation& animation, const std::function<void()>& changes) {
    const Animation* outer = detail::currentTransaction;
    detail::currentTransaction = &animation;
    // Puts the outer animation back even when the closure throws, so nested calls unwind to the
    // enclosing one and the outermost to none.
    struct Restore {
        const Animation* outer;
        ~Restore() { detail::currentTransaction = outer; }
    } restore{outer};
    changes();
}

// ---- Runtime ----------------------------------------------------------------

Runtime::Runtime(Node root, Window window, RuntimeOptions options)
    : core_(std::make_shared<detail::Core>(std::move(root), window, options.holdFirstAppearance)) {
    // Not done in Core's constructor, because weak_from_this() is empty until make_shared has
    // finished. No listener can be set yet, so a host reads the first tree from tree().
    core_->rebuild();
}

Runtime::~Runtime() = default;

const Node& Runtime::tree() const { return core_->tree(); }
const Window& Runtime::window() const { return core_->window(); }
void Runtime::setWindow(Window window) { core_->setWindow(window); }
std::size_t Runtime::rebuildCount() const { return core_->rebuildCount(); }
bool Runtime::rebuildPending() const { return core_->rebuildPending(); }
const std::optional<Animation>& Runtime::lastAnimation() const { return core_->lastAnimation(); }
void Runtime::releaseFirstAppearance() { core_->releaseFirstAppearance(); }
bool Runtime::holdingFirstAppearance() const { return core_->holdingFirstAppearance(); }
void Runtime::setRebuildListener(std::function<void(const Node&)> listener) { core_->setListener(std::move(listener)); }
// Rows that fall out of the moved window leave the tree at the next rebuild: their records go, and
// with them the state of their views.
void Runtime::showRows(const std::string& rowsIdentity, std::size_t first, std::size_t last) {
    core_->showRows(rowsIdentity, first, last);
}

}  // namespace twk::ui
