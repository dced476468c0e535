// What the GTK host draws: colours, shapes and text in a picture of the
// window, and images from resources, the web and the icon port (on a real
// display, under xvfb-run; without one every test here skips).
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "desktop/GtkHostFixture.h"
#include "desktop/PngFixtures.h"
#include "platform/Services.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

// ---- Drawing ------------------------------------------------------------------------

// Whether a render node holds a picture drawn on the CPU (a cairo node).
bool holdsCairo(GskRenderNode* node) {
    // A snapshot that drew nothing yields a null node, which counts as holding no picture.
    if (!node) return false;
    // The search goes down through containers and the four single-child wrappers listed here. Any
    // other node kind ends it with false, so if the toolkit wraps a shape in another kind of node,
    // a cairo node beneath it goes unnoticed until that kind has a case of its own.
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CAIRO_NODE: return true;
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                if (holdsCairo(gsk_container_node_get_child(node, i))) return true;
            return false;
        case GSK_CLIP_NODE: return holdsCairo(gsk_clip_node_get_child(node));
        case GSK_ROUNDED_CLIP_NODE: return holdsCairo(gsk_rounded_clip_node_get_child(node));
        case GSK_OPACITY_NODE: return holdsCairo(gsk_opacity_node_get_child(node));
        case GSK_TRANSFORM_NODE: return holdsCairo(gsk_transform_node_get_child(node));
        default: return false;
    }
}

TEST_F(DisplayGtkHost, FilledShapesAreFilledByTheRendererNotPaintedAsPictures) {
    // A picture of a screen-sized shape costs megabytes; a fill costs nothing.
    struct Case {
        const char* name;
        // Moved out when the rows are built, so the checking loop must not use it; the fields
        // after it stay valid.
        ui::Node shape;
        double width, height;
        bool picture;                                // drawn as a picture (strokes and ellipses)
        // Measured from the shape's own top-left corner, not the window's. With nullopt the check
        // is left out, as for the rectangle, which covers its whole frame.
        std::optional<std::pair<int, int>> outside;  // a point of the frame outside the shape
    };
    // Each outside point lies just beyond the shape's curve. For the 120 x 40 capsule the corner
    // radius is 20, and (2, 2) is about 25.5 from the corner's centre at (20, 20). The circle in
    // the 80 x 60 frame has a diameter of 60 and spans x from 10 to 70, so (5, 30) is left of it.
    Case cases[] = {
        {"rectangle", ui::Rectangle().fill(ui::colors::blue), 120, 60, false, std::nullopt},
        {"rounded rectangle", ui::RoundedRectangle(12).fill(ui::colors::blue), 120, 60, false, {{1, 1}}},
        {"capsule", ui::Capsule().fill(ui::colors::blue), 120, 40, false, {{2, 2}}},
        {"circle in a wide frame", ui::Circle().fill(ui::colors::blue), 80, 60, false, {{5, 30}}},
        {"ellipse", ui::Ellipse().fill(ui::colors::blue), 120, 60, true, {{2, 2}}},
        {"stroked circle", ui::Circle().stroke(ui::colors::blue, 30), 60, 60, true, std::nullopt},
    };
    std::vector<ui::Node> rows;
    // The id is put on after the frame, so byId finds the framed widget and innermost has to go
    // down from there to the shape itself.
    for (auto& c : cases)
        rows.push_back(std::move(c.shape).frame({.width = c.width, .height = c.height}).accessibilityId(c.name));
    // The rows need 340 points of height and five gaps of 8, 380 in all, which fits the 600-point
    // window. The white behind them is what the outside points are compared with.
    auto& host = show(ui::ZStack(ui::ColorView(ui::colors::white).ignoresSafeArea(),
                                 ui::VStack({.spacing = 8}, ui::Group(std::move(rows)))),
                      {200, 600});
    desktop_test::TempFolder dir;
    const std::string png = (dir.path() / "shapes.png").string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), png));
    const Pixels px = readPng(png);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWidget* framed = byId(c.name);
        GtkWidget* shape = innermost(framed);
        // A paintable of this one widget gives a node tree without its siblings or the white
        // background, so a cairo node found in it belongs to the shape.
        GdkPaintable* paintable = gtk_widget_paintable_new(shape);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(shape), gtk_widget_get_height(shape));
        // This call also frees the snapshot, which leaves the paintable and the node, if there is
        // one, to be released here.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        EXPECT_EQ(holdsCairo(node), c.picture);
        if (node) gsk_render_node_unref(node);

        const graphene_rect_t b = bounds(shape);
        const int midY = int(b.origin.y + b.size.height / 2);
        // The centre's colour is checked for the filled shapes alone; those drawn as pictures are
        // judged by their node kind and, for the ellipse, by the outside point.
        if (!c.picture) {
            EXPECT_EQ(px.at(int(b.origin.x + b.size.width / 2), midY), (std::array<int, 4>{0, 0, 255, 255}));
        }
        if (c.outside) {
            EXPECT_EQ(px.at(int(b.origin.x) + c.outside->first, int(b.origin.y) + c.outside->second),
                      (std::array<int, 4>{255, 255, 255, 255}));
        }
    }
}

