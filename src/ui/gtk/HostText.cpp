#include "ui/gtk/HostText.h"

#include <algorithm>
#include <memory>

namespace twk::platform::desktop::hosttext {

namespace {

constexpr std::size_t kCachedHeights = 32;

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

std::string keyOf(PangoLayout* layout) {
    std::string key = pango_layout_get_text(layout);
    key += '\x1f';
    if (const PangoFontDescription* font = pango_context_get_font_description(pango_layout_get_context(layout))) {
        char* name = pango_font_description_to_string(font);
        key += name;
        g_free(name);
    }
    return key;
}

// The cache for the label's present text and font; emptied when either changed.
MeasureCache& current(GtkLabel* label, int lineLimit, MeasureCache& cache) {
    std::string key = keyOf(gtk_label_get_layout(label));
    if (key != cache.key || lineLimit != cache.lineLimit) {
        cache = MeasureCache{};
        cache.key = std::move(key);
        cache.lineLimit = lineLimit;
    }
    return cache;
}

// A copy of the label's layout (its text, font and attributes) laid out at
// `width` pixels (-1: unbounded) on at most `lineLimit` lines.
Layout measuring(GtkLabel* label, int width, int lineLimit) {
    Layout layout(pango_layout_copy(gtk_label_get_layout(label)));
    pango_layout_set_width(layout.get(), width < 0 ? -1 : width * PANGO_SCALE);
    pango_layout_set_height(layout.get(), lineLimit > 0 ? -lineLimit : -1);
    pango_layout_set_ellipsize(layout.get(), lineLimit > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    return layout;
}

int heightAt(GtkLabel* label, int width, int lineLimit, MeasureCache& cache) {
    // A text is never higher at a greater width: between two widths at which
    // it is equally high, it is that high too (a box sharing its room between
    // flexible children tries width after width between two bounds).
    const auto wider = [](int a, int b) { return a < 0 ? b >= 0 : b >= 0 && a > b; };
    const std::pair<int, int>*below = nullptr, *above = nullptr;
    for (const auto& entry : cache.heights) {
        if (entry.first == width) return entry.second;
        if (wider(width, entry.first)) {
            if (!below || wider(entry.first, below->first)) below = &entry;
        } else if (!above || wider(above->first, entry.first)) {
            above = &entry;
        }
    }
    if (below && above && below->second == above->second) return below->second;
    int w = 0, h = 0;
    pango_layout_get_size(measuring(label, width, lineLimit).get(), &w, &h);
    const int height = PANGO_PIXELS_CEIL(h);
    // GTK asks again for the widths of this frame and the next: a box shares
    // its room between flexible children by trying a dozen or so of them.
    if (cache.heights.size() >= kCachedHeights) cache.heights.erase(cache.heights.begin());
    cache.heights.emplace_back(width, height);
    return height;
}

}  // namespace

void makeWrapping(GtkLabel* label) {
    gtk_label_set_wrap(label, TRUE);
    gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
}

TextSize measureWidth(GtkLabel* label, int lineLimit, MeasureCache& cache) {
    MeasureCache& c = current(label, lineLimit, cache);
    if (c.naturalWidth < 0) {
        Layout layout = measuring(label, -1, lineLimit);
        int w = 0, h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        c.naturalWidth = PANGO_PIXELS_CEIL(w);
        if (PangoLayoutLine* first = pango_layout_get_line_readonly(layout.get(), 0)) {
            PangoRectangle logical;
            pango_layout_line_get_extents(first, nullptr, &logical);
            c.lineHeight = PANGO_PIXELS_CEIL(logical.height);
        }
        // Unbounded, each paragraph is one line: its height is the text's at
        // its natural width.
        if (c.heights.size() >= kCachedHeights) c.heights.erase(c.heights.begin());
        c.heights.emplace_back(-1, PANGO_PIXELS_CEIL(h));
    }
    // A line may break between any two letters: the least width is about a
    // letter's, taken as a line's height (wider than any letter of the font).
    return {std::min(c.naturalWidth, c.lineHeight), c.naturalWidth};
}

int measureHeight(GtkLabel* label, int width, int lineLimit, MeasureCache& cache) {
    MeasureCache& c = current(label, lineLimit, cache);
    if (width < 0) {
        measureWidth(label, lineLimit, c);
        return heightAt(label, -1, lineLimit, c);
    }
    measureWidth(label, lineLimit, c);
    // At its natural width or more the text is as high as unbounded.
    if (width >= c.naturalWidth) return heightAt(label, -1, lineLimit, c);
    // At its least width (a box asks its children's heights there), a letter
    // a line: laid out, a long text there costs ten times a usual width.
    if (width <= c.lineHeight) {
        const auto letters = static_cast<int>(g_utf8_strlen(pango_layout_get_text(gtk_label_get_layout(label)), -1));
        return c.lineHeight * (lineLimit > 0 ? std::min(letters, lineLimit) : letters);
    }
    return heightAt(label, width, lineLimit, c);
}

void fitLines(GtkLabel* label, int width, int height, int lineLimit, MeasureCache& cache) {
    int lines = lineLimit > 0 ? lineLimit : -1;
    PangoEllipsizeMode ellipsize = lineLimit > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE;
    if (width > 0 && height >= 0 && measureHeight(label, width, lineLimit, cache) > height) {
        // The first lines that fit, at least one, the last cut with an ellipsis.
        Layout layout = measuring(label, width, lineLimit);
        int fit = 0;
        PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
        do {
            int top = 0, bottom = 0;
            pango_layout_iter_get_line_yrange(iter, &top, &bottom);
            if (PANGO_PIXELS_CEIL(bottom) > height) break;
            ++fit;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        lines = std::max(1, fit);
        ellipsize = PANGO_ELLIPSIZE_END;
    }
    if (gtk_label_get_lines(label) != lines) gtk_label_set_lines(label, lines);
    if (gtk_label_get_ellipsize(label) != ellipsize) gtk_label_set_ellipsize(label, ellipsize);
}

}  // namespace twk::platform::desktop::hosttext
