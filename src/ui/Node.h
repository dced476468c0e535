#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Image.h"
#include "platform/NotificationCenter.h"
#include "ui/Binding.h"
#include "ui/Values.h"

namespace twk::ui {

class Node;
class View;

namespace detail {

// A value owned through a pointer, copied deeply: lets a modifier hold a Node.
template <class T>
class Box {
public:
    Box() = default;
    Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;
    explicit operator bool() const { return static_cast<bool>(p_); }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_.get(); }
    T* get() const { return p_.get(); }

private:
    std::unique_ptr<T> p_{};
};

// A watched value of any equality-comparable type, compared across rebuilds.
struct Watched {
    virtual ~Watched() = default;
    virtual bool equals(const Watched& other) const = 0;
    virtual std::string describe() const = 0;
    virtual const std::type_info& type() const = 0;
};

std::string describeValue(const std::string& value);
std::string describeValue(double value);
std::string describeValue(long long value);
std::string describeValue(bool value);

template <class T>
struct WatchedValue final : Watched {
    explicit WatchedValue(T v) : value(std::move(v)) {}
    T value;
    bool equals(const Watched& other) const override {
        return other.type() == typeid(T) && static_cast<const WatchedValue&>(other).value == value;
    }
    std::string describe() const override {
        if constexpr (std::is_same_v<T, bool>) return describeValue(value);
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return describeValue(static_cast<long long>(value));
        else if constexpr (std::is_floating_point_v<T>) return describeValue(static_cast<double>(value));
        else if constexpr (std::is_convertible_v<const T&, std::string>) return describeValue(std::string(value));
        else return "<value>";
    }
    const std::type_info& type() const override { return typeid(T); }
};

template <class T>
std::shared_ptr<const Watched> watch(T value) {
    return std::make_shared<const WatchedValue<T>>(std::move(value));
}

// A distinct address per type: the key of an environment object.
template <class T>
inline const char typeTag = 0;

// The unqualified, demangled name of a type ("NotificationScreen").
std::string prettyTypeName(const std::type_info& type);
template <class T>
const std::string& typeName() {
    static const std::string name = prettyTypeName(typeid(T));
    return name;
}

std::string idText(std::string value);
std::string idText(long long value);

}  // namespace detail

// A typed environment key. Keys are compared by address: declare each once,
// as a namespace-scope constant, and read it with `Context::environment`.
template <class T>
class EnvironmentKey {
public:
    explicit EnvironmentKey(std::string name, T defaultValue = T{})
        : name_(std::move(name)), default_(std::move(defaultValue)) {}
    EnvironmentKey(const EnvironmentKey&) = delete;
    EnvironmentKey& operator=(const EnvironmentKey&) = delete;
    const std::string& name() const { return name_; }
    const T& defaultValue() const { return default_; }

private:
    std::string name_{};
    T default_;
};

enum class NodeKind {
    empty,
    group,
    vstack,
    hstack,
    zstack,
    text,
    image,
    color,
    spacer,
    divider,
    scrollView,
    lazyVStack,
    lazyHStack,
    lazyVGrid,
    lazyHGrid,
    pager,
    button,
    shape,
    progress,
    platformView,
    view,
    geometryReader,
    vectorAnimation,
};

const char* kindName(NodeKind kind);

// ---- What a node is (one arguments struct per kind) -------------------------