TEST_F(DisplayGtkHost, SnapshotOfTheWindowShowsColoursShapesAndText) {
    auto& host = show(
        ui::ZStack(
            ui::ColorView(ui::colors::red).ignoresSafeArea(),
            ui::VStack(
                {.spacing = 20},
                ui::Text("Hello").font({.size = 30, .weight = ui::FontWeight::bold}).foregroundColor(ui::colors::white),
                ui::ColorView(ui::colors::blue).frame({.width = 100, .height = 100}).cornerRadius(20),
                ui::Circle().fill(ui::colors::green).frame({.width = 60, .height = 60}),
                ui::ColorView(ui::colors::black).frame({.width = 50, .height = 50}).rotation(45).opacity(0.5))),
        {200, 400}, {20, 0, 20, 0});
    // The process id keeps runs at the same time from writing over each other's picture. Nothing
    // here deletes the file, so the path printed by a failed check can still be opened.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_gtk_host_snapshot-" + std::to_string(::getpid()) + ".png"))
            .string();
    // The picture and the positions read below must be of one layout: a late
    // font or size change between them is waited out.
    GtkWidget* shape = host.widgetFor("/ZStack/1.VStack/2.Shape");
    // The lambda and the loop below measure this widget, so the test has to stop here if it is
    // missing.
    ASSERT_NE(shape, nullptr);
    // The toolkit's GL renderer now and then pictures a drawn shape with the
    // pixels of one drawn before it (it keeps drawn content keyed by node), so
    // a picture that shows the circle as anything but a circle is taken again.
    auto circleDrawn = [&](const Pixels& p) {
        // The circle has radius 30 about (30, 30) of its box. The point (2, 2) is about 39.6 from
        // that centre, so it must show the red behind, while the centre must be green. The width
        // is compared first, so a picture of another size is rejected before its pixels are read.
        const graphene_rect_t c = bounds(shape);
        return p.width == 200 &&
               p.at(int(c.origin.x + 30), int(c.origin.y + 30)) == std::array<int, 4>{0, 255, 0, 255} &&
               p.at(int(c.origin.x + 2), int(c.origin.y + 2)) == std::array<int, 4>{255, 0, 0, 255};
    };
    // Running out of attempts is not a failure in itself: the last picture taken is read again
    // below, and the checks there decide.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const graphene_rect_t before = bounds(shape);
        ASSERT_TRUE(saveWidgetPng(host.widget(), path));
        // Measuring on both sides of the save shows whether the layout moved while the picture was
        // taken. If it did, positions and pixels may disagree, and the attempt is repeated after
        // settling.
        const graphene_rect_t after = bounds(shape);
        if (graphene_rect_equal(&before, &after) && circleDrawn(readPng(path))) break;
        settle();
    }
    const Pixels px = readPng(path);
    ASSERT_EQ(px.width, 200);
    ASSERT_EQ(px.height, 400);

    // One pixel in three is sampled each way, 67 x 134 points. The flat colours are five: red,
    // white, blue, green and the half-covered dark red. A sixth has to come from blended edges, as
    // text and curves give.
    std::set<std::array<int, 4>> colours;
    for (int y = 0; y < px.height; y += 3)
        for (int x = 0; x < px.width; x += 3) colours.insert(px.at(x, y));
    EXPECT_GT(colours.size(), 5u) << "not blank: " << path;

    EXPECT_EQ(px.at(2, 2), (std::array<int, 4>{255, 0, 0, 255})) << "the red ignores the safe area";
    // The blue square's centre, and its rounded corner showing the red.
    GtkWidget* blue = host.widgetFor("/ZStack/1.VStack/1.Color");
    ASSERT_NE(blue, nullptr);
    // With a corner radius of 20, the point (1, 1) is about 26.9 from the corner's centre at (20,
    // 20), so it falls outside the rounding and shows the red.
    const graphene_rect_t b = bounds(blue);
    EXPECT_EQ(px.at(int(b.origin.x + 50), int(b.origin.y + 50)), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(px.at(int(b.origin.x + 1), int(b.origin.y + 1)), (std::array<int, 4>{255, 0, 0, 255}));
    const graphene_rect_t c = bounds(host.widgetFor("/ZStack/1.VStack/2.Shape"));
    EXPECT_EQ(px.at(int(c.origin.x + 30), int(c.origin.y + 30)), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(px.at(int(c.origin.x + 2), int(c.origin.y + 2)), (std::array<int, 4>{255, 0, 0, 255}))
        << "outside the circle";
    // The half-transparent black over red.
    const graphene_rect_t k = bounds(host.widgetFor("/ZStack/1.VStack/3.Color"));
    // The middle of the bounds is used because a rotation about the centre leaves it in place,
    // whatever box is reported for the turned square. Black at 0.5 over red gives 255 x 0.5, about
    // 128, in the red channel and leaves green at 0.
    const auto mid = px.at(int(k.origin.x + k.size.width / 2), int(k.origin.y + k.size.height / 2));
    EXPECT_NEAR(mid[0], 128, 3);
    EXPECT_EQ(mid[1], 0);
    // The white text over red.
    const graphene_rect_t t = bounds(host.widgetFor("/ZStack/1.VStack/0.Text"));
    // Green tells the text from its background: it is 0 in the red and 255 in white. The threshold
    // of 200 leaves out edge pixels that are mostly red.
    int white = 0;
    for (int y = int(t.origin.y); y < int(t.origin.y + t.size.height); ++y)
        for (int x = int(t.origin.x); x < int(t.origin.x + t.size.width); ++x)
            if (px.at(x, y)[1] > 200) ++white;
    EXPECT_GT(white, 50) << "the text was drawn in white";
}

// ---- Images ---------------------------------------------------------------------------

std::string pngBytes(int w, int h) { return desktop_test::solidPng(w, h, 0, 0.5, 1); }

// Serves one body to every request on a loopback port.
class OneFileServer {
public:
    explicit OneFileServer(std::string body) : body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the system picks a free one, and getsockname
        // then reads back which it was.
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Listening starts before the thread does, so a client that connects as soon as the
        // constructor returns is queued rather than refused.
        listen(fd_, 8);
        thread_ = std::thread([this] {
            while (true) {
                const int c = accept(fd_, nullptr, nullptr);
                // Accept fails once the destructor has shut the socket down. A connection that
                // still gets in after stop_ is set is closed without an answer.
                if (c < 0 || stop_) {
                    if (c >= 0) close(c);
                    return;
                }
                // The request is read once and not parsed, so the path makes no difference:
                // /pic.png and /same.png get the same body.
                char buffer[4096];
                (void)!read(c, buffer, sizeof buffer);
                const std::string head =
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body_.size()) +
                    "\r\nConnection: close\r\n\r\n";
                (void)!write(c, head.data(), head.size());
                (void)!write(c, body_.data(), body_.size());
                close(c);
                // Counted after the reply is written and closed, so a client may have its image a
                // moment before the number rises.
                ++served_;
            }
        });
    }
    ~OneFileServer() {
        // The flag goes up before the shutdown wakes the blocked accept, so the thread sees it
        // however accept returns. The join is required, since destroying a thread that is still
        // joinable ends the program.
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int served() const { return served_; }

private:
    // Read by the server's thread without a lock, which works because it is set before the thread
    // starts and not changed afterwards.
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic, like the counter below, because one thread writes it while another reads it.
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

TEST_F(DisplayGtkHost, ImagesFromResourcesTheWebAndTheIconPort) {
    const auto dir = std::filesystem::temp_directory_path() / "twk_gtk_host_resources";
    std::filesystem::create_directories(dir);
    {
        // 40 x 20 pixels under an @2x name make 20 x 10 points, the size expected below.
        const std::string png = pngBytes(40, 20);
        FILE* f = std::fopen((dir / "logo@2x.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    OneFileServer server(pngBytes(12, 6));
    // Set before the views are shown, so that the remote images are requested through this loader.
    platform::services().urlLoader = std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{});
    Image rendered;
    // 16 points drawn with 32 pixels a side; the buffer holds four bytes for each of the 32 x 32
    // pixels.
    rendered.width = rendered.height = 16;
    rendered.pixelWidth = rendered.pixelHeight = 32;
    rendered.rgba = std::make_shared<std::vector<std::uint8_t>>(32 * 32 * 4, 200);

    GtkHostOptions options;
    options.resources = dir;
    auto& host = show(
        ui::VStack(ui::NamedImage("logo").accessibilityId("named"),
                   ui::RemoteImage(server.url("/pic.png")).accessibilityId("remote"),
                   ui::RemoteImage(server.url("/same.png")).resizable().frame({.width = 50, .height = 50}),
                   ui::RenderedImage(rendered).accessibilityId("rendered"),
                   ui::SystemImage("xmark").resizable().frame({.width = 13, .height = 13}).accessibilityId("symbol"),
                   ui::NamedImage("missing").accessibilityId("missing")),
        {390, 844}, {}, options);

    auto sizeOf = [&](const char* id) {
        const graphene_rect_t r = bounds(byId(id));
        return std::make_pair(int(r.size.width), int(r.size.height));
    };
    EXPECT_EQ(sizeOf("named"), std::make_pair(20, 10)) << "a @2x image shows at half its pixels";
    EXPECT_EQ(sizeOf("rendered"), std::make_pair(16, 16)) << "a rendered image at its point size";
    EXPECT_EQ(sizeOf("missing"), std::make_pair(0, 0)) << "a missing image takes no room";
    // The number in the path is the child's position from 0, so adding or moving a child before
    // the symbol changes this path.
    GtkWidget* symbol = host.contentFor("/VStack/4.Image");
    ASSERT_TRUE(symbol && GTK_IS_IMAGE(symbol));
    EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(symbol)), "window-close-symbolic");
    EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(symbol)), 13);

    // Only the first remote image shows its arrival by its size; the second sits in a fixed 50 x
    // 50 frame. The settling after the wait gives that one's request time to be counted too.
    spinUntil([&] { return sizeOf("remote").first == 12; });
    settle();
    EXPECT_EQ(sizeOf("remote"), std::make_pair(12, 6)) << "the remote image arrived";
    EXPECT_EQ(server.served(), 2);
}

