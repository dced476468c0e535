#pragma once

// The state of one GtkHost, shared by the files that draw it, one per
// concern: the rendering pass (GtkHost.cpp), node kinds (NodeBuilders.h),
// modifiers (HostModifiers.h), presentations and alerts (HostPresentation.h),
// gestures (HostGestures.h), layout (HostLayout.h), images (HostImages.h),
// animations (WidgetMotion.h) and records by identity (WidgetRecords.h).

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/Runtime.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostCovered.h"
#include "ui/gtk/HostLayout.h"
#include "ui/gtk/HostPointer.h"
#include "ui/gtk/HostPresentation.h"
#include "ui/gtk/HostStyle.h"
#include "ui/gtk/HostWidgets.h"
#include "ui/gtk/RemoteImageCache.h"
#include "ui/gtk/RemoteImageLoader.h"
#include "ui/gtk/WidgetMotion.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop {

struct GtkHost::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(GtkHostOptions o) : options(std::move(o)), motions(options.frameTime) {}

    GtkHostOptions options;
    GtkWindow* window = nullptr;
    GtkWidget* overlay = nullptr;    // referenced
    GtkWidget* rootLayer = nullptr;  // main child of the overlay
    std::shared_ptr<hostwidgets::SafeArea> safeArea = std::make_shared<hostwidgets::SafeArea>();
    std::unique_ptr<ui::Runtime> runtime;
    host::WidgetRecords records;
    Counts counts;
    host::StyleSheets styles;
    host::WidgetMotions motions;

    std::vector<host::ShownPresentation> shown;
    std::vector<host::ShownAlert> shownAlerts;
    std::vector<const ui::Presentation*> lastPresentations;
    std::unordered_map<std::string, host::PresentedLayer> presented;
    std::map<std::string, host::AlertEntry> alerts;
    host::PlatformWidgets platformWidgets;
    // Platform widgets drawn beneath the root view until a node shows them
    // (HostBeneath.cpp); the root view's own widget; the frame held over the
    // window while a widget taken from beneath repaints in its new place.
    struct Beneath {
        GtkWidget* widget = nullptr;  // referenced
        bool targetable = true, focusable = true, canFocus = true;
        bool painted = false;  // drew something in a frame while beneath
    };
    std::vector<Beneath> beneath;
    GdkFrameClock* beneathClock = nullptr;  // referenced while watched
    gulong beneathWatch = 0;                // its after-paint handler
    GtkWidget* rootMain = nullptr;
    struct HeldFrame {
        GtkWidget* picture = nullptr;  // referenced
        GtkWidget* waitsFor = nullptr;
        GtkEventController* keys = nullptr;  // stops keys while held
        GtkWidget* keysOn = nullptr;         // the window it is on (referenced)
        guint tick = 0;
        guint timer = 0;  // the hold's limit, or its end after an input
    } heldFrame;
    std::unordered_map<std::string, GdkTexture*> textures;  // named images by file path (referenced)
    std::unordered_set<std::string> failedImages;           // file paths and URLs
    host::RemoteImageCache remoteImages;
    std::unique_ptr<RemoteImageLoader> loader;
    GtkEventController* keys = nullptr;
    gulong focusMoves = 0;   // the window's move-focus handler (HostAccessibility.h)
    gulong focusLanded = 0;  // the window's focus-widget handler (HostAccessibility.h)
    bool focusCheckPending = false;
    // After a render, for how many frames drawn the keyboard is kept in
    // front (keepFocusInFront): as long as a screen's slide in or out takes
    // at most (1 s at 60 frames a second, and then some).
    static constexpr int kFocusCheckFrames = 90;
    int focusFramesLeft = 0;
    bool ringStale = false;  // the focus ring is fitted again at the next check
    void checkFocusAfterPaint();
    // Keeps GTK's widget under a resting pointer in step with what is drawn.
    std::unique_ptr<host::PointerFollower> pointer;
    // Keeps what lies under what is drawn over it from screen readers.
    std::unique_ptr<host::CoverWatch> covers;
    Size reportedSize{};
    // A view that reports its size has entered: lay out before the reactions.
    bool layoutNow = false;
    bool collectingReports = false;
    std::vector<std::function<void()>> collectedReports;

    ~Impl();
    void start(ui::Node root, Size size);
    // Runs the first tree's appear reactions at the end of the frame that
    // first drew it.
    void appearAfterPaint();
    // Calls `then` once the next frame is painted (at once outside a window).
    void afterNextPaint(std::function<void(Impl&)> then);
    // The rendering pass (GtkHost.cpp).
    void render(const ui::Node& tree);
    std::vector<GtkWidget*> renderNode(const ui::Node& node, const host::RenderContext& cx,
                                       const std::vector<const ui::Modifier*>& inherited);
    void destroyRecord(host::Record& r);
    // Widgets beneath the root view (HostBeneath.cpp).
    void placeRoot();
    void watchBeneath(bool on);
    // A node takes `widget`: if it was drawn beneath, it takes input again,
    // and the window holds its frame until the widget has repainted.
    void takeFromBeneath(GtkWidget* widget);
    void holdFrameUntilDrawn(GtkWidget* widget);
    static gboolean endHold(gpointer self);
    void endHoldSoon();
    void releaseHeldFrame();
    // Modifiers (HostModifiers.cpp).
    void applyModifiers(host::Record& r, const host::RenderContext& cx);
    // Presentations and alerts (HostPresentation.cpp).
    void renderPresentations();
    void syncAlerts();
    void answer(const std::string& key, int response);
    // Images (HostImages.cpp).
    GdkTexture* namedTexture(const std::string& name, double& scale);
    void remoteLoaded(const std::string& url, std::shared_ptr<DecodedImage> image);
    // The largest a remote image is drawn at: the window's longer side in device pixels.
    ImageBounds remoteImageBounds() const;
    // Stops fetching the remote images no view shows any more.
    void cancelUnshownImages();
    // Layout (HostLayout.cpp).
    void setWindowSize(int w, int h);
    void layOutNow();
    void reportSize(const std::string& identity, std::size_t index, int w, int h);
};

}  // namespace twk::platform::desktop
