// Draws a few sample screens with the GTK view host and saves them as PNG
// files, to look at what the host makes of a tree. Needs a display (or
// xvfb-run). Usage: tarnwick-ui-preview OUT_DIR [WIDTHxHEIGHT] [TOP,BOTTOM] [RESOURCES_DIR]
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "CommonUIComponents/CircularProgressBar.h"
#include "CommonUIComponents/PageLoadingIndicator.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/Colors.h"
#include "platform/Services.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "ui/Ui.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/ToastOverlay.h"
#include "ui/gtk/WidgetSnapshot.h"

using namespace twk;
using platform::desktop::GtkHost;

namespace {

// Runs the default main context for the given time. Each iteration is non-blocking (FALSE), so the
// loop gets back to checking the clock even when no event arrives; a blocking call could sleep
// past the deadline. The clock counts microseconds, so 0.5 becomes 500000. Everything dispatched
// here runs on the calling thread, inside this call.
void spin(double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// Splits 0xRRGGBB into channels from 0 to 1, always fully opaque. 0x1E88E5 gives 30/255, 136/255
// and 229/255. The shift binds tighter than the mask, so bits above the low 24 are dropped.
ui::Color hex(unsigned rgb) { return {(rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1}; }

// A main screen: the page (a stand-in widget), the status-bar band, a title
// bar and a bottom tab bar with icons from the icon font.
ui::Node chrome(platform::IconProvider& icons, double width) {
    // Builds one tab with the icon and its label in the same colour, blue when selected and grey
    // otherwise. If the provider returns no image, an empty node takes the icon's place and the
    // label still shows. The unlimited maximum width lets each tab stretch within the row.
    auto tab = [&](const char* icon, const char* title, bool selected) {
        const ui::Color c = selected ? hex(0x1E88E5) : hex(0x757575);
        auto image = icons.imageForIconIdentifier(icon, 22, c);
        return ui::VStack({.spacing = 2}, image ? ui::RenderedImage(*image) : ui::Empty(),
                          ui::Text(title).font({.size = 10}).foregroundColor(c))
            .frame({.maxWidth = ui::infinity});
    };
    // Later children lie over earlier ones, so the bars cover the page. The page's paddings, 44
    // and 50, repeat the heights of the title bar and the tab row; change them together or the
    // page slides under a bar or leaves a gap. The band above has no height of its own and shows
    // only by reaching into the top safe area. The tab row is at most 500 wide (390 stays 390, 800
    // becomes 500), while the outer frame lets its white background go wider.
    return ui::ZStack(
        ui::PlatformView("WebView", std::make_shared<int>(0)).padding(ui::Edge::top, 44).padding(ui::Edge::bottom, 50),
        ui::VStack({.spacing = 0}, ui::ColorView(hex(0x1565C0)).frame({.height = 0}).ignoresSafeArea({ui::Edge::top}),
                   ui::HStack(ui::SystemImage("chevron.left").foregroundColor(ui::colors::white), ui::Spacer(),
                              ui::Text("Sample Site")
                                  .font({.size = 17, .weight = ui::FontWeight::semibold})
                                  .foregroundColor(ui::colors::white),
                              ui::Spacer(), ui::SystemImage("bell").foregroundColor(ui::colors::white))
                       .padding(ui::horizontalEdges, 12)
                       .frame({.height = 44})
                       .background(hex(0x1565C0)),
                   ui::Spacer(), ui::Divider(),
                   ui::HStack({.spacing = 0}, tab("fa fa-home", "Home", true), tab("fa fa-search", "Search", false),
                              tab("fa fa-bell", "Inbox", false), tab("fa fa-user", "Profile", false))
                       .frame({.width = std::min(width, 500.0), .height = 50})
                       .frame({.maxWidth = ui::infinity})
                       .background(ui::Node(ui::ColorView(ui::colors::white)).ignoresSafeArea({ui::Edge::bottom}))));
}

// A list with a progress bar, a grid of shapes and an overlay badge.
ui::Node list() {
    // Each number is also its row's identity in the ForEach below, so the values have to stay
    // distinct.
    std::vector<int> rows{1, 2, 3, 4, 5, 6};
    return ui::VStack(
        {.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
        ui::Text("Inbox").font({.size = 28, .weight = ui::FontWeight::bold}).padding(),
        ui::ProgressBar({.value = 0.6, .tint = hex(0x43A047)}).padding(ui::horizontalEdges, 16),
        ui::ScrollView(ui::LazyVStack(
            {.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
            ui::ForEach(
                rows, [](int i) { return i; },
                [](int i) {
                    // The order of modifiers matters: the padding of 12 comes before the
                    // background and so lies inside the white card, while the 16 at the sides and
                    // 10 on top come after it and separate the card from the edges and from its
                    // neighbour.
                    return ui::HStack(
                               ui::Circle()
                                   .fill(hex(0x90CAF9))
                                   .frame({.width = 40, .height = 40})
                                   .overlay(ui::Text(std::to_string(i)).font({.size = 14})),
                               ui::VStack(
                                   {.alignment = ui::HorizontalAlignment::leading, .spacing = 2},
                                   ui::Text("Message " + std::to_string(i)).font({.weight = ui::FontWeight::semibold}),
                                   ui::Text("A longer line of text that wraps when the row is "
                                            "narrower than the sentence.")
                                       .font({.size = 13})
                                       .foregroundColor(hex(0x616161))),
                               ui::Spacer(0))
                        .padding(12)
                        .background(ui::Node(ui::RoundedRectangle(12).fill(ui::colors::white))
                                        .shadow({.color = {0, 0, 0, 0.2}, .radius = 4, .y = 2}))
                        .padding(ui::horizontalEdges, 16)
                        .padding(ui::Edge::top, 10);
                }),
            ui::LazyVGrid({.items = {{}, {}, {}}, .spacing = 10},
                          ui::RoundedRectangle(8).fill(hex(0xFFB74D)).frame({.height = 60}),
                          ui::Capsule().fill(hex(0x4DB6AC)).frame({.height = 60}),
                          ui::Ellipse().stroke(hex(0x7E57C2), 3).frame({.height = 60}),
                          ui::Circle().trim(0, 0.7).stroke(hex(0xE53935), 4).frame({.width = 50, .height = 50}),
                          ui::Rectangle().fill(hex(0x8D6E63)).frame({.height = 60}).rotation(10),
                          ui::Text("Grid").frame({.height = 60}))
                .padding(16))));
}

// The page-load indicators over a page: the progress bar along the top edge,
// the spinner, and the looping vector animation (the demo's) on its
// background, with shadows on.
ui::Node loaders(double width) {
    // The bar's fill comes from the constant 0.6 passed with it further down, so the picture is
    // the same on every run. The animation below is given no progress value.
    core::NavigationLoader bar;
    bar.type = core::NavigationLoaderType::ProgressBar;
    bar.bgColor = "#E0E0E0";
    core::NavigationLoader animation;
    animation.type = core::NavigationLoaderType::VectorAnimation;
    animation.animationShape = core::NavigationLoaderAnimationShape::CIRCULAR;
    animation.enableShadow = true;
    // The background goes first to lie beneath the rest, and ignores the safe area to fill the
    // whole window. Both indicators get a frame as high as the screenHeight they are told, 40 and
    // 260, so these numbers need to change in pairs.
    return ui::ZStack(
        ui::ColorView(hex(0xF5F5F5)).ignoresSafeArea(),
        ui::VStack({.spacing = 0},
                   ui::Node(app::PageLoadingIndicator({.data = bar,
                                                       .progress = ui::Binding<double>::constant(0.6),
                                                       .screenHeight = 40,
                                                       .screenWidth = width}))
                       .frame({.height = 40}),
                   ui::Spacer(),
                   ui::Node(app::CircularProgressBar({.indicatorColor = "#0029FF", .enableShadow = true})),
                   ui::Spacer(),
                   ui::Node(app::PageLoadingIndicator({.data = animation, .screenHeight = 260, .screenWidth = width}))
                       .frame({.height = 260}),
                   ui::Spacer()));
}

// The page chrome of a configured page: the expanded menu sheet over the
// page, the secondary menu bar, a floating button and the bottom tab bar.
ui::Node pageChrome(double width, double height) {
    // The pattern ".*" matches any text, so it does not tie the tab bar to a particular address.
    core::StickyFooterData tabs;
    tabs.regEx = ".*";
    tabs.bgColor = "#1E2A38";
    tabs.iconColor = "#FFFFFF";
    tabs.textColor = "#FFFFFF";
    tabs.fontSize = 12;
    tabs.tabs = {{"fas fa-home", "https://site.test/", std::string("Home")},
                 {"fas fa-search", "https://site.test/search", std::string("Search")},
                 {"fas fa-bell", "https://site.test/inbox", std::string("Inbox")},
                 {"fas fa-user", "https://site.test/me", std::string("Profile")}};
    // One menu feeds both the expanded sheet and the collapsed bar, so the two show the same
    // entries.
    core::SecondaryFooterMenu menu;
    menu.bgColor = "#2A2E37";
    menu.textColor = "#DCDDDF";
    // The list is optional and starts out unset; it has to be created before the loop can append
    // to it.
    menu.items.emplace();
    for (const char* label : {"Overview", "Collections of the season", "Offers", "Downloads", "Help"})
        menu.items->push_back(core::SecondaryFooterMenuItem{label, "https://site.test/" + std::string(label), {}});
    // Counting from zero, this is "Downloads", the only entry given an image. at() throws if the
    // list above is cut to fewer than four labels, and reordering them moves the image to another
    // entry.
    menu.items->at(3)->fileName = "images/download.png";
    core::FABDataItem fab;
    fab.fileName = "share.png";
    fab.bgColor = "#CC43A047";
    fab.position = core::FABPosition::right;
    fab.shape = core::FABShape::circular;
    const auto current = ui::Binding<std::optional<std::string>>::constant("https://www.site.test");

    // The tab bar sits below the layered part instead of over it. Within the layers, the spacers
    // push the sheet and the secondary bar to the bottom, and the paddings of 120 and 60 lift the
    // sheet and the floating button off that edge.
    return ui::VStack(
        {.spacing = 0},
        ui::ZStack(ui::PlatformView("WebView", std::make_shared<int>(0)),
                   ui::VStack(ui::Spacer(), ui::Node(app::SecBottomNavExpandedView(
                                                         {.screenHeight = height, .screenWidth = width, .data = menu}))
                                                .background(app::colorFromHexString("#2A2E37")))
                       .padding(ui::Edge::bottom, 120),
                   ui::VStack(ui::Spacer(),
                              app::SecondaryBottomNavBar({.data = menu, .currentUrl = current, .screenWidth = width})),
                   ui::Node(app::FloatingActionButton(fab, {})).padding(ui::Edge::bottom, 60)),
        app::BottomNavigationBar({.bottomSafeArea = false, .data = tabs, .screenWidth = width, .currentUrl = current}));
}

}  // namespace

// Sets up GTK and the services, then draws the scenes one after another, each in a window of its
// own. Returns 2 for missing arguments, and 1 without a display or when a scene cannot be saved.
// The first failed scene ends the run; pictures already written stay.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [WIDTHxHEIGHT] [TOP,BOTTOM] [RESOURCES_DIR]\n", argv[0]);
        return 2;
    }
    // Unlike gtk_init, this reports a missing display instead of ending the process, which leaves
    // room for the hint. It must come before any widget is created.
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display (run under xvfb-run -a)\n");
        return 1;
    }
    const std::filesystem::path out = argv[1];
    // Also creates missing parent directories and accepts one that already exists; other failures
    // throw.
    std::filesystem::create_directories(out);
    int width = 390, height = 844;
    double top = 47, bottom = 34;
    // sscanf stores only the fields it can read, so the defaults cover the rest: "500" sets the
    // width and keeps the height of 844. The same goes for the insets on the next line.
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &width, &height);
    if (argc > 3) std::sscanf(argv[3], "%lf,%lf", &top, &bottom);