// Remote images from a loopback server, through the app's URL loader with one
// transfer at a time (a transfer that never ends holds it).
class DisplayGtkHostRemote : public DisplayGtkHost {
protected:
    void SetUp() override {
        DisplayGtkHost::SetUp();
        // A skip in the base class returns from the base's SetUp alone, so without this check the
        // rest would run with no display.
        if (IsSkipped()) return;
        desktop_test::writeFile(site / "wide.png", desktop_test::blackPng(3000, 1500));
        desktop_test::writeFile(site / "huge.png", desktop_test::blackPng(5000, 4000));
        desktop_test::writeFile(site / "small.png", desktop_test::blackPng(40, 20));
        ASSERT_TRUE(server.start(site.path()));
        // With a single slot, a transfer that is not given up blocks whatever is requested after
        // it, which the test of the departed view relies on.
        platform::services().urlLoader = std::make_shared<net::CurlUrlLoader>(
            net::CurlUrlLoader::Options{.temporaryDirectory = temporary.path(), .maxConcurrentTransfers = 1});
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    GdkPaintable* shownImage(GtkHost& host, const char* id) {
        GtkWidget* picture =
            desktop_test::findWidget(host.widgetById(id), [](GtkWidget* w) { return GTK_IS_PICTURE(w); });
        // Null means either no picture widget under the id or a picture widget with nothing in it;
        // a failed image may end up as either.
        return picture ? gtk_picture_get_paintable(GTK_PICTURE(picture)) : nullptr;
    }

    // Members are destroyed in reverse order, so the server goes before the folders it was started
    // with.
    desktop_test::TempFolder site;
    desktop_test::TempFolder temporary;
    test_support::FixtureServer server;
};

TEST_F(DisplayGtkHostRemote, AnImageIsDecodedNoLargerThanTheWindowAndAHugeOneFailsWithoutAPicture) {
    std::optional<ui::Size> loaded;
    std::vector<std::string> failed;
    auto wide =
        ui::RemoteImage(url("/wide.png")).resizable().frame({.width = 300, .height = 150}).accessibilityId("wide");
    wide.args<ui::ImageArgs>().onLoaded = [&](ui::Size pixels) { loaded = pixels; };
    wide.args<ui::ImageArgs>().onFailed = [&] { failed.push_back("wide"); };
    auto huge = ui::RemoteImage(url("/huge.png")).accessibilityId("huge");
    // A huge image that loads after all also ends the wait, and its different text then shows up
    // in the comparison with the expected list.
    huge.args<ui::ImageArgs>().onLoaded = [&](ui::Size) { failed.push_back("huge shown"); };
    huge.args<ui::ImageArgs>().onFailed = [&] { failed.push_back("huge"); };
    auto& host = show(ui::VStack(std::move(wide), std::move(huge)));

    ASSERT_TRUE(spinUntil([&] { return loaded && !failed.empty(); }, 30));
    EXPECT_EQ(failed, std::vector<std::string>{"huge"}) << "a 20-megapixel image fails as a failed download";
    EXPECT_EQ(shownImage(host, "huge"), nullptr);
    EXPECT_EQ(*loaded, (ui::Size{3000, 1500})) << "the view learns the size the file announced";
    GdkPaintable* shown = shownImage(host, "wide");
    ASSERT_NE(shown, nullptr);
    // The limit falls on the shorter side: 1500 comes down to 844, and the 2:1 ratio makes the
    // width 1688, which is still more than the window's longer side.
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(shown), 844) << "decoded at most at the window's longer side";
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 1688);
}

