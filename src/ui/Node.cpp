/*
 * Builds the tree of nodes that describes a user interface, and reads such a tree back. Builder
 * functions pair a node kind with its argument payload and children; chained calls on a temporary
 * then append modifiers, or edit the payload of shapes, texts and images, and pass the node on by
 * move. The reading half goes through a finished tree, including backgrounds, overlays and shown
 * presentations, and either calls a visitor or writes an indented dump. Each dump line comes from
 * describe, which joins kind name, payload, id and modifiers.
 */
#include "ui/Node.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace twk::ui {

namespace detail {

// The quotes keep a string apart from a number or truth value that would read the same.
std::string describeValue(const std::string& value) { return "\"" + value + "\""; }
// The %g format keeps six significant digits and drops trailing zeros: 12.50 reads 12.5 and
// 1234567 reads 1.23457e+06. Close values can therefore share one text.
std::string describeValue(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}
std::string describeValue(long long value) { return std::to_string(value); }
// Among these overloads a string literal would land here, because pointer to bool is a better
// match than the conversion to std::string. Pass a std::string to have text described as text.
std::string describeValue(bool value) { return value ? "true" : "false"; }

// The demangler allocates its result with malloc, hence the free below, which also accepts the
// null pointer left by a failure. In that case the mangled name is used.
std::string prettyTypeName(const std::type_info& type) {
    int status = 0;
    char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && raw) ? raw : type.name();
    std::free(raw);
    // Drop the namespaces of the outer name; keep template arguments whole.
    const auto angle = name.find('<');
    // The search for "::" starts at the first angle bracket and runs backwards, so separators
    // inside template arguments are not considered: a::b::Box<c::D> becomes Box<c::D>. A name
    // without a namespace stays as it is.
    const auto cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (cut != std::string::npos) name.erase(0, cut + 2);
    return name;
}

// Ids carry no quotes, unlike the output of describeValue, so the string "7" and the number 7 give
// the same id text.
std::string idText(std::string value) { return value; }
std::string idText(long long value) { return std::to_string(value); }

}  // namespace detail

// The switch has no default case, which lets a compiler warn when a new kind lacks a name. The
// return after it covers values that match no case.
const char* kindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::empty: return "Empty";
        case NodeKind::group: return "Group";
        case NodeKind::vstack: return "VStack";
        case NodeKind::hstack: return "HStack";
        case NodeKind::zstack: return "ZStack";
        case NodeKind::text: return "Text";
        case NodeKind::image: return "Image";
        case NodeKind::color: return "Color";
        case NodeKind::spacer: return "Spacer";
        case NodeKind::divider: return "Divider";
        case NodeKind::scrollView: return "ScrollView";
        case NodeKind::lazyVStack: return "LazyVStack";
        case NodeKind::lazyHStack: return "LazyHStack";
        case NodeKind::lazyVGrid: return "LazyVGrid";
        case NodeKind::lazyHGrid: return "LazyHGrid";
        case NodeKind::pager: return "Pager";
        case NodeKind::button: return "Button";
        case NodeKind::shape: return "Shape";
        case NodeKind::progress: return "Progress";
        case NodeKind::platformView: return "PlatformView";
        case NodeKind::view: return "View";
        case NodeKind::geometryReader: return "GeometryReader";
        case NodeKind::vectorAnimation: return "VectorAnimation";
    }
    return "?";
}

// ---- Node -------------------------------------------------------------------

Node::Node() = default;
// Kind and payload are not checked against each other, so the caller must pass a matching pair.
// Node::kindName, for one, throws std::bad_variant_access for a view kind that does not hold
// ViewArgs.
Node::Node(NodeKind kind, Payload payload, std::vector<Node> children)
    : kind_(kind), payload_(std::move(payload)), children_(std::move(children)) {}
Node::Node(const Node&) = default;
// Being noexcept lets a std::vector<Node> move its elements when it grows; otherwise it would copy
// them, as Node is copyable.
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

// A view that carries a name reports it in place of the generic "View". The fallback is qualified
// with ui:: because this member hides the free function of the same name.
std::string Node::kindName() const {
    if (kind_ == NodeKind::view) {
        const auto& a = std::get<ViewArgs>(payload_);
        if (a.name) return *a.name;
    }
    return ui::kindName(kind_);
}

// The static empty string gives the returned reference something lasting to refer to when there is
// no id. With an id, the reference leads into the modifier itself, so don't keep it beyond the
// node's life or across a later add, which can relocate the modifiers.
const std::string& Node::accessibilityId() const {
    static const std::string none;
    const auto* m = modifier<AccessibilityId>();
    return m ? m->id : none;
}