    // Services are installed before any scene is built or any host exists.
    platform::Services services;
    services.mainQueue = std::make_shared<platform::desktop::GLibMainQueue>();
    services.notifications = std::make_shared<platform::NotificationCenter>();
    services.icons = std::make_shared<platform::desktop::FontAwesomeIcons>(1.0);
    platform::installServices(services);
    // A second icon provider, separate from the installed one, for the chrome scene, which takes
    // its provider as a parameter.
    platform::desktop::FontAwesomeIcons icons(1.0);
    // Named images of the chrome from the demo's resources, when given.
    const std::filesystem::path resources = argc > 4 ? argv[4] : TWK_DEMO_RESOURCES;
    // The same directory is also handed to every host through its options, so views and host look
    // in one place.
    app::appServices().imageResources = resources;

    // The root is a function, so a tree is built only when its turn comes, after the setup above.
    // The optional second function changes the live host before the picture is taken; the name
    // becomes the file name.
    struct Scene {
        const char* name;
        std::function<ui::Node()> root;
        std::function<void(GtkHost&)> after;
    };
    // The lambdas capture the icons and sizes by reference, which holds because both they and the
    // scenes live until main returns.
    const Scene scenes[] = {
        {"chrome", [&] { return chrome(icons, width); },
         [](GtkHost& host) {
             // Sets the opacity outright, so the toast shows fully in the picture whatever value
             // it was created with.
             gtk_widget_set_opacity(platform::desktop::addToast(host.layers(), "File Downloaded in App Directory"), 1);
         }},
        {"list", [] { return list(); }, nullptr},
        {"loaders", [&] { return loaders(width); }, nullptr},
        {"page-chrome", [&] { return pageChrome(width, height); }, nullptr},
    };
    for (const auto& scene : scenes) {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_default_size(window, width, height);
        platform::desktop::GtkHostOptions options;
        // Top comes first and bottom third; the two sides get no inset.
        options.safeArea = {top, 0, bottom, 0};
        options.resources = resources;
        // The key must equal the name given to PlatformView in the scenes. A plain label stands
        // for the page, so no web engine is needed.
        options.platformViews["WebView"] = [](const ui::PlatformViewArgs&) {
            GtkWidget* page = gtk_label_new("page");
            gtk_widget_add_css_class(page, "title-1");
            return page;
        };
        // Held by pointer so that it can be destroyed by hand at the end of the pass, ahead of its
        // window.
        auto host = std::make_unique<GtkHost>(window, scene.root(), options);
        gtk_window_present(window);
        // Presenting only asks for the window; mapping, layout and drawing happen as the main loop
        // runs. The second, shorter wait does the same for whatever the scene's extra step added.
        spin(0.5);
        if (scene.after) scene.after(*host);
        spin(0.3);
        const auto file = out / (std::string(scene.name) + ".png");
        if (!platform::desktop::saveWidgetPng(host->widget(), file.string())) {
            std::fprintf(stderr, "could not draw %s\n", scene.name);
            return 1;
        }
        // Printed only after a successful save, so standard output lists just the files written.
        std::printf("%s\n", file.c_str());
        // The host goes first, while the window it was built on still exists.
        host.reset();
        gtk_window_destroy(window);
    }
    return 0;
}
