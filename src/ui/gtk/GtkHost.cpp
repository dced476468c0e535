// The host's public face and its rendering pass: each rebuild walks the tree,
// builds each node's content (NodeBuilders.h), applies its modifiers
// (HostModifiers.h) and gestures (HostGestures.h), draws the presentations
// over the root (HostPresentation.h) and releases the identities that left.
#include "ui/gtk/GtkHost.h"

#include "platform/Services.h"

#include "ui/Accessibility.h"
#include "ui/gtk/HostAccessibility.h"
#include "ui/gtk/HostFocusRing.h"
#include "ui/gtk/HostGestures.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostModifiers.h"
#include "ui/gtk/NodeBuilders.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;
using ui::Modifier;
using ui::Node;
using ui::NodeKind;

// ---- Construction ------------------------------------------------------------

GtkHost::Impl::~Impl() {
    if (runtime) runtime->setRebuildListener(nullptr);
    for (auto& [key, entry] : alerts)
        if (entry.dialog) gtk_window_destroy(GTK_WINDOW(entry.dialog));
    alerts.clear();
    for (auto& [id, r] : records.all()) destroyRecord(*r);
    records.all().clear();
    for (auto& [key, p] : presented) {
        hw::detach(p.layer);
        g_object_unref(p.layer);
    }
    presented.clear();
    releaseHeldFrame();
    watchBeneath(false);
    for (auto& b : beneath) g_object_unref(b.widget);
    beneath.clear();
    platformWidgets.clear();
    if (keys && window) gtk_widget_remove_controller(GTK_WIDGET(window), keys);
    if (focusMoves && window) g_signal_handler_disconnect(window, focusMoves);
    if (focusLanded && window) g_signal_handler_disconnect(window, focusLanded);
    pointer.reset();
    covers.reset();
    if (window && gtk_window_get_child(window) == overlay) gtk_window_set_child(window, nullptr);
    if (overlay) {
        hw::detach(overlay);
        g_object_unref(overlay);
    }
    for (auto& [key, texture] : textures) g_object_unref(texture);
    loader.reset();  // cancels the fetches still pending
    runtime.reset();
}

void GtkHost::Impl::start(ui::Node root, Size size) {
    host::installHostStyle(gdk_display_get_default());

    overlay = host::own(gtk_overlay_new());
    // Read as a group, as the layers in it are: never by its type's name.
    g_object_set(overlay, "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    hw::placeOverlayChildrenByHeightForWidth(GTK_OVERLAY(overlay));
    rootLayer = hw::layerNew();
    gtk_widget_add_css_class(rootLayer, "twk-root");
    host::noteFill(rootLayer, ui::colors::white);  // the root's style paints it white
    gtk_overlay_set_child(GTK_OVERLAY(overlay), rootLayer);
    safeArea->root = rootLayer;
    safeArea->insets = options.safeArea;
    hw::LayerLayout settings;
    settings.inset = options.safeArea;
    settings.hit = true;
    hw::layerSetLayout(rootLayer, settings);
    hw::layerSetAllocated(rootLayer, [weak = weak_from_this()](int w, int h) {
        if (auto self = weak.lock()) self->setWindowSize(w, h);
    });
    // Remote images come through the app's URL loader, like every fetch outside the web view.
    loader = std::make_unique<RemoteImageLoader>(platform::services().urlLoader);

    // In a window, the first tree appears when the window first draws it: a
    // timer started by an appear reaction (the splash's) counts from what the
    // user sees, not from the build. Without a window there is no frame to
    // wait for.
    const bool inWindow = window != nullptr;
    runtime = std::make_unique<ui::Runtime>(std::move(root), ui::Window{size, options.safeArea},
                                            ui::RuntimeOptions{.holdFirstAppearance = inWindow});
    runtime->setRebuildListener([weak = weak_from_this()](const Node& tree) {
        if (auto self = weak.lock()) self->render(tree);
    });
    render(runtime->tree());
    if (inWindow)
        hw::layerOnNextDraw(rootLayer, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->appearAfterPaint();
        });
}

