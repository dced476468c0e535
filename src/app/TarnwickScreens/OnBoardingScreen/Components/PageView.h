#pragma once

#include <vector>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// One configured page: its text and image elements in a column 15 points
// apart, below a top margin of `topMarginPercent` percent of `screenHeight`,
// with a spacer below them so they sit at the top. Draws nothing else.
struct PageView : ui::View {
    struct Args {
        core::Page pageData{};
        double screenHeight = 0;
    };
    explicit PageView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The drawn elements of a page, in list order, each keyed by its `value`: a
// text element with a non-empty `value` as a CustomTextView (padded at its
// sides by the toolkit's default when `padText`: an onboarding page pads its
// texts, the offline screen draws them as they are), an image element whose
// `fileName` names a packaged image (hasImageResource) as that image,
// resizable, fitted with its aspect ratio kept and padded all round. Other
// elements yield no node.
std::vector<ui::Node> pageElementNodes(const std::vector<core::Element>& elements, bool padText);

// The top margin: 0.01 × `screenHeight` × `topMarginPercent` (absent: 0),
// not clamped.
double pageTopMargin(const std::optional<std::int64_t>& topMarginPercent, double screenHeight);

inline constexpr const char* kPageElementTextId = "pageText";
inline constexpr const char* kPageElementImageId = "pageImage";

}  // namespace twk::app
