#pragma once

#include <vector>

#include "platform/Geometry.h"

namespace twk::platform {

struct WindowInfo {
    bool isKey = false;
    EdgeInsets safeAreaInsets;
    Size size;
};

// The application's windows in order (the first is the one the helpers probe)
// and the screen's scale.
class WindowEnvironment {
public:
    virtual ~WindowEnvironment() = default;
    virtual std::vector<WindowInfo> windows() const = 0;
    virtual double screenScale() const = 0;
};

}  // namespace twk::platform