void GtkHost::Impl::appearAfterPaint() {
    afterNextPaint([](Impl& self) { self.runtime->releaseFirstAppearance(); });
}

void GtkHost::Impl::afterNextPaint(std::function<void(Impl&)> then) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(rootLayer);
    if (!clock) {
        then(*this);
        return;
    }
    struct Pending {
        std::weak_ptr<Impl> host;
        std::function<void(Impl&)> then;
        gulong handler = 0;
    };
    auto* pending = new Pending{weak_from_this(), std::move(then)};
    pending->handler = g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            const auto host = p->host.lock();
            auto then = std::move(p->then);
            g_signal_handler_disconnect(clock, p->handler);  // frees `p`
            if (host && host->runtime) then(*host);
        }),
        pending, +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, static_cast<GConnectFlags>(0));
}

GtkHost::GtkHost(GtkWindow* window, ui::Node root, GtkHostOptions options)
    : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->window = window;
    Size size = impl_->options.initialSize;
    int w = 0, h = 0;
    gtk_window_get_default_size(window, &w, &h);
    if (w > 0 && h > 0) size = {static_cast<double>(w), static_cast<double>(h)};
    impl_->start(std::move(root), size);
    gtk_window_set_child(window, impl_->overlay);
    impl_->keys = host::addExitKeys(window, impl_);
    impl_->focusMoves = host::moveFocusInReadingOrder(window, impl_);
    impl_->focusLanded = host::keepFocusOffPageHelpers(window, impl_);
    impl_->pointer = std::make_unique<host::PointerFollower>(window);
    impl_->covers = std::make_unique<host::CoverWatch>(window, impl_->overlay);
}

GtkHost::GtkHost(ui::Node root, GtkHostOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->start(std::move(root), impl_->options.initialSize);
}

GtkHost::~GtkHost() = default;

ui::Runtime& GtkHost::runtime() { return *impl_->runtime; }
GtkWidget* GtkHost::widget() const { return impl_->overlay; }
GtkOverlay* GtkHost::layers() const { return GTK_OVERLAY(impl_->overlay); }

void GtkHost::setSafeArea(EdgeInsets insets) {
    impl_->options.safeArea = insets;
    impl_->safeArea->insets = insets;
    hw::LayerLayout settings = hw::layerLayout(impl_->rootLayer);
    settings.inset = insets;
    hw::layerSetLayout(impl_->rootLayer, settings);
    auto window = impl_->runtime->window();
    window.safeAreaInsets = insets;
    impl_->runtime->setWindow(window);
}

GtkWidget* GtkHost::widgetFor(const std::string& identity) const {
    const host::Record* r = impl_->records.find(identity);
    return r ? r->outer : nullptr;
}
GtkWidget* GtkHost::contentFor(const std::string& identity) const {
    const host::Record* r = impl_->records.find(identity);
    return r ? r->content : nullptr;
}

GtkWidget* GtkHost::widgetById(const std::string& accessibilityId) const {
    GtkWidget* found = nullptr;
    auto look = [&](const Node& root) {
        ui::forEachNode(root, [&](const Node& node, const std::vector<const Node*>&) {
            const host::Record* r = impl_->records.find(node.identity());
            if (r && r->name == accessibilityId) {
                found = r->outer;
                return false;
            }
            return true;
        });
    };
    look(impl_->runtime->tree());
    return found;
}

GtkWidget* GtkHost::alertDialog() const {
    return impl_->alerts.empty() ? nullptr : impl_->alerts.begin()->second.dialog;
}

bool GtkHost::answerAlert(const std::string& label) {
    if (impl_->alerts.empty()) return false;
    auto& [key, entry] = *impl_->alerts.begin();
    const auto response = host::alertResponseFor(entry.alert->alert.buttons, label);
    if (!response) return false;
    gtk_dialog_response(GTK_DIALOG(entry.dialog), *response);
    return true;
}

bool GtkHost::dismissPresentation() {
    if (impl_->lastPresentations.empty()) return false;
    auto flag = impl_->lastPresentations.back()->isPresented;
    flag.set(false);
    return true;
}

