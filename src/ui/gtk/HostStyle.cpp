/*
 * Turns colours, fonts, radii and shadows into CSS text and attaches that text to widgets.
 * StyleSheets looks up or creates a provider for a text, and useStyleProvider swaps it into a
 * named data slot on the widget, so a style and a focus ring can be replaced independently. Tints
 * take another path: the widget gets a class named after the colour, and one display-wide sheet
 * defines those classes. Priorities keep the layers in order: the host's base rules lie lowest,
 * styles and tints one step above, and the ring on top.
 */
#include "ui/gtk/HostStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace twk::platform::desktop::host {

namespace {

// Two values here are repeated in code and have to be kept in step: 17px is kBodyFontSize, and
// rgb(53,132,228) is the blue that focusRingLook tries first.
const char* const kHostCss =
    ".twk-root { background-color: white; color: black; font-size: 17px; -gtk-icon-size: 17px; }\n"
    "button.twk-button { padding: 0; margin: 0; min-width: 0; min-height: 0; border: none; border-radius: 0;"
    " background-image: none; background-color: transparent; box-shadow: none; outline-width: 0;"
    " color: inherit; font-weight: inherit; }\n"
    // A button shows it is held: its label dims while the press is on it.
    "button.twk-button.twk-held > * { opacity: 0.3; }\n"
    "flowbox.twk-grid > flowboxchild { padding: 0; min-width: 0; min-height: 0; }\n"
    // Where the keyboard is: a ring inside the control in focus, shown only
    // once the keyboard moved the focus (not on a click).
    "button.twk-button:focus-visible, .twk-focusable:focus-visible {"
    " outline: 2px solid rgb(53,132,228); outline-offset: -2px; transition: none; }\n";

}  // namespace

void installHostStyle(GdkDisplay* display) {
    // The data key on the display marks the rules as installed, so a second call does nothing.
    if (!display || g_object_get_data(G_OBJECT(display), "twk-host-css")) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kHostCss, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The slot takes over the reference from gtk_css_provider_new and releases it when the display
    // goes.
    g_object_set_data_full(G_OBJECT(display), "twk-host-css", provider, g_object_unref);
}

// Channels are rounded to the nearest step, so 0.5 becomes 127.5 and then 128. The text becomes
// part of the cache key in StyleSheets, so styles whose colours round alike can share a provider.
std::string cssColor(const Color& c) {
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)", channel(c.red), channel(c.green), channel(c.blue),
                  std::clamp(c.alpha, 0.0, 1.0));
    return buffer;
}

std::string cssPixels(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%gpx", v);
    return buffer;
}

// The weights rise in steps of 100, with ultraLight below thin, whereas the usual CSS names put
// Thin at 100 and Extra Light at 200. A value outside the enum counts as regular.
int cssFontWeight(FontWeight w) {
    switch (w) {
        case FontWeight::ultraLight: return 100;
        case FontWeight::thin: return 200;
        case FontWeight::light: return 300;
        case FontWeight::regular: return 400;
        case FontWeight::medium: return 500;
        case FontWeight::semibold: return 600;
        case FontWeight::bold: return 700;
        case FontWeight::heavy: return 800;
        case FontWeight::black: return 900;
    }
    return 400;
}

hostwidgets::ShapePath shapePath(ui::ShapeKind k) {
    switch (k) {
        case ui::ShapeKind::rectangle: return hostwidgets::ShapePath::rectangle;
        case ui::ShapeKind::roundedRectangle: return hostwidgets::ShapePath::roundedRectangle;
        case ui::ShapeKind::circle: return hostwidgets::ShapePath::circle;
        case ui::ShapeKind::capsule: return hostwidgets::ShapePath::capsule;
        case ui::ShapeKind::ellipse: return hostwidgets::ShapePath::ellipse;
    }
    return hostwidgets::ShapePath::rectangle;
}