// The payload type decides here, not the kind, so a node that holds no TextArgs gives an empty
// string and does not throw.
const std::string& Node::text() const {
    static const std::string none;
    const auto* t = std::get_if<TextArgs>(&payload_);
    return t ? t->text : none;
}

// Appends without looking for an earlier modifier of the same type, so repeated calls pile up in
// the order they were made.
Node& Node::add(Modifier modifier) & {
    // One allocation up front replaces the small reallocations a vector makes on its way to four
    // elements.
    if (modifiers_.capacity() == 0) modifiers_.reserve(4);  // most nodes carry a few
    modifiers_.push_back(std::move(modifier));
    return *this;
}
// Inside the body *this is an lvalue, so the inner call picks the & overload and does not recurse.
// The chained calls below rest on this: Text("a").opacity(0.5).tag(1) moves one node along without
// copying it. A named node needs std::move before it can use them.
Node Node::add(Modifier modifier) && {
    add(std::move(modifier));
    return std::move(*this);
}

// The id has a field of its own and is not a modifier, so a second call replaces the first.
Node Node::id(std::string id) && {
    explicitId_ = std::move(id);
    return std::move(*this);
}
Node Node::frame(Frame frame) && { return std::move(*this).add(frame); }
// A missing length is stored as missing, leaving the amount to whoever reads the modifier; a dump
// then shows .padding(all).
Node Node::padding(std::optional<double> length) && { return std::move(*this).add(Padding{EdgeSet::all(), length}); }
Node Node::padding(Edge edge, std::optional<double> length) && {
    return std::move(*this).add(Padding{EdgeSet{edge}, length});
}
Node Node::padding(EdgeSet edges, std::optional<double> length) && {
    return std::move(*this).add(Padding{edges, length});
}
Node Node::foregroundColor(Color color) && { return std::move(*this).add(ForegroundColor{color}); }
// The color is wrapped in a node of its own, so both background overloads yield the same modifier
// and readers need no special case. It also means that a plain color background is visited by
// forEachNode and gets its own dump line.
Node Node::background(Color color) && { return std::move(*this).add(Background{ColorView(color), Alignment::center}); }
Node Node::background(Node content, Alignment alignment) && {
    return std::move(*this).add(Background{std::move(content), alignment});
}
Node Node::overlay(Node content, Alignment alignment) && {
    return std::move(*this).add(Overlay{std::move(content), alignment});
}
Node Node::font(Font font) && { return std::move(*this).add(font); }
Node Node::cornerRadius(double radius) && { return std::move(*this).add(CornerRadius{radius}); }
Node Node::clipShape(Shape shape) && { return std::move(*this).add(ClipShape{shape}); }
Node Node::opacity(double value) && { return std::move(*this).add(Opacity{value}); }
Node Node::offset(double x, double y) && { return std::move(*this).add(Offset{x, y}); }
Node Node::rotation(double degrees) && { return std::move(*this).add(Rotation{degrees}); }
Node Node::shadow(Shadow shadow) && { return std::move(*this).add(shadow); }
Node Node::ignoresSafeArea(EdgeSet edges) && { return std::move(*this).add(IgnoresSafeArea{edges}); }
Node Node::statusBarHidden(bool hidden) && { return std::move(*this).add(StatusBarHidden{hidden}); }
Node Node::navigationBarHidden(bool hidden) && { return std::move(*this).add(NavigationBarHidden{hidden}); }
Node Node::accessibilityId(std::string id) && { return std::move(*this).add(AccessibilityId{std::move(id)}); }
Node Node::accessibility(Accessibility accessibility) && { return std::move(*this).add(std::move(accessibility)); }
Node Node::fixedSize(bool horizontal, bool vertical) && {
    return std::move(*this).add(FixedSize{horizontal, vertical});
}
Node Node::contentShape(Shape shape) && { return std::move(*this).add(ContentShape{shape}); }
Node Node::multilineTextAlignment(TextAlignment alignment) && {
    return std::move(*this).add(MultilineTextAlignment{alignment});
}
Node Node::tag(int value) && { return std::move(*this).add(Tag{value}); }
Node Node::onTap(std::function<void()> action) && { return std::move(*this).add(OnTap{std::move(action)}); }
Node Node::onLongPress(OnLongPress gesture) && { return std::move(*this).add(std::move(gesture)); }
Node Node::onDrag(OnDrag gesture) && { return std::move(*this).add(std::move(gesture)); }
Node Node::onSizeChange(std::function<void(Size)> action) && {
    return std::move(*this).add(OnSizeChange{std::move(action)});
}
Node Node::onExitCommand(std::function<void()> action) && {
    return std::move(*this).add(OnExitCommand{std::move(action)});
}
Node Node::onAppear(std::function<void()> action) && { return std::move(*this).add(OnAppear{std::move(action)}); }
Node Node::onDisappear(std::function<void()> action) && { return std::move(*this).add(OnDisappear{std::move(action)}); }
Node Node::onReceive(std::string name, std::function<void(const platform::Notification&)> action) && {
    return std::move(*this).add(OnReceive{std::move(name), std::move(action)});
}
// The last field, presented, starts false whatever the binding reads at this moment.
Node Node::alert(Binding<bool> isPresented, Alert alert) && {
    return std::move(*this).add(AlertPresentation{std::move(isPresented), std::move(alert), false});
}
// The content function is stored, not called. The tree walks below enter a presentation only when
// its presented tree is set, so until then they pass over the sheet.
Node Node::sheet(Binding<bool> isPresented, std::function<Node()> content, PresentationOptions options) && {
    return std::move(*this).add(
        Presentation{Presentation::Style::sheet, std::move(isPresented), std::move(content), std::move(options), {}});
}
Node Node::fullScreenCover(Binding<bool> isPresented, std::function<Node()> content, PresentationOptions options) && {
    return std::move(*this).add(Presentation{
        Presentation::Style::fullScreenCover, std::move(isPresented), std::move(content), std::move(options), {}});
}
// Shares the Presentation modifier with sheets and covers, so code that must tell them apart has
// to check the style. The options stay at their defaults.
Node Node::navigationLink(Binding<bool> isActive, std::function<Node()> destination) && {
    return std::move(*this).add(
        Presentation{Presentation::Style::navigationLink, std::move(isActive), std::move(destination), {}, {}});
}

