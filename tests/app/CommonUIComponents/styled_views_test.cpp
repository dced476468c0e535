/*
 * Builds the shared text view, button and divider in a headless host and checks the modifiers and
 * arguments on the resulting nodes, not pixels. The button is tested on top of the text view: its
 * label is a text view with padding added, so a change to the text view's defaults or modifiers
 * can show up in both sets of tests. The button's width cap and corner radius are first checked as
 * plain functions, then again as values on the rendered button.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/ButtonWithText.h"
#include "CommonUIComponents/CustomDivider.h"
#include "CommonUIComponents/CustomTextView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using ui::FontWeight;

namespace {

class StyledViews : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no platform state carries over
    // between them.
    platform::headless::HeadlessPlatform p;
};

// Each row lists the arguments and the look they must produce; fields left out of the arguments
// exercise the defaults. A colour works with or without the leading #, weight 400 maps to regular
// and 700 to bold. Opacity goes into the colour's alpha: #0000FF at 0.5 becomes {0, 0, 1, 0.5}.
TEST_F(StyledViews, CustomTextViewAppliesItsDefaultsAndSettings) {
    struct Case {
        const char* name;
        app::CustomTextView::Args args;
        ui::Color color;
        double size;
        FontWeight weight;
        ui::TextAlignment alignment;
    };
    const std::vector<Case> cases = {
        {"all absent: white, 15 points, medium, centred",
         {.text = "Hello"},
         {1, 1, 1, 1},
         15,
         FontWeight::medium,
         ui::TextAlignment::center},
        {"configured",
         {.textColor = "#FF0000", .text = "Hello", .fontWeight = 700, .fontSize = 22},
         {1, 0, 0, 1},
         22,
         FontWeight::bold,
         ui::TextAlignment::center},
        {"400 is regular, leading lines",
         {.textColor = "00FF00",
          .text = "Hello",
          .fontWeight = 400,
          .fontSize = 12,
          .multilineTextAlignment = ui::TextAlignment::leading},
         {0, 1, 0, 1},
         12,
         FontWeight::regular,
         ui::TextAlignment::leading},
        {"no hexadecimal digits: black",
         {.textColor = "zzz", .text = "Hello"},
         {0, 0, 0, 1},
         15,
         FontWeight::medium,
         ui::TextAlignment::center},
        {"opacity 0.5 halves the colour's alpha",
         {.textColor = "#0000FF", .text = "Hello", .textColorOpacity = 0.5},
         {0, 0, 1, 0.5},
         15,
         FontWeight::medium,
         ui::TextAlignment::center},
        {"an absent opacity counts as 1",
         {.text = "Hello", .textColorOpacity = std::nullopt},
         {1, 1, 1, 1},
         15,
         FontWeight::medium,
         ui::TextAlignment::center},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessHost host(p, app::CustomTextView(c.args));
        const auto& text = host.find(ui::byText("Hello"));
        EXPECT_EQ(text.modifier<ui::ForegroundColor>()->color, c.color);
        EXPECT_EQ(text.modifier<ui::Font>()->size, c.size);
        EXPECT_EQ(text.modifier<ui::Font>()->weight, c.weight);
        EXPECT_EQ(text.modifier<ui::Font>()->design, ui::FontDesign::standard);
        EXPECT_EQ(text.modifier<ui::MultilineTextAlignment>()->alignment, c.alignment);
        // The text view adds no frame or padding of its own. The button relies on this, as its
        // label must end up with exactly one padding.
        EXPECT_FALSE(text.modifier<ui::Frame>());
        EXPECT_FALSE(text.modifier<ui::Padding>());
        EXPECT_FALSE(text.modifier<ui::Opacity>()) << "the opacity tints the colour, it fades nothing else";
    }
}

TEST_F(StyledViews, CustomTextViewShowsItsTextVerbatim) {
    // The string mixes a key-like name, a format placeholder and a line break, so a lookup,
    // formatting or splitting of the text would make the match fail.
    ui::HeadlessHost host(p, app::CustomTextView({.text = "welcome_title %@\nsecond line"}));
    EXPECT_TRUE(host.exists(ui::byText("welcome_title %@\nsecond line")));
}

TEST_F(StyledViews, ButtonWidthCapAndCornerRule) {
    struct Width {
        double screenWidth;
        double maxWidth;
    };
    // The cap starts at 500 inclusive: 499.9 is still unlimited, while 500 and 1024 both give 400.
    for (const auto& c : std::vector<Width>{{320, ui::infinity}, {499.9, ui::infinity}, {500, 400}, {1024, 400}}) {
        SCOPED_TRACE(c.screenWidth);
        EXPECT_EQ(app::buttonMaxWidth(c.screenWidth), c.maxWidth);
    }
    struct Corner {
        std::int64_t percent;
        double radius;
    };
    // The percentage is taken of 45, the button's maximum height: 50 gives 22.5, 20 gives 9 and
    // 100 gives the full 45.
    for (const auto& c : std::vector<Corner>{{0, 0}, {50, 22.5}, {100, 45}, {20, 9}}) {
        SCOPED_TRACE(c.percent);
        EXPECT_DOUBLE_EQ(app::buttonCornerRadius(c.percent), c.radius);
    }
}

// Covers the border colour falling back to the fill, the width on both sides of the cap, and the
// corner radius being shared by the clip and the outline. A border width of 0 still yields an
// outline node with a stroke, so code that reads the stroke need not handle its absence.
TEST_F(StyledViews, ButtonIsFilledClippedOutlinedAndCapped) {
    struct Case {
        const char* name;
        std::string borderColor;
        std::int64_t borderWidth;
        double screenWidth;
        std::int64_t percent;
        ui::Color outline;
        double maxWidth;
        double radius;
    };
    const std::vector<Case> cases = {
        {"empty border colour: the fill colour", "", 2, 390, 50, {1, 0, 0, 1}, ui::infinity, 22.5},
        {"own border colour, wide screen", "#00FF00", 1, 768, 100, {0, 1, 0, 1}, 400, 45},
        {"no border width: a zero-width outline, square corners",
         "#00FF00",
         0,
         499.9,
         0,
         {0, 1, 0, 1},
         ui::infinity,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the host because the action captures it by reference: the counter has to
        // outlive the button that holds the action.
        int taps = 0;
        ui::HeadlessHost host(p, app::ButtonWithText({.text = "Continue",
                                                      .textColor = "#FFFFFF",
                                                      .roundedCornerPercent = c.percent,
                                                      .btnBGColor = "#FF0000",
                                                      .borderColor = c.borderColor,
                                                      .borderWidth = c.borderWidth,
                                                      .screenWidth = c.screenWidth,
                                                      .action = [&] { ++taps; }}));
        const auto& button = host.find(ui::byKind(ui::NodeKind::button));
        const auto* frame = button.modifier<ui::Frame>();
        // The checks below dereference the frame, so a missing one has to stop the test here.
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->maxWidth, c.maxWidth);
        EXPECT_EQ(frame->maxHeight, 45);
        // With maximums set and fixed sizes left unset, the button may be smaller than 45 high or
        // than its width cap.
        EXPECT_FALSE(frame->width);
        EXPECT_FALSE(frame->height);
        EXPECT_FALSE(frame->minWidth);
        EXPECT_EQ(frame->alignment, ui::Alignment::center);
        EXPECT_EQ(button.modifier<ui::Background>()->content->args<ui::ColorArgs>().color, (ui::Color{1, 0, 0, 1}));
        EXPECT_DOUBLE_EQ(button.modifier<ui::CornerRadius>()->radius, c.radius);
        const auto& outline = button.modifier<ui::Overlay>()->content->args<ui::ShapeArgs>();
        EXPECT_EQ(outline.shape.kind, ui::ShapeKind::roundedRectangle);
        // Must equal the clip's radius, or the stroke would not follow the rounded corners of the
        // fill.
        EXPECT_DOUBLE_EQ(outline.shape.cornerRadius, c.radius);
        EXPECT_EQ(outline.shape.style, ui::CornerStyle::circular);
        ASSERT_TRUE(outline.stroke);
        EXPECT_EQ(outline.stroke->color, c.outline);
        EXPECT_EQ(outline.stroke->lineWidth, static_cast<double>(c.borderWidth));
        EXPECT_FALSE(outline.fill);

        // Modifier order: frame, background, clip, then the unclipped outline.
        std::vector<std::size_t> order;
        // Collects the type index of each modifier in the order applied. Comparing the whole list
        // also fails if a modifier is added, dropped or repeated, not just when two are swapped.
        for (const auto& m : button.modifiers()) order.push_back(m.index());
        EXPECT_EQ(order, (std::vector<std::size_t>{
                             ui::Modifier(ui::Frame{}).index(), ui::Modifier(ui::Background{}).index(),
                             ui::Modifier(ui::CornerRadius{}).index(), ui::Modifier(ui::Overlay{}).index()}));

        // The tap is aimed at the label's text and has to reach the button's action exactly once.
        host.tap(ui::byText("Continue"));
        EXPECT_EQ(taps, 1);
    }
}

// The button overrides the text view's defaults, using size 18 and regular weight in place of 15
// and medium, and hands its text colour on even when it is empty.
TEST_F(StyledViews, ButtonLabelIsAPaddedStyledText) {
    ui::HeadlessHost host(p, app::ButtonWithText({.text = "Skip", .textColor = "", .btnBGColor = "#FFFFFF"}));
    const auto& label = host.find(ui::byView<app::CustomTextView>());
    // Counting first matters, because a second padding would widen the button while the
    // single-modifier checks below could still pass.
    ASSERT_EQ(label.all<ui::Padding>().size(), 1u);
    EXPECT_EQ(label.modifier<ui::Padding>()->edges, ui::allEdges);
    EXPECT_FALSE(label.modifier<ui::Padding>()->length) << "the toolkit's default padding";
    const auto& text = host.find(ui::byText("Skip"));
    EXPECT_EQ(text.modifier<ui::Font>()->size, 18);
    EXPECT_EQ(text.modifier<ui::Font>()->weight, FontWeight::regular);
    EXPECT_EQ(text.modifier<ui::MultilineTextAlignment>()->alignment, ui::TextAlignment::center);
    EXPECT_EQ(text.modifier<ui::ForegroundColor>()->color, (ui::Color{0, 0, 0, 1}))
        << "an empty text colour is black, not the text view's white default";
}

// The line fixes its height alone and leaves its width to the container. Its transparency is an
// opacity modifier on a plain grey fill, unlike the text view, which puts opacity into the colour.
TEST_F(StyledViews, DividerIsAThinHalfTransparentGreyLine) {
    ui::HeadlessHost host(p, app::CustomDivider());
    const auto& line = host.find(ui::byKind(ui::NodeKind::shape));
    EXPECT_EQ(line.args<ui::ShapeArgs>().shape.kind, ui::ShapeKind::rectangle);
    EXPECT_EQ(line.args<ui::ShapeArgs>().fill, ui::colors::gray);
    EXPECT_EQ(line.modifier<ui::Frame>()->height, 0.4);
    EXPECT_FALSE(line.modifier<ui::Frame>()->width) << "as wide as offered";
    EXPECT_FALSE(line.modifier<ui::Frame>()->maxHeight);
    EXPECT_EQ(line.modifier<ui::Opacity>()->value, 0.5);
    EXPECT_FALSE(line.modifier<ui::Padding>());
}

}  // namespace
