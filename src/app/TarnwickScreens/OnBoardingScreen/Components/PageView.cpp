/*
 * Turns one configured page into a column of text and image nodes. `pageElementNodes` filters and
 * builds the elements without touching any state, and `PageView` adds the trailing spacer and the
 * top margin around its result.
 */
#include "TarnwickScreens/OnBoardingScreen/Components/PageView.h"

#include "CommonUIComponents/CustomTextView.h"
#include "Utils/PageChromeHelpers.h"

namespace twk::app {

double pageTopMargin(const std::optional<std::int64_t>& topMarginPercent, double screenHeight) {
    // A height of 800 with a percentage of 5 gives 0.01 × 800 × 5 = 40.
    return 0.01 * screenHeight * static_cast<double>(topMarginPercent.value_or(0));
}

std::vector<ui::Node> pageElementNodes(const std::vector<core::Element>& elements, bool padText) {
    std::vector<ui::Node> nodes;
    for (const auto& element : elements) {
        // An image is keyed by its `value` as well, not by its `fileName`.
        const std::string key = element.value.value_or("");
        switch (element.type) {
            case core::ElementType::text: {
                // The `break` leaves the switch and not the loop, so the element is dropped and
                // the next one is still handled.
                if (!element.value || element.value->empty()) break;
                ui::Node text = CustomTextView({.textColor = element.textColor,
                                                .text = *element.value,
                                                .fontWeight = element.fontWeight,
                                                .fontSize = element.fontSize});
                if (padText) text = std::move(text).padding(ui::horizontalEdges);
                nodes.push_back(std::move(text).accessibilityId(kPageElementTextId).id(key));
                break;
            }
            case core::ElementType::image:
                // A name the application has no image for gives no child, so no
                // empty padded slot and no gap is left in the column.
                if (!element.fileName || !hasImageResource(*element.fileName)) break;
                nodes.push_back(ui::NamedImage(*element.fileName)
                                    .resizable()
                                    .aspectRatio(ui::ContentMode::fit)
                                    .padding()
                                    .accessibilityId(kPageElementImageId)
                                    .id(key));
                break;
            case core::ElementType::unlisted: break;  // a kind the app cannot draw is left out
        }
    }
    return nodes;
}

ui::Node PageView::body(ui::Context&) const {
    std::vector<ui::Node> children;
    // A page without an element list gets an empty column, with no spacer either; a list that is
    // present but empty still gets the spacer.
    if (args.pageData.elements) {
        children = pageElementNodes(*args.pageData.elements, /*padText=*/true);
        children.push_back(ui::Spacer());
    }
    return ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 15}, std::move(children))
        .padding(ui::Edge::top, pageTopMargin(args.pageData.topMarginPercent, args.screenHeight));
}

}  // namespace twk::app