struct EmptyArgs {};
struct RowSource;
struct GroupArgs {
    // The rows of a LazyForEach, made by the runtime; once built, the children
    // are rows [firstRow, firstRow + children) of the source's count.
    std::shared_ptr<const RowSource> rows{};
    std::size_t firstRow = 0;
};
struct VStackArgs {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing{};  // empty: the toolkit's default spacing
};
struct HStackArgs {
    VerticalAlignment alignment = VerticalAlignment::center;
    std::optional<double> spacing{};
};
struct ZStackArgs {
    Alignment alignment = Alignment::center;
};
struct TextArgs {
    std::string text{};
    std::optional<int> lineLimit{};  // most lines shown; the rest is cut short
};
enum class ImageSource { named, remote, systemSymbol, rendered };
// How a resizable image meets its area with its aspect ratio kept: all of it
// inside (fit) or all of the area covered (fill).
enum class ContentMode { fit, fill };
struct ImageArgs {
    ImageSource source = ImageSource::named;
    std::string name{};                      // resource name, URL text or symbol name
    std::optional<platform::Image> image{};  // for rendered images
    bool resizable = false;
    // Remote images: told on the main thread, once per URL shown, the decoded
    // image's size in pixels, or that it could not be fetched or decoded.
    std::function<void(Size pixelSize)> onLoaded{};
    std::function<void()> onFailed{};
    std::optional<ContentMode> contentMode{};  // empty: stretched to the area
};
struct ColorArgs {
    Color color{};
};
struct SpacerArgs {
    std::optional<double> minLength{};
};
struct DividerArgs {};
struct ScrollViewArgs {
    Axis axis = Axis::vertical;
    bool showsIndicators = true;
};
struct GridItem {
    enum class Sizing { fixed, flexible, adaptive };
    Sizing sizing = Sizing::flexible;
    double minimum = 10;
    double maximum = infinity;
    std::optional<double> spacing{};
    std::optional<Alignment> alignment{};
    friend bool operator==(const GridItem&, const GridItem&) = default;
};
struct GridArgs {
    std::vector<GridItem> items{};  // columns of a vertical grid, rows of a horizontal one
    Alignment alignment = Alignment::center;
    std::optional<double> spacing{};
};
struct PagerArgs {
    Binding<int> selection{};  // the tag of the visible page
    bool showsIndexDots = false;
};
struct ButtonArgs {
    std::function<void()> action{};
};
struct ShapeArgs {
    Shape shape{};
    std::optional<Color> fill{};
    std::optional<Stroke> stroke{};
    double trimFrom = 0;
    double trimTo = 1;
};
struct ProgressArgs {
    enum class Style { linear, circular };
    Style style = Style::linear;
    std::optional<double> value{};  // 0 to 1; empty: indeterminate
    std::optional<Color> tint{};
};
// A platform view (the web view, a video player, an animation) hosted as is.
// The host keeps its widget by node identity; the object is the app's own.
struct PlatformViewArgs {
    std::string type{};
    std::shared_ptr<void> object{};
    std::type_index objectType = typeid(void);
    template <class T>
    std::shared_ptr<T> as() const {
        return objectType == typeid(T) ? std::static_pointer_cast<T>(object) : nullptr;
    }
};
struct ViewArgs {
    std::shared_ptr<const View> view{};
    std::type_index type = typeid(void);
    const std::string* name = nullptr;
};
struct GeometryReaderArgs {
    std::function<Node(const Geometry&)> content{};
};
// A vector animation from the app's resources, by name; the frame around the
// node decides its size.
struct VectorAnimationArgs {
    std::string name{};
    bool loop = true;
    bool playing = true;
};

using Payload = std::variant<EmptyArgs, GroupArgs, VStackArgs, HStackArgs, ZStackArgs, TextArgs, ImageArgs, ColorArgs,
                             SpacerArgs, DividerArgs, ScrollViewArgs, GridArgs, PagerArgs, ButtonArgs, ShapeArgs,
                             ProgressArgs, PlatformViewArgs, ViewArgs, GeometryReaderArgs, VectorAnimationArgs>;

// ---- Modifiers: typed, ordered as applied (innermost first) -----------------