std::string clipRadius(const ui::Shape& s) {
    switch (s.kind) {
        case ui::ShapeKind::rectangle: return "0";
        case ui::ShapeKind::roundedRectangle: return cssPixels(s.cornerRadius);
        // CSS scales radii down until they fit the box, so this ends as half of the shorter side:
        // 20 on a box of 100 by 40.
        case ui::ShapeKind::capsule: return "9999px";
        // The percentage is taken of each axis separately: 40 by 40 gives a circle, 100 by 40 an
        // ellipse with radii of 50 and 20.
        case ui::ShapeKind::circle:
        case ui::ShapeKind::ellipse: return "50%";
    }
    return "0";
}

// Writes only what is set, so the rest comes from inheritance or lower-priority rules. The fixed
// order matters, because equal styles must give equal text to share a cached provider.
std::string Style::css() const {
    std::string body;
    if (color) body += "color:" + cssColor(*color) + ";";
    if (font) {
        const double size = font->size.value_or(kBodyFontSize);
        // The icon size follows the font size, so symbols grow and shrink with the text beside
        // them.
        body += "font-size:" + cssPixels(size) + ";-gtk-icon-size:" + cssPixels(size) + ";";
        body += "font-weight:" + std::to_string(cssFontWeight(font->weight)) + ";";
        if (font->design == FontDesign::serif) body += "font-family:serif;";
        else if (font->design == FontDesign::monospaced) body += "font-family:monospace;";
    }
    if (background) body += "background-color:" + cssColor(*background) + ";";
    if (radius) body += "border-radius:" + *radius + ";";
    if (shadow)
        body += "box-shadow:" + cssPixels(shadow->x) + " " + cssPixels(shadow->y) + " " + cssPixels(shadow->radius) +
                " " + cssColor(shadow->color) + ";";
    // Coming last, these declarations win over the same properties written above.
    body += extra;
    return body.empty() ? std::string() : "* {" + body + "}";
}

// CSS counts the offset outwards, hence the sign: an inset of 2 is written as -2px.
std::string RingLook::css() const {
    return "*:focus-visible {outline-color:" + cssColor(color) + ";outline-offset:" + cssPixels(-inset) + ";}";
}

RingLook focusRingLook(std::optional<Color> fill, const std::optional<Color>& outline,
                       const std::optional<Color>& behind, double inset) {
    const Color blue{53 / 255.0, 132 / 255.0, 228 / 255.0, 1};
    const Color white{1, 1, 1, 1}, dark{0.1, 0.1, 0.1, 1};
    // A fill that lets what is behind show through is seen mixed with it.
    if (fill && behind && fill->alpha < 1) {
        // For example, black at alpha 0.25 over white is judged as a grey of 0.75. The mix is
        // treated as opaque from here on.
        const double a = std::clamp(fill->alpha, 0.0, 1.0);
        fill = Color{fill->red * a + behind->red * (1 - a), fill->green * a + behind->green * (1 - a),
                     fill->blue * a + behind->blue * (1 - a), 1};
    }
    // The colour that stands out most against the least of `around` (the
    // host's blue while it stands out), and whether it reaches 3:1.
    struct Pick {
        Color color;
        bool standsOut;
    };
    auto pick = [&](const std::vector<Color>& around) {
        auto least = [&](const Color& c) {
            // 21 is the highest contrast ratio there is, that of black against white, so the first
            // colour compared can only lower or match it.
            double m = 21;
            for (const Color& a : around) m = std::min(m, contrastRatio(c, a));
            return m;
        };
        if (least(blue) >= 3) return Pick{blue, true};
        // White wins a tie. The better of the two is returned even below 3:1, and standsOut tells
        // the caller whether it got there.
        const Color& other = least(white) >= least(dark) ? white : dark;
        return Pick{other, least(other) >= 3};
    };
    std::vector<Color> around;
    for (const auto& c : {fill, outline, behind})
        if (c) around.push_back(*c);
    if (fill && behind)
        if (const Pick all = pick(around); all.standsOut) return {all.color, inset};
    // Within a band of the control's own fill.
    if (fill) return {pick({*fill}).color, inset + 2};
    // Without a fill, the outline and the background decide as far as they are known. With neither
    // known there is nothing to compare, and the blue is kept.
    return {around.empty() ? blue : pick(around).color, inset};
}

