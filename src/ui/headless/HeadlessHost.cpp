/*
 * Each user action is played by finding a node in the runtime's current tree and calling the
 * handler stored on it directly, then settling so that the next query sees the rebuilt tree.
 * Gestures look for their handler from the matched node outwards, using the ancestor list that
 * path() collects. Since a rebuild invalidates node pointers, a drag remembers an identity string
 * and an alert button's action is copied before it runs. Actions that find no target throw
 * NotFound with a dump of the tree.
 */
#include "ui/headless/HeadlessHost.h"

#include "ui/Accessibility.h"

#include <algorithm>
#include <cmath>

namespace twk::ui {

// The index plays no part here; path() and exists() apply it. A view query compares the node's
// kind name with the type name byView() stored in `value`, and an empty predicate matches nothing.
bool Query::matches(const Node& node) const {
    switch (by) {
        case By::accessibilityId: return node.accessibilityId() == value;
        case By::kind: return node.kind() == kind;
        case By::text: return node.kind() == NodeKind::text && node.text() == value;
        case By::view: return node.kind() == NodeKind::view && node.kindName() == value;
        case By::predicate: return predicate && predicate(node);
    }
    return false;
}

std::string Query::describe() const {
    std::string out;
    switch (by) {
        case By::accessibilityId: out = "byId(\"" + value + "\")"; break;
        case By::kind: out = std::string("byKind(") + kindName(kind) + ")"; break;
        case By::text: out = "byText(\"" + value + "\")"; break;
        case By::view: out = "byView<" + value + ">()"; break;
        case By::predicate: out = "where(" + value + ")"; break;
    }
    // The index counts from zero, so nth(0) prints like a plain query and nth(1) means the second
    // match.
    if (index) out += ".nth(" + std::to_string(index) + ")";
    return out;
}

Query byId(std::string accessibilityId) {
    Query q;
    q.value = std::move(accessibilityId);
    return q;
}
Query byKind(NodeKind kind) {
    Query q;
    q.by = Query::By::kind;
    q.kind = kind;
    return q;
}
Query byText(std::string text) {
    Query q;
    q.by = Query::By::text;
    q.value = std::move(text);
    return q;
}
Query where(std::string label, std::function<bool(const Node&)> predicate) {
    Query q;
    q.by = Query::By::predicate;
    q.value = std::move(label);
    q.predicate = std::move(predicate);
    return q;
}

HeadlessHost::HeadlessHost(Node root, Window window, std::function<void()> settle, std::function<void(double)> advance)
    : runtime_(std::make_unique<Runtime>(std::move(root), window)),
      settle_(std::move(settle)),
      advance_(std::move(advance)) {
    // Work queued while the runtime was being built is done before the first query.
    settle_();
}

std::string HeadlessHost::dump() const { return ui::dump(root()); }

void HeadlessHost::fail(const std::string& what) const { throw NotFound(what + "\n" + dump()); }

std::vector<const Node*> HeadlessHost::path(const Query& query) const {
    std::vector<const Node*> found;
    std::size_t seen = 0;
    // Returning true continues the walk and false ends it. With index 1 and three matches, the
    // first raises `seen` to 1 and is skipped, the second is taken and the third is not visited.
    forEachNode(root(), [&](const Node& node, const std::vector<const Node*>& ancestors) {
        if (!query.matches(node)) return true;
        if (seen++ < query.index) return true;
        found = ancestors;
        found.push_back(&node);
        return false;
    });
    // A found path holds at least the match itself, so empty means no match. As fail() throws,
    // callers can use back() unchecked.
    if (found.empty()) fail("no node matches " + query.describe());
    return found;
}

const Node& HeadlessHost::find(const Query& query) const { return *path(query).back(); }

std::vector<const Node*> HeadlessHost::findAll(const Query& query) const {
    std::vector<const Node*> out;
    forEachNode(root(), [&](const Node& node, const std::vector<const Node*>&) {
        if (query.matches(node)) out.push_back(&node);
        return true;
    });
    return out;
}

// The index has to be within the matches: with two of them, nth(1) exists and nth(2) does not.
bool HeadlessHost::exists(const Query& query) const { return count(query) > query.index; }
std::size_t HeadlessHost::count(const Query& query) const { return findAll(query).size(); }

const Node* HeadlessHost::byIdentity(const std::string& identity) const {
    const Node* out = nullptr;
    forEachNode(root(), [&](const Node& node, const std::vector<const Node*>&) {
        if (node.identity() != identity) return true;
        out = &node;
        return false;
    });
    return out;
}

void HeadlessHost::tap(const Query& query) {
    const auto nodes = path(query);
    // The search goes from the match up to the root and stops at the first taker. On a button that
    // also has a tap handler, the handler wins because it is checked first. A taker with an empty
    // action still uses up the tap, so no ancestor gets it.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const Node& node = **it;
        if (const auto* tap = node.modifier<OnTap>()) {
            if (tap->action) tap->action();
            settle();
            return;
        }
        if (node.kind() == NodeKind::button) {
            const auto& action = node.args<ButtonArgs>().action;
            if (action) action();
            settle();
            return;
        }
    }
    fail("nothing takes a tap at " + query.describe());
}

void HeadlessHost::longPress(const Query& query, std::optional<double> duration, double distance) {
    const auto nodes = path(query);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const auto* press = (*it)->modifier<OnLongPress>();
        if (!press) continue;
        // Both limits are inclusive: with a minimum of 0.5, a press of 0.5 fires and one of 0.4
        // does not. A press that fails them still ends at this node, without an error and without
        // trying an ancestor.
        const bool fires =
            duration.value_or(press->minimumDuration) >= press->minimumDuration && distance <= press->maximumDistance;
        if (fires && press->action) press->action();
        settle();
        return;
    }
    fail("nothing takes a long press at " + query.describe());
}

