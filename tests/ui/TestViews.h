#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Ui.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::ui::testing {

// A view whose body is a lambda; distinct N give distinct view types.
template <int N = 0>
struct Fn : View {
    explicit Fn(std::function<Node(Context&)> build) : build(std::move(build)) {}
    Node body(Context& context) const override { return build(context); }
    std::function<Node(Context&)> build;
};

// Collects what reactions saw, in order.
struct Log {
    std::vector<std::string> lines;
    void operator()(std::string line) { lines.push_back(std::move(line)); }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

}  // namespace twk::ui::testing
