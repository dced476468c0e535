#pragma once

// How the host lays out a wrapping text. GtkLabel sizes a wrapping label by
// a guess of its own (about half of the width it is offered) and asks Pango
// for hyphens at its breaks; a text here takes the width it needs up to the
// width offered, its lines as long as that width allows, broken between
// words (a word wider than the line between letters) with nothing added, and
// a text taller than its box keeps its first lines, the last that fits
// ending in an ellipsis. The layer around the label (HostWidgets.h,
// `LayerLayout::text`) measures it with these and gives it its whole box.

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace twk::platform::desktop::hosttext {

// Makes a label lay out its text as above: wrapping between words, letters
// within a word too long for its line, and no hyphen added at a break.
void makeWrapping(GtkLabel* label);

// What a measure of one label keeps between calls: GTK asks a widget for its
// size many times per frame and again at each rebuild, and laying out a long
// text costs as much as its length.
struct MeasureCache {
    std::string key;  // the text and its font
    int lineLimit = -1;
    int naturalWidth = -1;
    int lineHeight = 0;                        // the first line's
    std::vector<std::pair<int, int>> heights;  // (width, height), the latest last
};

struct TextSize {
    int minimum = 0, natural = 0;
};

// The label's width: natural, its longest paragraph on one line; minimum, no
// more than a letter's (a line may break between any two).
TextSize measureWidth(GtkLabel* label, int lineLimit, MeasureCache& cache);
// The label's height at `width` (-1: at its natural width), on at most
// `lineLimit` lines (-1: as many as it takes).
int measureHeight(GtkLabel* label, int width, int lineLimit, MeasureCache& cache);
// Cuts the label to the lines that fit `height` at `width`, at least one,
// the last ending in an ellipsis when some are left out; with all of them
// fitting, keeps `lineLimit`.
void fitLines(GtkLabel* label, int width, int height, int lineLimit, MeasureCache& cache);

}  // namespace twk::platform::desktop::hosttext
