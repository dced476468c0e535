#pragma once

#include "platform/values/Color.h"

namespace twk::platform {

// The pull-to-refresh control on a web view's scroll area.
class RefreshControl {
public:
    virtual ~RefreshControl() = default;
    virtual bool isRefreshing() const = 0;
    virtual void endRefreshing() = 0;
};

struct RefreshControlStyle {
    Color tintColor{};
    bool centredHorizontally = true;
    double topOffset = 0;  // from the scroll area's top edge; negative is above it
};

}  // namespace twk::platform