struct Frame {
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<double> minWidth{};
    std::optional<double> idealWidth{};
    std::optional<double> maxWidth{};  // `infinity` for "as wide as offered"
    std::optional<double> minHeight{};
    std::optional<double> idealHeight{};
    std::optional<double> maxHeight{};
    Alignment alignment = Alignment::center;
    friend bool operator==(const Frame&, const Frame&) = default;
};
struct Padding {
    EdgeSet edges = EdgeSet::all();
    std::optional<double> length{};  // empty: the toolkit's default amount
    friend bool operator==(const Padding&, const Padding&) = default;
};
struct ForegroundColor {
    Color color{};
};
struct Background {
    detail::Box<Node> content{};
    Alignment alignment = Alignment::center;
};
struct Overlay {
    detail::Box<Node> content{};
    Alignment alignment = Alignment::center;
};
struct CornerRadius {
    double radius = 0;
};
struct ClipShape {
    Shape shape{};
};
struct Opacity {
    double value = 1;
};
struct Offset {
    double x = 0;
    double y = 0;
};
struct Rotation {
    double degrees = 0;
};
struct Shadow {
    Color color{0, 0, 0, 0.33};
    double radius = 0;
    double x = 0;
    double y = 0;
};
struct IgnoresSafeArea {
    EdgeSet edges = EdgeSet::all();
};
struct StatusBarHidden {
    bool hidden = true;
};
struct NavigationBarHidden {
    bool hidden = true;
};
// Changes of the node animate with `animation` when `value` differs from the
// previous rebuild's.
struct Animated {
    Animation animation{};
    std::shared_ptr<const detail::Watched> value{};
};
struct AccessibilityId {
    std::string id{};
};
struct FixedSize {
    bool horizontal = true;
    bool vertical = true;
};
struct ContentShape {
    Shape shape{};
};
struct MultilineTextAlignment {
    TextAlignment alignment = TextAlignment::leading;
};
struct Tag {
    int value = 0;
};
struct EnvironmentValue {
    const void* key = nullptr;
    std::shared_ptr<const void> value{};
    const std::string* name = nullptr;
};
struct EnvironmentObject {
    const void* key = nullptr;
    std::shared_ptr<void> object{};
    const std::string* name = nullptr;
};

// Handlers.
struct OnTap {
    std::function<void()> action{};
};
struct OnLongPress {
    double minimumDuration = 0.5;  // seconds
    double maximumDistance = 10;   // points the finger may move
    std::function<void()> action{};
};
struct DragValue {
    Size translation{};
    Point startLocation{};
    Point location{};
};
struct OnDrag {
    double minimumDistance = 10;
    bool simultaneous = false;  // recognised together with the gestures inside
    std::function<void(const DragValue&)> onChanged{};
    std::function<void(const DragValue&)> onEnded{};
};
struct OnSizeChange {
    std::function<void(Size)> action{};
};
// The node's own way of being dismissed, run by the platform's exit command
// (Escape on a desktop) while the node is the screen in front.
struct OnExitCommand {
    std::function<void()> action{};
};
// What assistive technology is told about a node beyond what its kind says:
// a role (a tab of a tab bar; a tapped node is a button by itself, unless its
// role is none: a tap that only keeps taps from what lies below), a name in
// place of the one read from its text or image, and whether it is the
// selected one of its group. An alert (a toast) is told to a screen reader
// by its name as it comes on screen, as a notice is.
enum class AccessibilityRole { automatic, none, button, tab, alert };
struct Accessibility {
    AccessibilityRole role = AccessibilityRole::automatic;
    std::optional<std::string> label{};
    bool selected = false;
};

// Reactions.
struct OnAppear {
    std::function<void()> action{};
};
struct OnDisappear {
    std::function<void()> action{};
};
struct OnChange {
    std::shared_ptr<const detail::Watched> value{};
    // (value at the previous rebuild, value now)
    std::function<void(const detail::Watched& previous, const detail::Watched& now)> action{};
};
struct OnReceive {
    std::string name{};
    std::function<void(const platform::Notification&)> action{};
};

// Presentations bound to flags.
struct AlertButton {
    enum class Role { regular, destructive, cancel };
    std::string label{};
    Role role = Role::regular;
    std::function<void()> action{};
    // The platform's standard cancel button.
    static AlertButton cancel(std::function<void()> action = {}) { return {"Cancel", Role::cancel, std::move(action)}; }
};
struct Alert {
    std::string title{};
    std::string message{};
    std::vector<AlertButton> buttons{};
};
struct AlertPresentation {
    Binding<bool> isPresented{};
    Alert alert{};
    bool presented = false;  // the flag at the last rebuild
};
struct PresentationOptions {
    std::function<void()> onDismiss{};  // runs when the presented content leaves
    bool animated = true;               // false: no platform presentation animation
    bool clearBackground = false;       // true: the screen below stays visible
};
struct Presentation {
    enum class Style { sheet, fullScreenCover, navigationLink };
    Style style = Style::sheet;
    Binding<bool> isPresented{};
    std::function<Node()> content{};
    PresentationOptions options{};
    detail::Box<Node> presented{};  // the built content while presented
};