namespace {
// Gives the shape modifiers access to the payload they edit; what names the calling modifier in
// the error, as in "fill applies to shapes only". As these calls change the payload and add no
// modifier, repeating one replaces the earlier value, and they may also follow other modifiers:
// Circle().opacity(0.5).fill(c) works.
ShapeArgs& shapeArgs(Payload& payload, const char* what) {
    auto* s = std::get_if<ShapeArgs>(&payload);
    if (!s) throw std::logic_error(std::string(what) + " applies to shapes only");
    return *s;
}
}  // namespace

Node Node::fill(Color color) && {
    shapeArgs(payload_, "fill").fill = color;
    return std::move(*this);
}
// Replaces the whole stroke, so a line cap set through the other overload goes back to its
// default.
Node Node::stroke(Color color, double lineWidth) && {
    shapeArgs(payload_, "stroke").stroke = Stroke{color, lineWidth};
    return std::move(*this);
}
Node Node::stroke(Stroke stroke) && {
    shapeArgs(payload_, "stroke").stroke = stroke;
    return std::move(*this);
}
// Both ends are stored as given, neither clamped nor put in order. The pair 0 and 1 is what
// payloadText takes to mean untrimmed.
Node Node::trim(double from, double to) && {
    auto& s = shapeArgs(payload_, "trim");
    s.trimFrom = from;
    s.trimTo = to;
    return std::move(*this);
}
// Must be called on the text itself: a stack or button around a text has another payload and
// throws.
Node Node::lineLimit(int lines) && {
    auto* t = std::get_if<TextArgs>(&payload_);
    if (!t) throw std::logic_error("lineLimit applies to texts only");
    t->lineLimit = lines;
    return std::move(*this);
}
Node Node::resizable() && {
    auto* i = std::get_if<ImageArgs>(&payload_);
    if (!i) throw std::logic_error("resizable applies to images only");
    i->resizable = true;
    return std::move(*this);
}
// Independent of resizable: each sets its own field, so the two can be called in either order.
Node Node::aspectRatio(ContentMode mode) && {
    auto* i = std::get_if<ImageArgs>(&payload_);
    if (!i) throw std::logic_error("aspectRatio applies to images only");
    i->contentMode = mode;
    return std::move(*this);
}

// ---- Builders ---------------------------------------------------------------

