/*
 * Plain value types for layout. Insets, sizes and points compare field by field with exact double
 * equality, so nearly equal values differ. EdgeSet packs edges into one unsigned with a bit for
 * each, which is why the values of Edge must stay distinct powers of two.
 */
#pragma once

#include <initializer_list>

namespace twk::platform {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace twk::platform

namespace twk::platform {

// The four edges of a view's area, and sets of them (for safe areas and padding).
enum class Edge : unsigned { top = 1, bottom = 2, leading = 4, trailing = 8 };

class EdgeSet {
public:
    constexpr EdgeSet() = default;
    constexpr EdgeSet(std::initializer_list<Edge> edges) {
        // Repeated edges change nothing, as the bits are or-ed: {top, leading, top} gives 1 | 4 =
        // 5.
        for (Edge e : edges) bits_ |= static_cast<unsigned>(e);
    }
    static constexpr EdgeSet all() { return {Edge::top, Edge::bottom, Edge::leading, Edge::trailing}; }
    constexpr bool contains(Edge e) const { return (bits_ & static_cast<unsigned>(e)) != 0; }
    constexpr void insert(Edge e) { bits_ |= static_cast<unsigned>(e); }
    // Clears that bit alone: 5 without leading (4) leaves 1, and removing an absent edge is
    // harmless.
    constexpr void remove(Edge e) { bits_ &= ~static_cast<unsigned>(e); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr unsigned bits() const { return bits_; }
    friend constexpr bool operator==(EdgeSet, EdgeSet) = default;

private:
    unsigned bits_ = 0;
};

}  // namespace twk::platform