using Modifier =
    std::variant<Frame, Padding, ForegroundColor, Background, Overlay, Font, CornerRadius, ClipShape, Opacity, Offset,
                 Rotation, Shadow, IgnoresSafeArea, StatusBarHidden, NavigationBarHidden, Animated, AccessibilityId,
                 FixedSize, ContentShape, MultilineTextAlignment, Tag, EnvironmentValue, EnvironmentObject, OnTap,
                 OnLongPress, OnDrag, OnSizeChange, OnAppear, OnDisappear, OnChange, OnReceive, AlertPresentation,
                 Presentation, OnExitCommand, Accessibility>;

template <class C>
concept NodeLike = std::constructible_from<Node, C>;

// One element of a view tree: plain data. A kind with its arguments, children,
// the modifiers in the order they were applied, and (after the runtime built
// it) a stable identity path that hosts and the runtime key on.
class Node {
public:
    Node();
    Node(NodeKind kind, Payload payload, std::vector<Node> children = {});
    // A view (see View.h) becomes a node of kind `view`; the runtime expands it.
    template <class V>
    requires std::derived_from<std::remove_cvref_t<V>, View> Node(V&& view);
    Node(const Node&);
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();

    NodeKind kind() const { return kind_; }
    // The kind's name, or the view's type name for a view.
    std::string kindName() const;
    template <class A>
    const A& args() const {
        return std::get<A>(payload_);
    }
    template <class A>
    A& args() {
        return std::get<A>(payload_);
    }
    const Payload& payload() const { return payload_; }
    const std::vector<Node>& children() const { return children_; }
    std::vector<Node>& children() { return children_; }
    const std::vector<Modifier>& modifiers() const { return modifiers_; }
    std::vector<Modifier>& modifiers() { return modifiers_; }

    // The first (innermost) modifier of a type, or null.
    template <class M>
    const M* modifier() const {
        for (const auto& m : modifiers_)
            if (const auto* p = std::get_if<M>(&m)) return p;
        return nullptr;
    }
    template <class M>
    std::vector<const M*> all() const {
        std::vector<const M*> out;
        for (const auto& m : modifiers_)
            if (const auto* p = std::get_if<M>(&m)) out.push_back(p);
        return out;
    }

    const std::optional<std::string>& explicitId() const { return explicitId_; }
    // Stable identity path, set by the runtime ("" on a node never built).
    const std::string& identity() const { return identity_; }
    void setIdentity(std::string identity) { identity_ = std::move(identity); }
    // The accessibility id, or "" when none.
    const std::string& accessibilityId() const;
    // The text of a Text node ("" for other kinds).
    const std::string& text() const;

    // ---- Modifiers. Chain them on temporaries; for a named node use
    // `std::move(node).padding()` or `node.add(...)`.
    Node& add(Modifier modifier) &;
    Node add(Modifier modifier) &&;

    Node id(std::string id) &&;
    template <std::integral I>
    Node id(I id) && {
        return std::move(*this).id(detail::idText(static_cast<long long>(id)));
    }
    Node frame(Frame frame) &&;
    Node padding(std::optional<double> length = std::nullopt) &&;
    Node padding(Edge edge, std::optional<double> length = std::nullopt) &&;
    Node padding(EdgeSet edges, std::optional<double> length = std::nullopt) &&;
    Node foregroundColor(Color color) &&;
    Node background(Color color) &&;
    Node background(Node content, Alignment alignment = Alignment::center) &&;
    Node overlay(Node content, Alignment alignment = Alignment::center) &&;
    Node font(Font font) &&;
    Node cornerRadius(double radius) &&;
    Node clipShape(Shape shape) &&;
    Node opacity(double value) &&;
    Node offset(double x, double y) &&;
    Node rotation(double degrees) &&;
    Node shadow(Shadow shadow) &&;
    Node ignoresSafeArea(EdgeSet edges = EdgeSet::all()) &&;
    Node statusBarHidden(bool hidden = true) &&;
    Node navigationBarHidden(bool hidden = true) &&;
    template <class T>
    Node animation(Animation animation, T value) && {
        return std::move(*this).add(Animated{animation, detail::watch(std::move(value))});
    }
    Node accessibilityId(std::string id) &&;
    Node accessibility(Accessibility accessibility) &&;
    Node fixedSize(bool horizontal = true, bool vertical = true) &&;
    Node contentShape(Shape shape) &&;
    Node multilineTextAlignment(TextAlignment alignment) &&;
    Node tag(int value) &&;
    template <class T>
    Node environment(const EnvironmentKey<T>& key, T value) && {
        return std::move(*this).add(EnvironmentValue{&key, std::make_shared<const T>(std::move(value)), &key.name()});
    }
    template <class T>
    Node environmentObject(std::shared_ptr<T> object) && {
        return std::move(*this).add(EnvironmentObject{&detail::typeTag<T>, std::move(object), &detail::typeName<T>()});
    }

