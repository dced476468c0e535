#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "ui/Runtime.h"

namespace twk::ui {

// Which nodes a test means. `nth` picks among several matches (tree order).
struct Query {
    enum class By { accessibilityId, kind, text, view, predicate };
    By by = By::accessibilityId;
    std::string value;
    NodeKind kind = NodeKind::empty;
    std::function<bool(const Node&)> predicate;
    std::size_t index = 0;

    Query nth(std::size_t i) const {
        Query q = *this;
        q.index = i;
        return q;
    }
    bool matches(const Node& node) const;
    std::string describe() const;
};

Query byId(std::string accessibilityId);
Query byKind(NodeKind kind);
Query byText(std::string text);
template <class V>
Query byView() {
    Query q;
    q.by = Query::By::view;
    q.value = detail::typeName<V>();
    return q;
}
Query where(std::string label, std::function<bool(const Node&)> predicate);

// Thrown when a query finds nothing; the message holds the whole tree.
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Renders a root view headless on the HeadlessPlatform's virtual main queue and
// lets a test act as the user. Every action fires the handler and then runs the
// main queue until idle (so its rebuild and reactions are done); time moves
// only through advance(). Node references stay valid until the next rebuild.
class HeadlessHost {
public:
    // The window is the platform's key window (size and safe-area insets).
    HeadlessHost(platform::headless::HeadlessPlatform& platform, Node root)
        : HeadlessHost(platform, std::move(root), keyWindow(platform)) {}
    HeadlessHost(platform::headless::HeadlessPlatform& platform, Node root, Window window)
        : HeadlessHost(
              std::move(root), window, [q = platform.queue] { q->runUntilIdle(); },
              [q = platform.queue](double s) { q->advance(s); }) {}

    Runtime& runtime() { return *runtime_; }
    const Node& root() const { return runtime_->tree(); }
    std::string dump() const;

    const Node& find(const Query& query) const;
    std::vector<const Node*> findAll(const Query& query) const;
    bool exists(const Query& query) const;
    std::size_t count(const Query& query) const;
    // The node with this identity path, or null.
    const Node* byIdentity(const std::string& identity) const;

    // The nearest node at or above the match that takes a tap (a tap handler
    // or a button) gets it; a node with no such ancestor throws.
    void tap(const Query& query);
    // Fires when `duration` (the gesture's minimum by default) reaches the
    // minimum duration and `distance` stays within the allowed movement.
    void longPress(const Query& query, std::optional<double> duration = std::nullopt, double distance = 0);

    // A drag in progress on the nearest node at or above the match with a drag
    // handler. Moves shorter than the minimum distance are not recognised; once
    // recognised, each move reports its translation and end() reports the last.
    class Drag {
    public:
        void moveTo(Size translation);
        void end();
        bool recognised() const { return recognised_; }

    private:
        friend class HeadlessHost;
        Drag(HeadlessHost& host, std::string identity) : host_(host), identity_(std::move(identity)) {}
        const OnDrag& gesture() const;
        HeadlessHost& host_;
        std::string identity_;
        Size last_;
        bool recognised_ = false;
        bool ended_ = false;
    };
    Drag beginDrag(const Query& query);
    // Moves through `path` (translations from the start) and ends at its last.
    void drag(const Query& query, const std::vector<Size>& path);

    // Selects page `index` (in child order) of a pager, through its binding.
    void selectPage(const Query& query, std::size_t index);
    // Reports a measured size to the node's size handler, when it differs from
    // the last size reported for that node.
    void reportSize(const Query& query, Size size);

    // The first shown alert in tree order, or null.
    const AlertPresentation* alert() const;
    // Closes the shown alert (its flag set false) and runs the button's action.
    void tapAlertButton(const std::string& label);
    // Ends the last shown sheet, cover or pushed screen the way a user would:
    // its flag is set false (its onDismiss runs when its content leaves).
    void dismissPresentation();
    // Runs the exit command of the screen in front (Escape on a desktop);
    // false when no screen has one.
    bool exitCommand();

    void settle() { settle_(); }
    void advance(double seconds) { advance_(seconds); }

private:
    HeadlessHost(Node root, Window window, std::function<void()> settle, std::function<void(double)> advance);
    static Window keyWindow(const platform::headless::HeadlessPlatform& platform) {
        Window window;
        for (const auto& w : platform.windows->windowList)
            if (w.isKey) return {w.size, w.safeAreaInsets};
        return window;
    }
    // The match and its ancestors, nearest last.
    std::vector<const Node*> path(const Query& query) const;
    [[noreturn]] void fail(const std::string& what) const;

    std::unique_ptr<Runtime> runtime_;
    std::function<void()> settle_;
    std::function<void(double)> advance_;
    std::vector<std::pair<std::string, Size>> reportedSizes_;
};

}  // namespace twk::ui