Node Empty() { return Node(); }
// The builders from here on pair each kind with its payload type, the match that the Node
// constructor leaves to its callers. Lazy and plain stacks share argument types, as do the two
// grids, so only the kind tells them apart.
Node Group(std::vector<Node> children) { return Node(NodeKind::group, GroupArgs{}, std::move(children)); }
Node VStack(VStackArgs args, std::vector<Node> children) {
    return Node(NodeKind::vstack, std::move(args), std::move(children));
}
Node HStack(HStackArgs args, std::vector<Node> children) {
    return Node(NodeKind::hstack, std::move(args), std::move(children));
}
Node ZStack(ZStackArgs args, std::vector<Node> children) {
    return Node(NodeKind::zstack, std::move(args), std::move(children));
}
Node LazyVStack(VStackArgs args, std::vector<Node> children) {
    return Node(NodeKind::lazyVStack, std::move(args), std::move(children));
}
Node LazyHStack(HStackArgs args, std::vector<Node> children) {
    return Node(NodeKind::lazyHStack, std::move(args), std::move(children));
}
Node LazyVGrid(GridArgs args, std::vector<Node> children) {
    return Node(NodeKind::lazyVGrid, std::move(args), std::move(children));
}
Node LazyHGrid(GridArgs args, std::vector<Node> children) {
    return Node(NodeKind::lazyHGrid, std::move(args), std::move(children));
}
Node Pager(PagerArgs args, std::vector<Node> children) {
    return Node(NodeKind::pager, std::move(args), std::move(children));
}
// The content is moved into the vector by push_back because a braced list would copy it: the
// elements of an initializer list are const. Button does the same with its label.
Node ScrollView(ScrollViewArgs args, Node content) {
    std::vector<Node> children;
    children.push_back(std::move(content));
    return Node(NodeKind::scrollView, args, std::move(children));
}
Node ScrollView(Node content) { return ScrollView(ScrollViewArgs{}, std::move(content)); }
Node Text(std::string text) { return Node(NodeKind::text, TextArgs{std::move(text)}); }
Node NamedImage(std::string name) {
    return Node(NodeKind::image, ImageArgs{ImageSource::named, std::move(name), std::nullopt, false});
}
// The address travels in the name field, whose meaning depends on the source. The accessibility
// code returns no name for remote images, so the address does not become a spoken name.
Node RemoteImage(std::string url) {
    return Node(NodeKind::image, ImageArgs{ImageSource::remote, std::move(url), std::nullopt, false});
}
Node SystemImage(std::string symbol) {
    return Node(NodeKind::image, ImageArgs{ImageSource::systemSymbol, std::move(symbol), std::nullopt, false});
}
Node RenderedImage(platform::Image image) {
    // Copied before the image is moved into the payload, so the node's name and the stored image
    // both keep the source. The accessibility code reads the one in the image.
    std::string source = image.source;
    return Node(NodeKind::image, ImageArgs{ImageSource::rendered, std::move(source), std::move(image), false});
}
Node ColorView(Color color) { return Node(NodeKind::color, ColorArgs{color}); }
Node Spacer(std::optional<double> minLength) { return Node(NodeKind::spacer, SpacerArgs{minLength}); }
Node Divider() { return Node(NodeKind::divider, DividerArgs{}); }
// The label becomes the only child, which is how tree walks and accessibleName reach the text or
// image inside a button.
Node Button(std::function<void()> action, Node label) {
    std::vector<Node> children;
    children.push_back(std::move(label));
    return Node(NodeKind::button, ButtonArgs{std::move(action)}, std::move(children));
}
Node Rectangle() { return Node(NodeKind::shape, ShapeArgs{Shape{ShapeKind::rectangle}}); }
Node RoundedRectangle(double cornerRadius, CornerStyle style) {
    return Node(NodeKind::shape, ShapeArgs{Shape{ShapeKind::roundedRectangle, cornerRadius, style}});
}
Node Circle() { return Node(NodeKind::shape, ShapeArgs{Shape{ShapeKind::circle}}); }
Node Capsule() { return Node(NodeKind::shape, ShapeArgs{Shape{ShapeKind::capsule}}); }
Node Ellipse() { return Node(NodeKind::shape, ShapeArgs{Shape{ShapeKind::ellipse}}); }
Node ProgressBar(ProgressArgs args) { return Node(NodeKind::progress, args); }
// The content function needs a Geometry, so it is stored uncalled. The node built here has no
// children, and a walk over it does not reach what the function would build.
Node GeometryReader(std::function<Node(const Geometry&)> content) {
    return Node(NodeKind::geometryReader, GeometryReaderArgs{std::move(content)});
}
Node VectorAnimation(VectorAnimationArgs args) { return Node(NodeKind::vectorAnimation, std::move(args)); }

// ---- Reading trees ----------------------------------------------------------

