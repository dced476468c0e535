#include "Utils/SafeAreaEdges.h"

#include <optional>

#include "core/TarnwickConfig.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

// A configured switch counts only when a configuration is loaded and the
// field is present and true.
bool isOn(std::optional<bool> core::TarnwickConfigData::*field) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config && ((*config).*field).value_or(false);
}

// The first window's safe-area insets, or none when there is no window (or no
// window port), in which case neither band is drawn.
std::optional<platform::EdgeInsets> firstWindowInsets() {
    const auto list = platform::services().windows->windows();
    if (list.empty()) return std::nullopt;
    return list.front().safeAreaInsets;
}

}  // namespace

platform::EdgeSet getIgnoredEdges() {
    using platform::Edge;
    platform::EdgeSet edges{Edge::leading, Edge::trailing};
    if (isOn(&core::TarnwickConfigData::enableFullScreen)) {
        edges.insert(Edge::top);
        edges.insert(Edge::bottom);
        return edges;
    }
    if (!isOn(&core::TarnwickConfigData::showTopSafeArea)) edges.insert(Edge::top);
    edges.insert(Edge::bottom);
    return edges;
}

bool isBottomNotchSupported() {
    const auto insets = firstWindowInsets();
    return insets && insets->bottom > 0.0;
}

bool isStatusBarSupported() {
    const auto insets = firstWindowInsets();
    return insets && insets->top > 0.0;
}

}  // namespace twk::app