// The name holds the whole colour, so tintStyleSheet can read it back: red 1, green 0.5, blue 0
// and alpha 1 give twk-tint-ff8000ff.
std::string tintClass(const Color& tint) {
    char name[32];
    auto channel = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    std::snprintf(name, sizeof name, "twk-tint-%02x%02x%02x%02x", channel(tint.red), channel(tint.green),
                  channel(tint.blue), channel(tint.alpha));
    return name;
}

std::string tintStyleSheet(const std::set<std::string>& tintClasses) {
    std::string css;
    for (const auto& t : tintClasses) {
        // Skips the nine characters of "twk-tint-" and reads the rest as one hexadecimal number.
        // std::stoul throws when there are no digits, so the set may hold only names made by
        // tintClass.
        const unsigned v = static_cast<unsigned>(std::stoul(t.substr(9), nullptr, 16));
        const Color c{(v >> 24 & 0xFF) / 255.0, (v >> 16 & 0xFF) / 255.0, (v >> 8 & 0xFF) / 255.0, (v & 0xFF) / 255.0};
        css += "progressbar." + t + " > trough > progress { background-color:" + cssColor(c) +
               "; border-color:" + cssColor(c) + "; }\n";
    }
    return css;
}

// The slot remembers which provider the widget has, so giving it the same one again returns early
// and causes no restyling.
void useStyleProvider(GtkWidget* w, GtkCssProvider* provider, const char* slot, guint priority) {
    auto* current = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(w), slot));
    if (current == provider) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* context = gtk_widget_get_style_context(w);
    // The old provider is taken off before the slot is overwritten below, since that drops the
    // slot's reference to it.
    if (current) gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(current));
    if (provider) gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), priority);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_set_data_full(G_OBJECT(w), slot, provider ? g_object_ref(provider) : nullptr, g_object_unref);
}

// One text always yields the same pointer, which is what lets useStyleProvider compare pointers
// instead of text. Empty text gives null, which removes the widget's provider.
GtkCssProvider* StyleSheets::provider(const std::string& css) {
    if (css.empty()) return nullptr;
    auto& cached = cache_[css];
    if (!cached) {
        cached.reset(gtk_css_provider_new());
        gtk_css_provider_load_from_data(cached.get(), css.c_str(), -1);
    }
    return cached.get();
}

void StyleSheets::apply(GtkWidget* w, const std::string& css) { useStyleProvider(w, provider(css)); }

void StyleSheets::applyRing(GtkWidget* w, const RingLook& ring) {
    // A separate slot keeps apply from replacing the ring, and the higher priority lets its colour
    // and offset override the base focus rule.
    useStyleProvider(w, provider(ring.css()), "twk-ring-css", GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

void StyleSheets::tint(GtkWidget* w, const std::optional<Color>& tint) {
    const char* old = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "twk-tint"));
    std::string wanted;
    if (tint) {
        wanted = tintClass(*tint);
        // Only a colour not seen before rebuilds the sheet. Loading replaces the provider's whole
        // content, so the text has to cover every tint so far, or bars tinted earlier would lose
        // theirs.
        if (tints_.insert(wanted).second) {
            const std::string css = tintStyleSheet(tints_);
            if (!tintProvider_) {
                tintProvider_ = gtk_css_provider_new();
                gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(tintProvider_),
                                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
            }
            gtk_css_provider_load_from_data(tintProvider_, css.c_str(), -1);
        }
    }
    // old points into the string stored on the widget, so it has to be compared and its class
    // removed before the last line replaces and frees that string. Without a tint, wanted is empty
    // and the old class is simply taken off.
    if (old && wanted == old) return;
    if (old) gtk_widget_remove_css_class(w, old);
    if (!wanted.empty()) gtk_widget_add_css_class(w, wanted.c_str());
    g_object_set_data_full(G_OBJECT(w), "twk-tint", wanted.empty() ? nullptr : g_strdup(wanted.c_str()), g_free);
}

}  // namespace twk::platform::desktop::host