namespace {

// Goes depth first and visits a node before its content: children, then backgrounds and overlays,
// then shown presentations. A false from visit passes up through all levels, so it ends the whole
// walk and not just the current branch.
bool walk(const Node& node, std::vector<const Node*>& ancestors,
          const std::function<bool(const Node&, const std::vector<const Node*>&)>& visit) {
    if (!visit(node, ancestors)) return false;
    // Pushed after the visit, so a node is not listed among its own ancestors. One vector serves
    // the whole walk and changes as it proceeds; a visitor that wants to keep the path must copy
    // it.
    ancestors.push_back(&node);
    bool go = true;
    for (const auto& child : node.children())
        if (!(go = walk(child, ancestors, visit))) break;
    if (go) {
        // Backgrounds and overlays come in the order their modifiers were added, after the
        // children. This is a reading order, not the drawing order that frontExitCommand needs.
        for (const auto& m : node.modifiers()) {
            const Node* attached = nullptr;
            if (const auto* b = std::get_if<Background>(&m)) attached = b->content.get();
            else if (const auto* o = std::get_if<Overlay>(&m)) attached = o->content.get();
            if (attached && !(go = walk(*attached, ancestors, visit))) break;
        }
    }
    if (go) {
        // A separate pass puts presentations behind all attached content, even when the
        // presentation modifier was added before an overlay.
        for (const auto& m : node.modifiers()) {
            const auto* p = std::get_if<Presentation>(&m);
            if (p && p->presented && !(go = walk(*p->presented, ancestors, visit))) break;
        }
    }
    // The loops above break and do not return, so this also runs after a stop and the vector
    // leaves each call as it came in.
    ancestors.pop_back();
    return go;
}

std::string num(double v) { return detail::describeValue(v); }

std::string hex(const Color& c) {
    // Clamps to 0 to 1, scales to a byte and rounds: 0.5 gives 127.5, which becomes 128 and prints
    // as 80, while 1.2 prints as FF. A NaN turns into 0, since fmax returns its other argument.
    auto channel = [](double x) { return static_cast<unsigned>(std::lround(std::fmin(std::fmax(x, 0.0), 1.0) * 255)); };
    char buf[16];
    // Alpha goes last and is left out only when it is exactly 1. Opaque red reads #FF0000 and half
    // transparent red #FF000080; an alpha of 0.999 rounds to FF but is still printed.
    if (c.alpha == 1)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.red), channel(c.green), channel(c.blue));
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", channel(c.red), channel(c.green), channel(c.blue),
                      channel(c.alpha));
    return buf;
}

const char* name(Alignment a) {
    switch (a) {
        case Alignment::center: return "center";
        case Alignment::leading: return "leading";
        case Alignment::trailing: return "trailing";
        case Alignment::top: return "top";
        case Alignment::bottom: return "bottom";
        case Alignment::topLeading: return "topLeading";
        case Alignment::topTrailing: return "topTrailing";
        case Alignment::bottomLeading: return "bottomLeading";
        case Alignment::bottomTrailing: return "bottomTrailing";
    }
    return "?";
}
const char* name(HorizontalAlignment a) {
    return a == HorizontalAlignment::leading ? "leading" : a == HorizontalAlignment::trailing ? "trailing" : "center";
}
const char* name(VerticalAlignment a) {
    return a == VerticalAlignment::top ? "top" : a == VerticalAlignment::bottom ? "bottom" : "center";
}
// The table is indexed by the enumerator's value, so it must follow the order of the enum. A new
// weight needs its entry at the same position, as the index is not checked.
const char* name(FontWeight w) {
    static const char* names[] = {"ultraLight", "thin", "light", "regular", "medium",
                                  "semibold",   "bold", "heavy", "black"};
    return names[static_cast<int>(w)];
}
// Follows the same rule as the weights: entries stand in enum order.
const char* name(ShapeKind k) {
    static const char* names[] = {"rectangle", "roundedRectangle", "circle", "capsule", "ellipse"};
    return names[static_cast<int>(k)];
}

// The calls below fix the order of the names, so equal sets read the same however they were put
// together: trailing and top give "top+trailing".
std::string edges(EdgeSet e) {
    if (e == EdgeSet::all()) return "all";
    std::string out;
    auto add = [&](Edge edge, const char* n) {
        if (!e.contains(edge)) return;
        if (!out.empty()) out += "+";
        out += n;
    };
    add(Edge::top, "top");
    add(Edge::leading, "leading");
    add(Edge::bottom, "bottom");
    add(Edge::trailing, "trailing");
    return out.empty() ? "none" : out;
}

// Radius and corner style appear for rounded rectangles only, as in "roundedRectangle(8,
// continuous)".
std::string shape(const Shape& s) {
    std::string out = name(s.kind);
    if (s.kind == ShapeKind::roundedRectangle)
        out += "(" + num(s.cornerRadius) + (s.style == CornerStyle::continuous ? ", continuous)" : ")");
    return out;
}