TEST_F(DisplayGtkHostRemote, AnImageWhoseViewLeftIsNoLongerFetched) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> told;
    show(ui::Node(Fn<40>([this, model, &told](ui::Context& cx) {
        // The flag picks which image is asked for and the count whether an image or the text
        // stands there, so the test swaps views by changing the model.
        auto& m = cx.observe(*model);
        // First an image whose body never ends, then, in its place, another one.
        auto image = ui::RemoteImage(url(m.flag.get() ? "/small.png" : "/files/endless?chunk=64&interval_ms=50"));
        image.args<ui::ImageArgs>().onLoaded = [&told](ui::Size) { told.push_back("loaded"); };
        image.args<ui::ImageArgs>().onFailed = [&told] { told.push_back("failed"); };
        return m.count.get() == 0 ? std::move(image) : ui::Text("gone");
    })));
    model->count = 1;  // the endless image's view leaves
    // The rebuild without the image has to happen before the count returns to 0; otherwise both
    // changes could fall into one rebuild and the view would never leave.
    settle();
    model->count = 0;
    model->flag = true;  // another image comes: it needs the loader's only slot
    ASSERT_TRUE(spinUntil([&] { return !told.empty(); }, 30)) << "the left view's transfer still holds the loader";
    // Exactly one entry: the second image loaded, and the abandoned one reported neither success
    // nor failure.
    EXPECT_EQ(told, std::vector<std::string>{"loaded"});
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