HeadlessHost::Drag HeadlessHost::beginDrag(const Query& query) {
    const auto nodes = path(query);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if ((*it)->modifier<OnDrag>()) return Drag(*this, (*it)->identity());
    fail("nothing takes a drag at " + query.describe());
}

const OnDrag& HeadlessHost::Drag::gesture() const {
    // The node is looked up again for each event because the previous move may have rebuilt the
    // tree. The handler called is therefore the current one, and a node that has left the tree
    // makes the drag fail.
    const Node* node = host_.byIdentity(identity_);
    const OnDrag* drag = node ? node->modifier<OnDrag>() : nullptr;
    if (!drag) host_.fail("the dragged node " + identity_ + " is gone");
    return *drag;
}

void HeadlessHost::Drag::moveTo(Size translation) {
    if (ended_) return;
    const OnDrag& g = gesture();
    last_ = translation;
    // The straight-line distance decides: with a minimum of 10, a move to (6, 8) is just
    // recognised. Recognition then holds for the rest of the drag, so a move back to (1, 0) is
    // reported too.
    if (!recognised_ && std::hypot(translation.width, translation.height) >= g.minimumDistance) recognised_ = true;
    if (!recognised_) return;
    if (g.onChanged) g.onChanged(DragValue{translation, {}, {translation.width, translation.height}});
    host_.settle();
}

void HeadlessHost::Drag::end() {
    if (ended_) return;
    // Set before anything else, so a second end() or a later move does nothing. A drag that was
    // never recognised ends without calling onEnded.
    ended_ = true;
    if (!recognised_) return;
    const OnDrag& g = gesture();
    if (g.onEnded) g.onEnded(DragValue{last_, {}, {last_.width, last_.height}});
    host_.settle();
}

void HeadlessHost::drag(const Query& query, const std::vector<Size>& path) {
    Drag d = beginDrag(query);
    for (const Size& s : path) d.moveTo(s);
    d.end();
}

void HeadlessHost::selectPage(const Query& query, std::size_t index) {
    const Node& pager = find(query);
    if (pager.kind() != NodeKind::pager) fail(query.describe() + " is not a pager");
    // Pages are the pager's children, or those of a group (ForEach) inside it.
    std::vector<const Node*> pages;
    // Just one level of grouping is opened: a group of A and B followed by C gives pages 0, 1 and
    // 2, while a group inside a group counts as one page.
    for (const auto& child : pager.children()) {
        if (child.kind() == NodeKind::group)
            for (const auto& page : child.children()) pages.push_back(&page);
        else pages.push_back(&child);
    }
    if (index >= pages.size()) fail("pager " + query.describe() + " has no page " + std::to_string(index));
    const auto* tag = pages[index]->modifier<Tag>();
    // The binding receives the page's tag if it has one, otherwise its position: page 2 tagged 7
    // selects 7, untagged it selects 2.
    pager.args<PagerArgs>().selection.set(tag ? tag->value : static_cast<int>(index));
    settle();
}

void HeadlessHost::reportSize(const Query& query, Size size) {
    const Node& node = find(query);
    const auto* handler = node.modifier<OnSizeChange>();
    if (!handler) fail(query.describe() + " has no size handler");
    // Sizes are remembered by identity for the life of the host. The first report for an identity
    // reaches the handler, and repeating the same size does not.
    auto it = std::find_if(reportedSizes_.begin(), reportedSizes_.end(),
                           [&](const auto& e) { return e.first == node.identity(); });
    if (it != reportedSizes_.end() && it->second == size) return;
    if (it == reportedSizes_.end()) reportedSizes_.emplace_back(node.identity(), size);
    else it->second = size;
    if (handler->action) handler->action(size);
    settle();
}

const AlertPresentation* HeadlessHost::alert() const {
    const AlertPresentation* shown = nullptr;
    forEachNode(root(), [&](const Node& node, const std::vector<const Node*>&) {
        // All modifiers of a node are tried, so an alert that is not presented does not hide a
        // presented one on the same node.
        for (const auto& m : node.modifiers()) {
            const auto* a = std::get_if<AlertPresentation>(&m);
            if (a && a->presented) {
                shown = a;
                return false;
            }
        }
        return true;
    });
    return shown;
}

void HeadlessHost::tapAlertButton(const std::string& label) {
    const AlertPresentation* shown = alert();
    if (!shown) fail("no alert is shown");
    for (const auto& button : shown->alert.buttons) {
        if (button.label != label) continue;
        // Copy first: closing the alert may rebuild the tree that holds it.
        auto action = button.action;
        auto flag = shown->isPresented;
        // The flag is cleared before the action runs, so the action finds the alert closed, and if
        // it presents the alert again that is not undone.
        flag.set(false);
        if (action) action();
        settle();
        return;
    }
    fail("the alert \"" + shown->alert.title + "\" has no button \"" + label + "\"");
}

void HeadlessHost::dismissPresentation() {
    const Presentation* last = nullptr;
    // The walk goes through the whole tree and overwrites `last`, so of several presentations the
    // one latest in tree order is closed.
    forEachNode(root(), [&](const Node& node, const std::vector<const Node*>&) {
        for (const auto& m : node.modifiers()) {
            const auto* p = std::get_if<Presentation>(&m);
            if (p && p->presented) last = p;
        }
        return true;
    });
    if (!last) fail("nothing is presented");
    last->isPresented.set(false);
    settle();
}

bool HeadlessHost::exitCommand() {
    // Held by value, so the command stays alive if running it changes the tree it came from.
    auto command = frontExitCommand(root());
    if (!command) return false;
    command();
    settle();
    return true;
}

}  // namespace twk::ui