// Appends a labelled number, or nothing when it is unset. The text must not be empty on entry,
// because its last character decides about the separator: "(" takes "width: 10" directly, and the
// next field then starts with a comma.
void field(std::string& out, const char* label, const std::optional<double>& v) {
    if (!v) return;
    if (out.back() != '(') out += ", ";
    out += label;
    out += ": ";
    out += std::isinf(*v) ? "inf" : num(*v);
}

// Chooses by payload type, so a lazy stack prints the same details as a plain one. Describe puts
// nothing between the kind name and this text, so each result is empty, opens with a parenthesis
// or brings its own leading blank.
std::string payloadText(const Node& node) {
    return std::visit(
        [&](const auto& a) -> std::string {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, GroupArgs>) {
                if (!a.rows) return "";
                // The end of the range is derived from the children present: with firstRow 20, 10
                // children and a count of 100 this gives "(rows 20..<30 of 100)". The end is
                // exclusive.
                return "(rows " + std::to_string(a.firstRow) + "..<" +
                       std::to_string(a.firstRow + node.children().size()) + " of " + std::to_string(a.rows->count) +
                       ")";
            } else if constexpr (std::is_same_v<A, VStackArgs>) {
                std::string s = "(";
                if (a.alignment != HorizontalAlignment::center) s += std::string("alignment: ") + name(a.alignment);
                field(s, "spacing", a.spacing);
                // A lone "(" means that no field differed from its default, so the parentheses are
                // dropped too. Trailing alignment with spacing 8 gives "(alignment: trailing,
                // spacing: 8)".
                return s == "(" ? "" : s + ")";
            } else if constexpr (std::is_same_v<A, HStackArgs>) {
                std::string s = "(";
                if (a.alignment != VerticalAlignment::center) s += std::string("alignment: ") + name(a.alignment);
                field(s, "spacing", a.spacing);
                return s == "(" ? "" : s + ")";
            } else if constexpr (std::is_same_v<A, ZStackArgs>) {
                return a.alignment == Alignment::center ? "" : std::string("(alignment: ") + name(a.alignment) + ")";
            } else if constexpr (std::is_same_v<A, TextArgs>) {
                return " \"" + a.text + "\"";
            } else if constexpr (std::is_same_v<A, ImageArgs>) {
                static const char* sources[] = {"named", "remote", "symbol", "rendered"};
                return std::string(" ") + sources[static_cast<int>(a.source)] + " \"" + a.name + "\"" +
                       (a.resizable ? " resizable" : "") +
                       (a.contentMode ? (*a.contentMode == ContentMode::fit ? " fit" : " fill") : "");
            } else if constexpr (std::is_same_v<A, ColorArgs>) {
                return " " + hex(a.color);
            } else if constexpr (std::is_same_v<A, SpacerArgs>) {
                return a.minLength ? "(minLength: " + num(*a.minLength) + ")" : "";
            } else if constexpr (std::is_same_v<A, ScrollViewArgs>) {
                std::string s = a.axis == Axis::horizontal ? " horizontal" : "";
                return s + (a.showsIndicators ? "" : " indicators hidden");
            } else if constexpr (std::is_same_v<A, GridArgs>) {
                std::string s = "(" + std::to_string(a.items.size()) + " tracks";
                field(s, "spacing", a.spacing);
                return s + ")";
            } else if constexpr (std::is_same_v<A, PagerArgs>) {
                // Reads the selection at the time of the call, so describing a pager runs the
                // getter behind it.
                return "(selection: " + std::to_string(a.selection.get()) + ")";
            } else if constexpr (std::is_same_v<A, ShapeArgs>) {
                std::string s = " " + shape(a.shape);
                if (a.fill) s += " fill " + hex(*a.fill);
                if (a.stroke) s += " stroke " + hex(a.stroke->color) + " " + num(a.stroke->lineWidth);
                // Butt caps count as the default and are not mentioned.
                if (a.stroke && a.stroke->lineCap != LineCap::butt)
                    s += a.stroke->lineCap == LineCap::round ? " round caps" : " square caps";
                // Either end away from the full range prints both: trimming to 0.25 gives " trim
                // 0..0.25".
                if (a.trimFrom != 0 || a.trimTo != 1) s += " trim " + num(a.trimFrom) + ".." + num(a.trimTo);
                return s;
            } else if constexpr (std::is_same_v<A, ProgressArgs>) {
                std::string s = a.style == ProgressArgs::Style::linear ? " linear" : " circular";
                // A value of 0 is still a value and prints as 0; only a missing one reads as
                // indeterminate.
                return s + (a.value ? " " + num(*a.value) : " indeterminate");
            } else if constexpr (std::is_same_v<A, PlatformViewArgs>) {
                return " \"" + a.type + "\"";
            } else if constexpr (std::is_same_v<A, VectorAnimationArgs>) {
                return " \"" + a.name + "\"" + (a.loop ? " looping" : "") + (a.playing ? " playing" : " paused");
            } else {
                (void)node;
                // Buttons, dividers and geometry readers are among the payloads that end here and
                // show their kind name alone. Views do too, but their name already comes from
                // Node::kindName.
                return "";
            }
        },
        node.payload());
}