    Node onTap(std::function<void()> action) &&;
    Node onLongPress(OnLongPress gesture) &&;
    Node onDrag(OnDrag gesture) &&;
    Node onSizeChange(std::function<void(Size)> action) &&;
    Node onExitCommand(std::function<void()> action) &&;
    Node onAppear(std::function<void()> action) &&;
    Node onDisappear(std::function<void()> action) &&;
    // Runs after a rebuild in which `value` differs from its value at the
    // previous rebuild, never for the first value. `action` takes the new value,
    // or the previous and the new value.
    template <class T, class F>
    requires std::equality_comparable<T> Node onChange(T value, F action) && {
        OnChange change;
        change.value = detail::watch(std::move(value));
        change.action = [action = std::move(action)](const detail::Watched& before, const detail::Watched& now) {
            const T& newValue = static_cast<const detail::WatchedValue<T>&>(now).value;
            if constexpr (std::is_invocable_v<F&, const T&, const T&>)
                action(static_cast<const detail::WatchedValue<T>&>(before).value, newValue);
            else action(newValue);
        };
        return std::move(*this).add(std::move(change));
    }
    // Observes the notification `name` from the default centre while the node
    // is in the tree (added on appear, removed on disappear); delivery on the
    // main queue.
    Node onReceive(std::string name, std::function<void(const platform::Notification&)> action) &&;

    Node alert(Binding<bool> isPresented, Alert alert) &&;
    // Presented content is built while the flag is true, in the environment of
    // this node and in the whole window's area; its state lives while shown.
    Node sheet(Binding<bool> isPresented, std::function<Node()> content, PresentationOptions options = {}) &&;
    Node fullScreenCover(Binding<bool> isPresented, std::function<Node()> content, PresentationOptions options = {}) &&;
    // A hidden navigation link: pushes `destination` while the flag is true.
    Node navigationLink(Binding<bool> isActive, std::function<Node()> destination) &&;

    // Shape and image arguments.
    Node fill(Color color) &&;
    Node stroke(Color color, double lineWidth = 1) &&;
    Node stroke(Stroke stroke) &&;
    Node trim(double from, double to) &&;
    Node resizable() &&;
    // Text arguments.
    Node lineLimit(int lines) &&;
    // An image's aspect ratio kept in `mode`.
    Node aspectRatio(ContentMode mode) &&;

private:
    NodeKind kind_ = NodeKind::empty;
    Payload payload_;
    std::vector<Node> children_{};
    std::vector<Modifier> modifiers_{};
    std::optional<std::string> explicitId_{};
    std::string identity_{};
};

// ---- Builders ---------------------------------------------------------------

namespace detail {
template <class... C>
std::vector<Node> nodes(C&&... children) {
    std::vector<Node> out{};
    out.reserve(sizeof...(C));
    (out.emplace_back(std::forward<C>(children)), ...);
    return out;
}
}  // namespace detail

// A node that takes a place and draws nothing: write `cond ? node : Empty()` so
// that a child left out keeps the positions (and identities) of its siblings.
Node Empty();

Node Group(std::vector<Node> children);
template <NodeLike... C>
Node Group(C&&... children) {
    return Group(detail::nodes(std::forward<C>(children)...));
}

#define TWK_UI_CONTAINER(Name, ArgsType)                                           \
    Node Name(ArgsType args, std::vector<Node> children);                          \
    template <NodeLike... C>                                                       \
    Node Name(ArgsType args, C&&... children) {                                    \
        return Name(std::move(args), detail::nodes(std::forward<C>(children)...)); \
    }                                                                              \
    template <NodeLike... C>                                                       \
    Node Name(C&&... children) {                                                   \
        return Name(ArgsType{}, detail::nodes(std::forward<C>(children)...));      \
    }

