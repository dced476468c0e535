#pragma once

// The fixture of the GTK host's display tests (gtk_host_*_test.cpp): a window
// that shows a root view, waits for its layout and finds widgets by id, and
// the helpers those tests share.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "ui/Ui.h"
#include "ui/gtk/GtkHost.h"

// A namespace of its own, not an anonymous one: every test file of the suite
// uses this one fixture class.
namespace twk::platform::desktop::gtk_host_test {

template <int N = 0>
struct Fn : ui::View {
    explicit Fn(std::function<ui::Node(ui::Context&)> build) : build(std::move(build)) {}
    ui::Node body(ui::Context& context) const override { return build(context); }
    std::function<ui::Node(ui::Context&)> build;
};

struct Model : ui::ObservableObject {
    ui::Published<int> count{*this, 0};
    ui::Published<std::vector<std::string>> items{*this};
    ui::Published<bool> flag{*this, false};
    ui::Published<bool> sheet{*this, false};
};

using desktop_test::haveDisplay;
using desktop_test::spinUntil;

class DisplayGtkHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display; the e2e ctest entry runs these under xvfb-run";
        scope_.emplace(desktop_test::hostServices());
    }
    void TearDown() override {
        host_.reset();
        if (window_) gtk_window_destroy(window_);
        window_ = nullptr;
        if (haveDisplay()) {
            drain();
            scope_.reset();
        }
    }

    // Shows `root` in a window of the given size with these safe-area insets
    // and waits until it is laid out.
    GtkHost& show(ui::Node root, Size size = {390, 844}, EdgeInsets safeArea = {}, GtkHostOptions options = {}) {
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_default_size(window_, static_cast<int>(size.width), static_cast<int>(size.height));
        options.safeArea = safeArea;
        host_ = std::make_unique<GtkHost>(window_, std::move(root), std::move(options));
        gtk_window_present(window_);
        // It takes the asked width, or the least its content needs when that
        // is more (a row of fixed widths and the gaps between them).
        spinUntil([&] {
            int least = 0;
            gtk_widget_measure(GTK_WIDGET(window_), GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
            return gtk_widget_get_width(host_->widget()) == std::max(static_cast<int>(size.width), least);
        });
        settle();
        return *host_;
    }

    static void drain() {
        for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
    // Runs pending rebuilds, then waits for a few frames so layout is done.
    void settle() {
        drain();
        int frames = 0;
        GtkWidget* w = host_->widget();
        const guint id = gtk_widget_add_tick_callback(
            w,
            +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                ++*static_cast<int*>(data);
                return G_SOURCE_CONTINUE;
            },
            &frames, nullptr);
        // Generous: on a loaded machine three frames can take seconds, and a
        // snapshot taken before them shows the layout half done.
        spinUntil([&] { return frames >= 3; }, 15);
        gtk_widget_remove_tick_callback(w, id);
        drain();
    }

    graphene_rect_t bounds(GtkWidget* w) const {
        graphene_rect_t r;
        EXPECT_TRUE(gtk_widget_compute_bounds(w, host_->widget(), &r));
        return r;
    }
    GtkWidget* byId(const std::string& id) const {
        GtkWidget* w = host_->widgetById(id);
        EXPECT_NE(w, nullptr) << "no widget named " << id;
        return w;
    }

    std::optional<app::testing::AppServicesScope> scope_;
    GtkWindow* window_ = nullptr;
    std::unique_ptr<GtkHost> host_;
};

using desktop_test::controllerOf;
using desktop_test::labelText;

inline std::string identityOf(GtkHost& host, ui::NodeKind kind, std::size_t nth = 0) {
    std::string found;
    ui::forEachNode(host.runtime().tree(), [&](const ui::Node& n, const std::vector<const ui::Node*>&) {
        if (n.kind() != kind || nth-- > 0) return true;
        found = n.identity();
        return false;
    });
    return found;
}

// Weak pointers on widgets: null once the widget is finalised.
struct Watch {
    GtkWidget* widget = nullptr;
    explicit Watch(GtkWidget* w) : widget(w) {
        if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
    ~Watch() {
        if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

// The pixels of a picture saved as PNG, read back through GDK.
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> data;  // BGRA premultiplied, as GDK downloads it
    std::array<int, 4> at(int x, int y) const {
        const guchar* p = &data[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
};

inline Pixels readPng(const std::string& path) {
    Pixels px;
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
    if (!texture) return px;
    px.width = gdk_texture_get_width(texture);
    px.height = gdk_texture_get_height(texture);
    px.data.resize(static_cast<std::size_t>(px.width) * px.height * 4);
    gdk_texture_download(texture, px.data.data(), static_cast<gsize>(px.width) * 4);
    g_object_unref(texture);
    return px;
}

// The deepest first descendant of `w` (the widget that draws a leaf node).
inline GtkWidget* innermost(GtkWidget* w) {
    while (w && gtk_widget_get_first_child(w)) w = gtk_widget_get_first_child(w);
    return w;
}

}  // namespace twk::platform::desktop::gtk_host_test
