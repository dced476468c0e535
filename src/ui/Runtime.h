#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Node.h"
#include "ui/View.h"

namespace twk::ui {

// The window a root view is shown in.
struct Window {
    Size size{390, 844};
    EdgeInsets safeAreaInsets{};
};

struct RuntimeOptions {
    // The first tree's appear reactions (and the notification observers added
    // with them) wait for releaseFirstAppearance(): a host that puts the tree
    // in a window runs them when the window first draws it. Rebuilds asked for
    // meanwhile wait too, so that no reaction runs before the first ones.
    bool holdFirstAppearance = false;
};

// Keeps one view tree alive: builds it, rebuilds it on change notices, and runs
// the reactions. Rules:
// - A change (state write, published change of an observed object, window
//   change) schedules one rebuild on the main queue; changes within one turn
//   coalesce into it.
// - Each rebuild re-evaluates the whole tree and gives every node an identity
//   path from its position (or explicit id) and kind under its parent.
// - After a rebuild, in this order: disappear reactions of identities that
//   left (then the onDismiss of presentations that ended), appear reactions of
//   identities that entered (notification observers are added there and removed
//   at disappearance), then change reactions, in tree order, for each watched
//   value that differs from its value at the previous rebuild (never for a
//   first value). Watched values are taken at the rebuild, so every reaction of
//   one rebuild sees the same values whatever the others write.
// Main thread only; construction builds the first tree at once.
class Runtime {
public:
    Runtime(Node root, Window window, RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    const Node& tree() const;
    const Window& window() const;
    void setWindow(Window window);

    std::size_t rebuildCount() const;
    bool rebuildPending() const;
    // The animation of the transaction (withAnimation) behind the last rebuild.
    const std::optional<Animation>& lastAnimation() const;
    // Runs the first tree's held appear reactions, then a rebuild that was
    // asked for meanwhile; nothing when none are held.
    void releaseFirstAppearance();
    bool holdingFirstAppearance() const;
    // Called after each rebuild, before the reactions (a desktop host syncs its
    // widgets here).
    void setRebuildListener(std::function<void(const Node&)> listener);

    // A host shows rows [first, last) of a long lazy list (LazyForEach), named
    // by the identity of its rows' group. When some of them are not built, the
    // list's window moves there, with a margin each side, and a rebuild is
    // scheduled. Unknown identities are ignored.
    void showRows(const std::string& rowsIdentity, std::size_t first, std::size_t last);

private:
    std::shared_ptr<detail::Core> core_{};
};

}  // namespace twk::ui