bool GtkHost::exitCommand() {
    auto command = ui::frontExitCommand(impl_->runtime->tree());
    if (!command) return false;
    command();
    return true;
}

GtkHost::Counts GtkHost::counts() const {
    Counts c = impl_->counts;
    c.animating = impl_->motions.ticking();
    return c;
}

// ---- Rendering ---------------------------------------------------------------

void GtkHost::Impl::render(const Node& tree) {
    records.startRendering();
    ++counts.renders;
    shown.clear();
    shownAlerts.clear();
    host::RenderContext cx;
    auto widgets = renderNode(tree, cx, {});
    // The root's holder lives with the root layer: a record of its own.
    GtkWidget* main = host::single(records.reach("/"), widgets, GTK_ORIENTATION_VERTICAL);
    if (main) host::place(main, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
    rootMain = main;
    placeRoot();

    renderPresentations();

    for (const auto& id : records.departed()) {
        destroyRecord(*records.find(id));
        records.erase(id);
    }
    platformWidgets.sweep();
    cancelUnshownImages();
    syncAlerts();
    if (overlay) host::hideWhatOnlyDraws(overlay);
    if (covers) covers->stale();
    if (std::exchange(layoutNow, false)) layOutNow();
    // Once drawn: the keyboard leaves a control that another screen now covers.
    if (window) {
        focusFramesLeft = kFocusCheckFrames;
        ringStale = true;
        if (!focusCheckPending) checkFocusAfterPaint();
    }
}

void GtkHost::Impl::checkFocusAfterPaint() {
    focusCheckPending = true;
    afterNextPaint([](Impl& self) {
        self.focusCheckPending = false;
        host::keepFocusInFront(self.window, self.overlay);
        // What is drawn around the control in focus may have changed.
        if (std::exchange(self.ringStale, false)) host::fitRingOfFocus(self.window, self.overlay, self.styles);
        // A screen sliding in or out comes over a control or leaves it as
        // it moves, with no render: asked again at each frame drawn, for as
        // long as a slide takes at most (an idle window draws none).
        if (--self.focusFramesLeft > 0) self.checkFocusAfterPaint();
    });
}

std::vector<GtkWidget*> GtkHost::Impl::renderNode(const Node& node, const host::RenderContext& outer,
                                                  const std::vector<const Modifier*>& inherited) {
    host::collectShown(node, shown, shownAlerts);
    std::vector<const Modifier*> mods;
    mods.reserve(node.modifiers().size() + inherited.size());
    for (const auto& m : node.modifiers()) mods.push_back(&m);
    mods.insert(mods.end(), inherited.begin(), inherited.end());

    host::RenderContext cx = outer;
    if (const auto* a = host::firstModifier<ui::MultilineTextAlignment>(mods)) cx.textAlignment = a->alignment;

    switch (node.kind()) {
        case NodeKind::empty: return {};
        case NodeKind::group: {
            // A group has no widget: its children join the parent, each with
            // the group's modifiers.
            std::vector<GtkWidget*> out;
            for (const auto& child : node.children()) {
                auto ws = renderNode(child, cx, mods);
                out.insert(out.end(), ws.begin(), ws.end());
            }
            return out;
        }
        case NodeKind::view:
            // A view draws as its body, with the view's modifiers outside the body's.
            if (node.children().empty()) return {};
            return renderNode(node.children()[0], cx, mods);
        default: break;
    }

    host::Record& r = records.enter(node);
    r.mods = std::move(mods);
    if (const host::ContentBuilder build = host::contentBuilder(node.kind())) {
        host::ContentBuild content{*this, r, cx};
        build(content);
    }
    applyModifiers(r, cx);
    host::syncGestures(weak_from_this(), r);
    host::syncAccessibility(weak_from_this(), r);
    host::setWidgetTag(r.outer, host::firstModifier<ui::Tag>(r.mods));
    return {r.outer};
}

void GtkHost::Impl::destroyRecord(host::Record& r) {
    host::removeGestures(r);
    host::removeAccessibility(r);
    if (records.release(r)) ++counts.destroyed;
}

}  // namespace twk::platform::desktop