// Returns the text of one modifier, or an empty string to keep it out of the description. The last
// branch accepts any type not named above it, so a new modifier compiles without a change here but
// stays invisible in dumps until it gets a branch.
std::string modifierText(const Modifier& modifier) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Frame>) {
                std::string s = "(";
                field(s, "width", m.width);
                field(s, "height", m.height);
                field(s, "minWidth", m.minWidth);
                field(s, "idealWidth", m.idealWidth);
                field(s, "maxWidth", m.maxWidth);
                field(s, "minHeight", m.minHeight);
                field(s, "idealHeight", m.idealHeight);
                field(s, "maxHeight", m.maxHeight);
                // The alignment is not a length, so field can't add it and the comma is decided
                // here. A width of 10 with top alignment gives ".frame(width: 10, alignment:
                // top)".
                if (m.alignment != Alignment::center)
                    s += std::string(s == "(" ? "" : ", ") + "alignment: " + name(m.alignment);
                return ".frame" + s + ")";
            } else if constexpr (std::is_same_v<M, Padding>) {
                std::string s = ".padding(" + edges(m.edges);
                return s + (m.length ? ", " + num(*m.length) : "") + ")";
            } else if constexpr (std::is_same_v<M, ForegroundColor>) {
                return ".foreground(" + hex(m.color) + ")";
            } else if constexpr (std::is_same_v<M, Background>) {
                // Only the marker appears on this line; dumpInto prints the content itself on a
                // line below, labelled with its role. Overlays work the same way.
                return ".background";
            } else if constexpr (std::is_same_v<M, Overlay>) {
                return ".overlay";
            } else if constexpr (std::is_same_v<M, Font>) {
                std::string s = ".font(" + (m.size ? num(*m.size) : std::string("body")) + " " + name(m.weight);
                // The first entry is empty, so that design adds no word. A font without a size and
                // with regular weight then reads ".font(body regular)".
                static const char* designs[] = {"", " serif", " rounded", " monospaced"};
                return s + designs[static_cast<int>(m.design)] + ")";
            } else if constexpr (std::is_same_v<M, CornerRadius>) {
                return ".cornerRadius(" + num(m.radius) + ")";
            } else if constexpr (std::is_same_v<M, ClipShape>) {
                return ".clipShape(" + shape(m.shape) + ")";
            } else if constexpr (std::is_same_v<M, Opacity>) {
                return ".opacity(" + num(m.value) + ")";
            } else if constexpr (std::is_same_v<M, Offset>) {
                return ".offset(" + num(m.x) + ", " + num(m.y) + ")";
            } else if constexpr (std::is_same_v<M, Rotation>) {
                return ".rotation(" + num(m.degrees) + ")";
            } else if constexpr (std::is_same_v<M, Shadow>) {
                return ".shadow(" + hex(m.color) + ", " + num(m.radius) + ")";
            } else if constexpr (std::is_same_v<M, IgnoresSafeArea>) {
                return ".ignoresSafeArea(" + edges(m.edges) + ")";
            } else if constexpr (std::is_same_v<M, StatusBarHidden>) {
                // An explicit false prints nothing, so a dump does not tell it from a node without
                // the modifier. The navigation bar case behaves alike.
                return m.hidden ? ".statusBarHidden" : "";
            } else if constexpr (std::is_same_v<M, NavigationBarHidden>) {
                return m.hidden ? ".navigationBarHidden" : "";
            } else if constexpr (std::is_same_v<M, Animated>) {
                return ".animation";
            } else if constexpr (std::is_same_v<M, AccessibilityId>) {
                return "[" + m.id + "]";
            } else if constexpr (std::is_same_v<M, FixedSize>) {
                return std::string(".fixedSize(") + (m.horizontal ? "h" : "") + (m.vertical ? "v" : "") + ")";
            } else if constexpr (std::is_same_v<M, ContentShape>) {
                return ".contentShape(" + shape(m.shape) + ")";
            } else if constexpr (std::is_same_v<M, MultilineTextAlignment>) {
                static const char* names[] = {"leading", "center", "trailing"};
                return std::string(".multilineTextAlignment(") + names[static_cast<int>(m.alignment)] + ")";
            } else if constexpr (std::is_same_v<M, Tag>) {
                return ".tag(" + std::to_string(m.value) + ")";
            } else if constexpr (std::is_same_v<M, EnvironmentValue>) {
                return ".environment(" + (m.name ? *m.name : std::string("?")) + ")";
            } else if constexpr (std::is_same_v<M, EnvironmentObject>) {
                return ".environmentObject(" + (m.name ? *m.name : std::string("?")) + ")";
            } else if constexpr (std::is_same_v<M, OnTap>) {
                return ".onTap";
            } else if constexpr (std::is_same_v<M, OnLongPress>) {
                return ".onLongPress";
            } else if constexpr (std::is_same_v<M, OnDrag>) {
                return ".onDrag";
            } else if constexpr (std::is_same_v<M, OnSizeChange>) {
                return ".onSizeChange";
            } else if constexpr (std::is_same_v<M, OnAppear>) {
                return ".onAppear";
            } else if constexpr (std::is_same_v<M, OnDisappear>) {
                return ".onDisappear";
            } else if constexpr (std::is_same_v<M, OnChange>) {
                return ".onChange(" + (m.value ? m.value->describe() : std::string()) + ")";
            } else if constexpr (std::is_same_v<M, OnReceive>) {
                return ".onReceive(" + m.name + ")";
            } else if constexpr (std::is_same_v<M, AlertPresentation>) {
                return ".alert(\"" + m.alert.title + "\"" + (m.presented ? ", shown)" : ")");
            } else if constexpr (std::is_same_v<M, Presentation>) {
                // Indexed by style, so the entries must keep the enum's order; the roles table in
                // dumpInto depends on the same order.
                static const char* styles[] = {".sheet", ".fullScreenCover", ".navigationLink"};
                std::string s = styles[static_cast<int>(m.style)];
                // The two remarks are independent, so a sheet can read
                // ".sheet(unanimated)(shown)".
                if (!m.options.animated) s += "(unanimated)";
                return s + (m.presented ? "(shown)" : "");
            } else {
                // Accessibility labels and exit commands are among the modifiers that end here.
                return "";
            }
        },
        modifier);
}

