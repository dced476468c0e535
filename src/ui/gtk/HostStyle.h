#pragma once

// What the GTK host draws through CSS: the modifiers' colours, fonts, corner
// radii and shadows as style text (pure: callable without a display), and the
// providers that give a widget that text, one cached provider per distinct
// style.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/values/Color.h"
#include "ui/Node.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::host {

// The font size a view gets when it names none.
inline constexpr double kBodyFontSize = 17;

// The host's own classes: the root's defaults, a button without its frame, a
// grid cell without padding. Installed once per display.
void installHostStyle(GdkDisplay* display);

// "rgba(r,g,b,a)" with channels clamped to 0..255 and the alpha to 0..1.
std::string cssColor(const Color& c);
// "12px", "0.5px".
std::string cssPixels(double v);
// The CSS weight (100 to 900) of a font weight.
int cssFontWeight(FontWeight w);
// The CSS corner radius that clips like the shape.
std::string clipRadius(const ui::Shape& s);
// The drawn outline of a shape kind.
hostwidgets::ShapePath shapePath(ui::ShapeKind k);

// What a widget of the chain draws through CSS.
struct Style {
    std::optional<Color> color{};
    std::optional<ui::Font> font{};
    std::optional<std::string> radius{};
    std::optional<ui::Shadow> shadow{};
    std::optional<Color> background{};
    std::string extra{};

    // The rules for the widget ("* {...}"), or "" when nothing is set.
    std::string css() const;
};

// How the keyboard's focus ring is drawn on a control: its colour, and how
// far inside the widget's edge it lies (it is 2 pixels wide).
struct RingLook {
    Color color{};
    double inset = 2;
    // The rule for the widget's ring.
    std::string css() const;
    friend bool operator==(const RingLook&, const RingLook&) = default;
};

// The ring of a control whose own fill is `fill` (none: it has none, what is
// behind shows through), with an outline drawn over its edge in `outline`,
// on `behind` (what is drawn behind the control; none when that is not
// known: a web page, a picture), drawn `inset` pixels inside its edge. It
// stands out (a contrast of at least 3:1) against all of them: the host's
// blue where it does, else white or near black, whichever stands out more.
// Where no colour stands out against all (a dark fill on a light page), or
// what is behind a filled control is not known, the ring lies 2 pixels
// further in, so that a band of the fill parts it from what is around the
// control, and its colour is chosen against the fill alone.
RingLook focusRingLook(std::optional<Color> fill, const std::optional<Color>& outline,
                       const std::optional<Color>& behind, double inset);

// The class that tints a progress bar with a colour ("twk-tint-rrggbbaa"),
// and the display style sheet that defines every such class made so far.
std::string tintClass(const Color& tint);
std::string tintStyleSheet(const std::set<std::string>& tintClasses);

// Gives the widget this provider (null: none) in place of the one it had in
// the same slot (a data key of the widget).
void useStyleProvider(GtkWidget* w, GtkCssProvider* provider, const char* slot = "twk-css",
                      guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

// The providers of one host. Main thread only.
class StyleSheets {
public:
    // Gives the widget a provider of this style text ("" for none).
    void apply(GtkWidget* w, const std::string& css);
    // Gives the widget a provider of this focus ring's rule (one of its own,
    // over the style's).
    void applyRing(GtkWidget* w, const RingLook& ring);
    // Progress bars draw with inner widgets a widget's own provider does not
    // reach: their tint is a class of the display's style.
    void tint(GtkWidget* w, const std::optional<Color>& tint);

private:
    GtkCssProvider* provider(const std::string& css);

    struct Unref {
        void operator()(GtkCssProvider* p) const { g_object_unref(p); }
    };
    std::unordered_map<std::string, std::unique_ptr<GtkCssProvider, Unref>> cache_;
    std::set<std::string> tints_;
    GtkCssProvider* tintProvider_ = nullptr;
};

}  // namespace twk::platform::desktop::host