TWK_UI_CONTAINER(VStack, VStackArgs)
TWK_UI_CONTAINER(HStack, HStackArgs)
TWK_UI_CONTAINER(ZStack, ZStackArgs)
TWK_UI_CONTAINER(LazyVStack, VStackArgs)
TWK_UI_CONTAINER(LazyHStack, HStackArgs)
TWK_UI_CONTAINER(LazyVGrid, GridArgs)
TWK_UI_CONTAINER(LazyHGrid, GridArgs)
TWK_UI_CONTAINER(Pager, PagerArgs)
#undef TWK_UI_CONTAINER

Node ScrollView(ScrollViewArgs args, Node content);
Node ScrollView(Node content);

Node Text(std::string text);
Node NamedImage(std::string name);
Node RemoteImage(std::string url);
Node SystemImage(std::string symbol);
Node RenderedImage(platform::Image image);
Node ColorView(Color color);
Node Spacer(std::optional<double> minLength = std::nullopt);
Node Divider();
Node Button(std::function<void()> action, Node label);
Node Rectangle();
Node RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::circular);
Node Circle();
Node Capsule();
Node Ellipse();
Node ProgressBar(ProgressArgs args = {});
Node GeometryReader(std::function<Node(const Geometry&)> content);
Node VectorAnimation(VectorAnimationArgs args);

template <class T>
Node PlatformView(std::string type, std::shared_ptr<T> object) {
    return Node(NodeKind::platformView, PlatformViewArgs{std::move(type), std::move(object), typeid(T)});
}

// One child per item, each identified by `idOf(item)` (a text or an integer):
// a reordered or shortened list keeps the identity, state and widgets of the
// rows that remain.
template <class Range, class IdOf, class Row>
Node ForEach(const Range& items, IdOf idOf, Row row) {
    std::vector<Node> children{};
    for (const auto& item : items) {
        auto id = idOf(item);
        if constexpr (std::is_integral_v<decltype(id)>)
            children.push_back(Node(row(item)).id(detail::idText(static_cast<long long>(id))));
        else children.push_back(Node(row(item)).id(detail::idText(std::string(id))));
    }
    return Group(std::move(children));
}

// The rows of a LazyForEach: `count` rows, row i identified by `id(i)` and
// made, with that id, by `make(i)`.
struct RowSource {
    std::size_t count = 0;
    std::function<std::string(std::size_t)> id{};
    std::function<Node(std::size_t)> make{};
};

// A lazy list longer than this has only a window of its rows built.
inline constexpr std::size_t kEagerRowLimit = 200;

// ForEach for long lists: the rows are made by the runtime, not here. Inside
// a LazyVStack that a vertical ScrollView holds, a list of more than
// kEagerRowLimit rows has only a window of its rows built: the first ones,
// then those a host shows (Runtime::showRows); rows that leave the window
// leave the tree (their state goes, they disappear). Elsewhere, and for
// shorter lists, every row is built, with the identities ForEach gives.
// `idOf` and `row` run after the body that made the node has returned, during
// the same rebuild: they must not read the body's locals (capture by value,
// or what outlives the rebuild). Each row is one node (not a Group).
template <class T, class IdOf, class Row>
Node LazyForEach(std::vector<T> items, IdOf idOf, Row row) {
    auto shared = std::make_shared<const std::vector<T>>(std::move(items));
    auto source = std::make_shared<RowSource>();
    source->count = shared->size();
    source->id = [shared, idOf](std::size_t i) mutable {
        auto id = idOf((*shared)[i]);
        if constexpr (std::is_integral_v<decltype(id)>) return detail::idText(static_cast<long long>(id));
        else return detail::idText(std::string(id));
    };
    source->make = [shared, row, id = source->id](std::size_t i) mutable { return Node(row((*shared)[i])).id(id(i)); };
    return Node(NodeKind::group, GroupArgs{.rows = std::move(source)});
}

// ---- Reading trees ----------------------------------------------------------

// Visits `root` and every node under it in tree order: a node, its children,
// then what its modifiers hold (backgrounds, overlays, presented content).
// `visit` returns false to stop.
bool forEachNode(const Node& root,
                 const std::function<bool(const Node&, const std::vector<const Node*>& ancestors)>& visit);

// One line per node, indented two blanks per level; for failure messages.
std::string dump(const Node& root);
// The node's own line (kind, arguments, ids, modifiers) without indentation.
std::string describe(const Node& node);

}  // namespace twk::ui