// Writes one line per node, indented by two blanks per level, in the same order as walk. The role
// says how attached content belongs to its parent; plain children pass null and get no label. The
// depth must not be negative, as the cast would turn it into a huge count.
void dumpInto(std::string& out, const Node& node, int depth, const char* role) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    if (role) {
        out += role;
        out += ": ";
    }
    out += describe(node);
    out += '\n';
    for (const auto& child : node.children()) dumpInto(out, child, depth + 1, nullptr);
    for (const auto& m : node.modifiers()) {
        if (const auto* b = std::get_if<Background>(&m); b && b->content)
            dumpInto(out, *b->content, depth + 1, "background");
        if (const auto* o = std::get_if<Overlay>(&m); o && o->content) dumpInto(out, *o->content, depth + 1, "overlay");
    }
    for (const auto& m : node.modifiers()) {
        const auto* p = std::get_if<Presentation>(&m);
        // Without a presented tree there is nothing to descend into, though the modifier still
        // shows on its node's own line.
        if (!p || !p->presented) continue;
        static const char* roles[] = {"sheet", "fullScreenCover", "navigationLink"};
        dumpInto(out, *p->presented, depth + 1, roles[static_cast<int>(p->style)]);
    }
}

}  // namespace

// Visits the root first, with no ancestors. Returns true when the walk ran to its end and false
// when visit stopped it. The walk holds references into the tree, so visit must not change the
// tree.
bool forEachNode(const Node& root,
                 const std::function<bool(const Node&, const std::vector<const Node*>& ancestors)>& visit) {
    std::vector<const Node*> ancestors;
    return walk(root, ancestors, visit);
}

// A text "Hi" with id t and half opacity gives: Text "Hi" #t .opacity(0.5). Modifiers follow in
// the order they were added.
std::string describe(const Node& node) {
    std::string out = node.kindName() + payloadText(node);
    if (node.explicitId()) out += " #" + *node.explicitId();
    for (const auto& m : node.modifiers()) {
        std::string t = modifierText(m);
        // Skipping empty texts avoids stray double blanks.
        if (!t.empty()) out += " " + t;
    }
    return out;
}

// The root stands at depth 0 without indentation or role, and the last line ends with a newline
// like the others.
std::string dump(const Node& root) {
    std::string out;
    dumpInto(out, root, 0, nullptr);
    return out;
}

}  // namespace twk::ui
