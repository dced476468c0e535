// Every control of the app's screens answers a real pointer click and the
// keyboard, driven by real X events under Xvfb (desktop/XInput.h): what lies
// over a control (a border drawn over a button) must not take its clicks, Tab
// moves through the controls in reading order with the focus ring, Enter and
// Space activate them, and a web view drawn beneath the screens takes no key.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"
#include "CommonUIComponents/ButtonWithText.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/ConnectivityStatus.h"
#include "TarnwickScreens/FileDownloadManagerScreen/Components/DownloadFileView.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "TarnwickScreens/NewWindow.h"
#include "TarnwickScreens/NoInternetScreen.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "TarnwickScreens/OfferCard/Components/ActionAndDismissButtonView.h"
#include "TarnwickScreens/OfferCard/Components/SmallAndMediumOfferCardView.h"
#include "TarnwickScreens/OfferCard/OfferCardView.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "TarnwickScreens/OnBoardingScreen/Components/CustomPageControl.h"
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/Colors.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/GtkHostFixture.h"
#include "desktop/PointerClick.h"
#include "desktop/XInput.h"
#include "platform/BundleInfo.h"
#include "platform/DiskFolders.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/HostAccessibility.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

namespace fs = std::filesystem;

// The screens of the table, one at a time in one window.
enum Screen : int {
    kOnboarding,
    kOffline,
    kChrome,
    kHeader,
    kAlert,
    kChat,
    kOfferCard,
    kInbox,
    kDownloads,
    kSheet,
    kNewWindow
};

// Onboarding with two pages (the first with the skip button), dots and one
// action button, as the demo configures it.
core::Onboarding twoPageOnboarding() {
    core::Onboarding onboarding;
    onboarding.bgColor = "#1E2A38";
    onboarding.pages = std::vector<core::Page>{
        {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = "First page"}},
         .showSkipButton = true},
        {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = "Second page"}}}};
    onboarding.pageIndicator = core::PageIndicator{.activeColor = "#F2A13B"};
    onboarding.skipButton =
        core::ButtonData{.text = "Skip", .btnBgColor = "#1E2A38", .borderColor = "#FFFFFF", .borderWidth = 1};
    onboarding.actionButtons = std::vector<core::ButtonData>{{.text = "Get started",
                                                              .btnBgColor = "#F2A13B",
                                                              .borderColor = "#FFFFFF",
                                                              .url = "https://a.test/",
                                                              .borderWidth = 2}};
    return onboarding;
}

// Says what the app asked to show. Alerts go on to the real presenter, so
// their buttons are clicked as the user clicks them.
class LoggingPresenter final : public Presenter {
public:
    LoggingPresenter(std::vector<std::string>* log, std::shared_ptr<Presenter> real)
        : log_(log), real_(std::move(real)) {}
    std::optional<HostInfo> host(PresentationHost which) const override { return real_->host(which); }
    void presentShareSheet(PresentationHost, ShareSheet sheet, bool) override {
        for (const auto& item : sheet.items) log_->push_back("share " + fs::path(item.value).filename().string());
    }
    void presentAlert(PresentationHost on, Alert alert, bool animated) override {
        log_->push_back("alert " + alert.title.value_or(""));
        real_->presentAlert(on, std::move(alert), animated);
    }
    void presentInAppBrowser(PresentationHost, const std::string& url, bool) override {
        log_->push_back("browser " + url);
    }

private:
    std::vector<std::string>* log_;
    std::shared_ptr<Presenter> real_;
};

class LoggingPreview final : public DocumentPreview {
public:
    explicit LoggingPreview(std::vector<std::string>* log) : log_(log) {}
    void present(const fs::path& file, bool) override { log_->push_back("preview " + file.filename().string()); }

private:
    std::vector<std::string>* log_;
};

// The dialog the app's presenter shows (an alert, the password prompt).
GtkWidget* presentedDialog() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
        g_object_unref(window);
        if (g_strcmp0(gtk_widget_get_name(window), "twk-alert") == 0 && gtk_widget_get_mapped(window)) return window;
    }
    return nullptr;
}

// A point of `w` in its window that a click reaches (nothing drawn over
// it), the centre first; false when none of a coarse grid shows. Waits until
// `w` has stopped moving (a sheet slides in).
bool shownPoint(GtkWidget* w, double& x, double& y) {
    GtkRoot* root = w ? gtk_widget_get_root(w) : nullptr;
    graphene_rect_t box, before{};
    if (!root) return false;
    do {
        if (!gtk_widget_compute_bounds(w, GTK_WIDGET(root), &before) || !desktop_test::waitForPaint(w)) return false;
        if (!gtk_widget_compute_bounds(w, GTK_WIDGET(root), &box)) return false;
    } while (!graphene_rect_equal(&box, &before));
    for (int i = 0; i < 81; ++i) {
        // The centre, then rows of nine points from the top.
        const double fx = i == 0 ? 0.5 : ((i - 1) % 9 + 0.5) / 9, fy = i == 0 ? 0.5 : ((i - 1) / 9 + 0.5) / 9;
        x = box.origin.x + box.size.width * fx;
        y = box.origin.y + box.size.height * fy;
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(root), x, y, GTK_PICK_DEFAULT);
        if (picked && (picked == w || gtk_widget_is_ancestor(picked, w))) return true;
    }
    return false;
}

// False while `w` holds a web view whose page has not loaded: a click or key
// before the page is there reaches nothing of it.
bool pageLoaded(GtkWidget* w) {
    GtkWidget* web = desktop_test::findWidget(w, [](GtkWidget* c) { return WEBKIT_IS_WEB_VIEW(c); });
    return !web || (webkit_web_view_get_uri(WEBKIT_WEB_VIEW(web)) && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(web)));
}

class DisplayPointerAndKeys : public DisplayGtkHost {
protected:
    void SetUp() override {
        DisplayGtkHost::SetUp();
        if (IsSkipped()) return;
        auto& s = platform::services();
        s.icons = std::make_shared<FontAwesomeIcons>(1.0);
        s.console = std::make_shared<StdoutConsole>();
        s.clock = std::make_shared<SystemClock>();
        s.bundle = std::make_shared<BundleInfo>(nlohmann::json::object(), nlohmann::json::object());
        s.userDefaults = std::make_shared<MemoryUserDefaults>();
        s.folders = std::make_shared<DiskFolders>(temp_ / "Documents");
        s.urlLoader =
            std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{.temporaryDirectory = temp_ / "tmp"});
        s.presenter = std::make_shared<LoggingPresenter>(
            &log_, std::make_shared<GtkPresenter>(GtkPresenter::Options{
                       .queue = s.mainQueue, .console = s.console, .mainWindow = [this] { return window_; }}));
        s.documentPreview = std::make_shared<LoggingPreview>(&log_);
        // The new-window screen's page, in the real engine.
        s.webViews = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
        options_.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
            auto view = std::dynamic_pointer_cast<GtkWebView>(args.as<WebViewPort>());
            return view ? view->widget() : gtk_label_new("no web view");
        };
        const fs::path resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
        app::appServices().imageResources = resources;
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        auto& config = *core::TarnwickConfig::sharedConfig;
        config.onboarding = twoPageOnboarding();
        config.noInternetData = core::NoInternetData{
            .actionButtons = std::vector<core::ButtonData>{{.text = "Retry", .btnBgColor = "#0671D2"}}};
        config.downloadFileManager = core::DownloadFileManager{.enable = true};
        config.murmelData =
            core::MurmelData{.active = true,
                             .data = core::MurmelWidgetConf{.fileName = "share.png",
                                                            .iconPosition = core::MurmelWidgetPosition::BOTTOM_RIGHT}};
        net_->isConnected.set(true);
        options_.resources = resources;

        // One saved download and one stored notification with a link.
        fs::create_directories(temp_ / "Documents" / "Downloads");
        desktop_test::writeFile(temp_ / "Documents" / "Downloads" / "report.pdf", "%PDF-1.4");
        s.userDefaults->set("saveDownloadFilesData",
                            nlohmann::json::array({{{"fileName", "report.pdf"}, {"time", {{"$date", 1767225600.0}}}}}));
        inbox_ = std::make_shared<app::CoreDataNotificationService>(
            std::make_shared<app::CoreDataManager>("Tarnwick", temp_ / "data"));
        inbox_->insertNotification({.id = "news",
                                    .title = "News",
                                    .body = "About the news",
                                    .isRead = false,
                                    .imageUrl = "",
                                    .deepLink = "https://s.test/news",
                                    .date = s.clock->now()});
        // The offer card's picture comes over loopback.
        fs::create_directories(temp_ / "site");
        fs::copy_file(resources / "image.png", temp_ / "site" / "image.png");
        // The page of the new window: one link, over the whole page, to an
        // address its closing rule names.
        desktop_test::writeFile(temp_ / "site" / "window.html",
                                "<body style='margin:0'><a href='https://s.test/done' style='display:block;"
                                "height:100vh;background:#3060C0;color:#FFFFFF'>Done</a></body>");
        ASSERT_TRUE(server_.start(temp_ / "site"));
    }
    void TearDown() override {
        if (GtkWidget* dialog = presentedDialog()) gtk_window_destroy(GTK_WINDOW(dialog));
        DisplayGtkHost::TearDown();
        inbox_.reset();
        core::TarnwickConfig::sharedConfig.reset();
    }

    // One window showing the screen the model's count names; `log` gets what
    // each control did.
    GtkHost& showScreens() {
        core::StickyFooterData tabs;
        tabs.regEx = ".*";
        tabs.tabs = {{"fas fa-home", "https://s.test/", std::string("Home")},
                     {"fas fa-bell", "https://s.test/inbox", std::string("Inbox")}};
        core::SecondaryFooterMenu menu;
        menu.items.emplace();
        for (const char* label : {"One", "Two", "Three", "Four"})
            menu.items->push_back(core::SecondaryFooterMenuItem{label, {}, {}});
        core::FABDataItem fab;
        fab.fileName = "share.png";
        fab.bgColor = "#8043A047";
        fab.shape = core::FABShape::circular;
        fab.url = "https://s.test/fab";
        auto net = net_;
        auto model = model_;
        auto* log = &log_;
        auto inbox = inbox_;
        const auto card = app::getOfferCardConfig(
            R"({"card": {"size": "SMALL", "content": {"type": "IMAGE", "url": ")" + server_.url("/image.png") +
            R"("}}, "action": {"url": "https://shop.example", "button": {"text": "Shop now"}}})");
        EXPECT_TRUE(card);
        const app::NewWindowConfig window{.openUrl = server_.url("/window.html"),
                                          .closeWindow = std::vector<app::CloseWindow>{{"done"}}};
        return show(
            ui::Node(Fn<90>([=](ui::Context& cx) -> ui::Node {
                const auto url = ui::Binding<std::optional<std::string>>::constant("https://s.test/");
                switch (cx.observe(*model).count.get()) {
                    case kOnboarding:
                        return app::OnBoardingScreen({.onDismiss =
                                                          [log](const std::optional<std::string>& to) {
                                                              log->push_back("left onboarding for " +
                                                                             to.value_or("(none)"));
                                                          },
                                                      .networkManagerService = net});
                    case kOffline:
                        return app::NoInternetScreen(
                            {.showDownloadScreen =
                                 [log](const app::NotificationScreenConfig&) { log->push_back("downloads"); },
                             .onDismiss = [log] { log->push_back("offline closed"); },
                             .networkManagerService = net});
                    case kChrome:
                        return ui::VStack(
                            {.spacing = 0},
                            app::SecBottomNavExpandedView({.screenHeight = 400,
                                                           .screenWidth = 390,
                                                           .data = menu,
                                                           .onItemClick =
                                                               [log](const core::SecondaryFooterMenuItem& item) {
                                                                   log->push_back("sheet " + item.label.value_or(""));
                                                               }}),
                            app::FloatingActionButton(
                                fab, [log](const std::optional<std::string>& to) { log->push_back("fab " + *to); }),
                            app::SecondaryBottomNavBar(
                                {.data = menu,
                                 .currentUrl = url,
                                 .screenWidth = 390,
                                 .onItemClick =
                                     [log](const core::SecondaryFooterMenuItem& item) {
                                         log->push_back("menu " + item.label.value_or(""));
                                     },
                                 .onExpandIconClick = [log] { log->push_back("menu expanded"); }}),
                            app::BottomNavigationBar({.bottomSafeArea = true,
                                                      .data = tabs,
                                                      .screenWidth = 390,
                                                      .currentUrl = url,
                                                      .onItemClick = [log](const core::StickyFooterButton& tab) {
                                                          log->push_back("tab " + tab.link);
                                                      }}));
                    case kHeader:
                        return ui::VStack(app::NotificationScreenHeader(
                                              {.title = "Inbox", .onIconClick = [log] { log->push_back("back"); }}),
                                          ui::Spacer());
                    case kChat: return app::MurmelWidget({.onClick = [log] { log->push_back("chat"); }});
                    case kOfferCard:
                        return app::OfferCardView(
                            {.screenWidth = ui::Binding<double>::constant(390),
                             .screenHeight = ui::Binding<double>::constant(844),
                             .config = *card,
                             .onDismiss = [log] { log->push_back("card closed"); },
                             .loadActionUrl = [log](const std::string& to) { log->push_back("load " + to); },
                             .onFailedToLoad = [log] { log->push_back("card failed"); }});
                    case kInbox:
                        return app::NotificationScreen(
                            {.config = {"#1E2A38", "#FFFFFF", "Inbox"},
                             .viewModel = [inbox] { return app::NotificationScreenViewModel::make(inbox); },
                             .onDismiss = [log] { log->push_back("inbox closed"); },
                             .onNotificationItemClick =
                                 [log](const std::string& to) { log->push_back("open " + to); }});
                    case kDownloads:
                        return app::FileDownloadScreen({.config = {"#1E2A38", "#FFFFFF", "Downloads"},
                                                        .onDismiss = [log] { log->push_back("downloads closed"); }});
                    case kSheet:
                        return app::bottomSheet(
                            ui::Text("Page"), ui::bind(model, &Model::sheet), [log] { log->push_back("sheet closed"); },
                            [menu, log] {
                                return ui::Node(app::SecBottomNavExpandedView(
                                    {.screenHeight = 844,
                                     .screenWidth = 390,
                                     .data = menu,
                                     .onItemClick = [log](const core::SecondaryFooterMenuItem& item) {
                                         log->push_back("sheet " + item.label.value_or(""));
                                     }}));
                            });
                    case kNewWindow:
                        return app::NewWindow(
                            {.newWindowData = "{}", .config = window, .callback = [log](const nlohmann::json& result) {
                                 log->push_back("window closed " + result["callbackUrl"].get<std::string>());
                             }});
                    default:
                        return ui::Text("Body").alert(
                            ui::bind(model, &Model::flag),
                            {.title = "Delete Item",
                             .buttons = {{.label = "Delete",
                                          .role = ui::AlertButton::Role::destructive,
                                          .action = [log] { log->push_back("deleted"); }},
                                         ui::AlertButton::cancel([log] { log->push_back("cancelled"); })}});
                }
            })),
            {390, 844}, {}, options_);
    }
    void showScreen(Screen screen) {
        model_->count = screen;
        model_->flag = screen == kAlert;
        model_->sheet = screen == kSheet;
        settle();
    }
    // The `nth` widget named `id` (an accessibility id) or control (a button,
    // a tapped view) whose first label reads `id`, in the host's window or
    // its alert.
    GtkWidget* control(const std::string& id, std::size_t nth = 0) {
        std::vector<GtkWidget*> found;
        for (GtkWidget* top : {host_->widget(), host_->alertDialog(), presentedDialog()})
            desktop_test::findWidget(top, [&](GtkWidget* w) {
                const bool named = gtk_widget_get_name(w) == id;
                const bool labelled = (GTK_IS_BUTTON(w) || gtk_widget_has_css_class(w, "twk-focusable")) &&
                                      desktop_test::labelText(w) == id;
                if (named || labelled) found.push_back(w);
                return false;
            });
        return nth < found.size() ? found[nth] : nullptr;
    }

    desktop_test::TempFolder temp_;
    test_support::FixtureServer server_;
    std::shared_ptr<app::CoreDataNotificationService> inbox_;
    std::shared_ptr<app::ConnectivityStatus> net_ = std::make_shared<app::ConnectivityStatus>();
    std::shared_ptr<Model> model_ = std::make_shared<Model>();
    std::vector<std::string> log_;
    GtkHostOptions options_;
};

struct Control {
    const char* screen;
    Screen shows;
    std::string id;  // accessibility id or button label
    std::size_t nth;
    std::vector<std::string> did;  // the log after it is used
};

const Control kControls[] = {
    {"onboarding", kOnboarding, app::kSkipButtonId, 0, {"left onboarding for (none)"}},
    {"onboarding", kOnboarding, app::kActionButtonId, 0, {"left onboarding for https://a.test/"}},
    {"offline", kOffline, app::kRetryButtonId, 0, {"offline closed"}},
    {"offline", kOffline, app::kOfflineDownloadsButtonId, 0, {"downloads"}},
    {"tab bar", kChrome, app::bottomNavTabId(1), 0, {"tab https://s.test/inbox"}},
    {"menu bar", kChrome, app::kExpandButtonId, 0, {"menu expanded"}},
    {"menu bar", kChrome, "Three", 0, {"menu Three"}},
    {"menu sheet", kChrome, app::kMenuCellInitialId, 2, {"sheet Three"}},
    {"floating button", kChrome, app::kFabId, 0, {"fab https://s.test/fab"}},
    {"inbox and downloads header", kHeader, app::kHeaderBackButtonId, 0, {"back"}},
    {"alert", kAlert, "Delete", 0, {"deleted"}},
    {"chat button", kChat, app::kMurmelWidgetId, 0, {"chat"}},
    {"offer card", kOfferCard, app::kOfferCardDismissId, 0, {"card closed"}},
    {"offer card", kOfferCard, app::kOfferCardActionId, 0, {"card closed", "load https://shop.example"}},
    {"inbox", kInbox, app::notificationRowId(0), 0, {"open https://s.test/news", "inbox closed"}},
    {"inbox", kInbox, app::kHeaderBackButtonId, 0, {"inbox closed"}},
    {"downloads", kDownloads, app::kRowCardId, 0, {"preview report.pdf"}},
    {"downloads", kDownloads, app::kRowShareId, 0, {"share report.pdf"}},
    {"downloads", kDownloads, app::kRowDeleteId, 0, {"alert Delete File?"}},
    {"downloads alert", kDownloads, "Cancel", 0, {}},
    {"downloads", kDownloads, app::kHeaderBackButtonId, 0, {"downloads closed"}},
    {"bottom sheet", kSheet, app::kMenuCellInitialId, 2, {"sheet Three"}},
    {"bottom sheet", kSheet, app::kBottomSheetDimId, 0, {"sheet closed"}},
    // The new window has no control of its own: its page's link to an address
    // of a closing rule ends it.
    {"new window", kNewWindow, app::kNewWindowWebViewId, 0, {"window closed https://s.test/done"}},
};

TEST_F(DisplayPointerAndKeys, EveryControlAnswersARealClick) {
    showScreens();
    for (const auto& c : kControls) {
        SCOPED_TRACE(std::string(c.screen) + ": " + c.id);
        if (!presentedDialog()) showScreen(c.shows);
        GtkWidget* w = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                w = control(c.id, c.nth);
                return w && gtk_widget_get_width(w) > 1 && gtk_widget_get_height(w) > 1 && pageLoaded(w);
            },
            30));
        double x = 0, y = 0;
        ASSERT_TRUE(shownPoint(w, x, y)) << "covered whole";
        log_.clear();
        ASSERT_TRUE(desktop_app::clickAt(GTK_WINDOW(gtk_widget_get_root(w)), x, y));
        if (c.did.empty()) {
            // A dialog's button: the dialog goes.
            EXPECT_TRUE(spinUntil([&] { return presentedDialog() == nullptr; }, 10));
            continue;
        }
        EXPECT_TRUE(spinUntil([&] { return log_.size() >= c.did.size(); }, 10));
        EXPECT_EQ(log_, c.did);
    }
    // The onboarding's dots: a click on the second shows the second page.
    showScreen(kOnboarding);
    GtkWidget* dot = control(app::kPageDotId, 1);
    ASSERT_NE(dot, nullptr);
    ASSERT_TRUE(desktop_app::clickCentreOf(dot));
    EXPECT_TRUE(spinUntil([&] { return control("Second page") || control(app::kSkipButtonId) == nullptr; }, 10));
    EXPECT_EQ(control(app::kSkipButtonId), nullptr) << "the second page has no skip button";
}

// A control drawn larger than its label (a pill button, a tab of the tab bar,
// a slot of the menu bar, a cell of the menu sheet) answers a click anywhere
// on what is drawn of it: at its two ends, its top and bottom edges and its
// middle, not only on its label.
TEST_F(DisplayPointerAndKeys, EveryDrawnControlAnswersAClickAnywhereOnIt) {
    showScreens();
    struct Case {
        const char* screen;
        Screen shows;
        std::string id;
        std::vector<std::string> did;  // the log after each click
    };
    const Case cases[] = {
        {"onboarding", kOnboarding, app::kActionButtonId, {"left onboarding for https://a.test/"}},
        {"onboarding", kOnboarding, app::kSkipButtonId, {"left onboarding for (none)"}},
        {"offline", kOffline, app::kOfflineDownloadsButtonId, {"downloads"}},
        {"tab bar", kChrome, app::bottomNavTabId(0), {"tab https://s.test/"}},
        {"tab bar", kChrome, app::bottomNavTabId(1), {"tab https://s.test/inbox"}},
        {"menu bar", kChrome, app::secondaryItemId(0), {"menu One"}},
        {"menu bar", kChrome, app::kExpandButtonId, {"menu expanded"}},
        {"menu sheet", kChrome, app::menuCellId(1), {"sheet Two"}},
        {"bottom sheet", kSheet, app::menuCellId(3), {"sheet Four"}},
    };
    struct Spot {
        const char* name;
        double fx, fy;  // of the control's box; 0 and 1 are 4 pixels inside its edges
    };
    const Spot spots[] = {
        {"left end", 0, 0.5}, {"right end", 1, 0.5}, {"top", 0.5, 0}, {"bottom", 0.5, 1}, {"middle", 0.5, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + ": " + c.id);
        showScreen(c.shows);
        GtkWidget* w = nullptr;
        double x = 0, y = 0;
        ASSERT_TRUE(spinUntil([&] { return (w = control(c.id)) && gtk_widget_get_width(w) > 8; }, 30));
        ASSERT_TRUE(shownPoint(w, x, y)) << "covered whole";  // and in place
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(window_), &box));
        for (const Spot& spot : spots) {
            x = box.origin.x + 4 + (box.size.width - 8) * spot.fx;
            y = box.origin.y + 4 + (box.size.height - 8) * spot.fy;
            log_.clear();
            ASSERT_TRUE(desktop_app::clickAt(window_, x, y));
            EXPECT_TRUE(spinUntil([&] { return log_.size() >= c.did.size(); }, 10))
                << spot.name << " (" << x << ", " << y << ") of " << box.size.width << " x " << box.size.height
                << " at (" << box.origin.x << ", " << box.origin.y << ")";
            EXPECT_EQ(log_, c.did) << spot.name;
        }
    }
}

// The contrast ratio of two colours 0xRRGGBB (1 to 21).
double contrast(std::uint32_t a, std::uint32_t b) {
    auto luminance = [](std::uint32_t c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear((c >> 16 & 0xFF) / 255.0) + 0.7152 * linear((c >> 8 & 0xFF) / 255.0) +
               0.0722 * linear((c & 0xFF) / 255.0);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The focus ring on a filled button stands out against the button's own
// fill, read from the X server's pixels across the button's left end before
// and after Tab reaches it.
TEST_F(DisplayPointerAndKeys, TheFocusRingStandsOutAgainstTheFocusedButtonsFill) {
    showScreens();
    struct Case {
        const char* screen;
        Screen shows;
        std::string id;
        int tabs;  // Tab presses that reach it
    };
    const Case cases[] = {{"offline", kOffline, app::kOfflineDownloadsButtonId, 2},
                          {"onboarding", kOnboarding, app::kActionButtonId, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        showScreen(c.shows);
        GtkWidget* w = nullptr;
        double x = 0, y = 0;
        ASSERT_TRUE(spinUntil([&] { return (w = control(c.id)) && gtk_widget_get_width(w) > 8; }, 30));
        ASSERT_TRUE(shownPoint(w, x, y));
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(window_), &box));
        // Across the left end at mid height, past the rounding: 24 pixels in.
        const double rowY = box.origin.y + box.size.height / 2;
        gtk_window_set_focus(window_, nullptr);
        ASSERT_TRUE(desktop_test::waitForPaint(host_->widget()));
        const auto before = desktop_test::windowPixelRow(window_, box.origin.x, rowY, 24);
        ASSERT_EQ(before.size(), 24u);
        for (int i = 0; i < c.tabs; ++i) ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
        GtkWidget* focus = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] { return (focus = gtk_window_get_focus(window_)) && (focus == w || gtk_widget_is_ancestor(focus, w)); },
            10));
        double best = 1;
        long changed = 0;
        ASSERT_TRUE(spinUntil(
            [&] {
                const auto after = desktop_test::windowPixelRow(window_, box.origin.x, rowY, 24);
                best = 1;
                changed = 0;
                for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
                    if (after[i] == before[i]) continue;
                    ++changed;
                    best = std::max(best, contrast(after[i], before[i]));
                }
                return best >= 3;
            },
            10))
            << changed << " pixels changed, at best " << best << ":1 against what was drawn there";
    }
}

// The focus ring stands out against what is around the control as well as
// against its fill, read from the X server's pixels across the control's
// left edge, from the page outside it into its fill, before and after real
// Tab presses reach it: on a tab of a bar coloured like the host's ring (the
// tab has no fill; the bar behind it has), on a pill whose fill asks for a
// white ring on a white page, and on pills on a page of their own colour.
TEST_F(DisplayPointerAndKeys, TheFocusRingStandsOutAgainstTheFillAndWhatIsAroundItOnAnyColour) {
    struct Case {
        const char* what;
        bool tabBar;  // else a pill
        std::string colour, page;
        int tabs;  // Tab presses that reach it
    };
    const std::vector<Case> cases = {{"a tab of a bar coloured like the ring", true, "#3584E4", "#FFFFFF", 2},
                                     {"a blue pill on a white page", false, "#0671D2", "#FFFFFF", 1},
                                     {"a pill on a page of its colour", false, "#3584E4", "#3584E4", 1},
                                     {"a white pill on a white page", false, "#FFFFFF", "#FFFFFF", 1}};
    core::StickyFooterData bar;
    bar.regEx = ".*";
    bar.iconColor = "#FFFFFF";
    bar.textColor = "#FFFFFF";
    bar.tabs = {{"fas fa-home", "https://s.test/", std::string("Home")},
                {"fas fa-bell", "https://s.test/inbox", std::string("Inbox")}};
    auto model = model_;
    show(ui::Node(Fn<91>([=](ui::Context& cx) -> ui::Node {
             const Case& c = cases[static_cast<std::size_t>(cx.observe(*model).count.get())];
             auto tabs = bar;
             tabs.bgColor = c.colour;
             ui::Node control =
                 c.tabBar
                     ? ui::VStack(
                           {.spacing = 0}, ui::Spacer(),
                           app::BottomNavigationBar({.bottomSafeArea = true,
                                                     .data = tabs,
                                                     .screenWidth = 390,
                                                     .currentUrl = ui::Binding<std::optional<std::string>>::constant(
                                                         std::string("https://s.test/")),
                                                     .onItemClick = [](const core::StickyFooterButton&) {}}))
                     : ui::VStack(ui::Spacer(),
                                  ui::Node(app::ButtonWithText({.text = "Retry",
                                                                .textColor = "#000000",
                                                                .roundedCornerPercent = 50,
                                                                .btnBGColor = c.colour,
                                                                .screenWidth = 390,
                                                                .action = [] {}}))
                                      .padding(ui::horizontalEdges, 40),
                                  ui::Spacer());
             return ui::ZStack(ui::ColorView(app::colorFromHexString(c.page)), std::move(control));
         })),
         {390, 844}, {}, options_);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.what);
        model_->count = static_cast<int>(index);
        settle();
        GtkWidget* w = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                w = c.tabBar ? host_->widgetById(app::bottomNavTabId(1))
                             : desktop_test::findWidget(host_->widget(), [](GtkWidget* b) { return GTK_IS_BUTTON(b); });
                return w && gtk_widget_get_width(w) > 8;
            },
            30));
        double x = 0, y = 0;
        ASSERT_TRUE(shownPoint(w, x, y));
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(window_), &box));
        // Across the left edge at mid height: 8 pixels of what is outside,
        // then 24 of the control.
        const double rowX = box.origin.x - 8, rowY = box.origin.y + box.size.height / 2;
        gtk_window_set_focus(window_, nullptr);
        ASSERT_TRUE(desktop_test::waitForPaint(host_->widget()));
        const auto before = desktop_test::windowPixelRow(window_, rowX, rowY, 32);
        ASSERT_EQ(before.size(), 32u);
        const std::uint32_t outside = before.front(), fill = before.back();
        for (int i = 0; i < c.tabs; ++i) ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
        ASSERT_TRUE(spinUntil([&] { return gtk_window_get_focus(window_) == w; }, 10));
        double best = 1;
        ASSERT_TRUE(spinUntil(
            [&] {
                best = 1;
                for (std::uint32_t p : desktop_test::windowPixelRow(window_, rowX, rowY, 32))
                    best = std::max(best, std::min(contrast(p, outside), contrast(p, fill)));
                return best >= 3;
            },
            10))
            << "the ring stands out at best " << best << ":1 against both what is outside (" << std::hex << outside
            << ") and the fill (" << fill << ")";
    }
}

// An inbox row held down with the pointer asks before it deletes its
// notification, and the release that ends the hold does not open the row;
// the alert's answer, clicked, is what happens to the notification.
TEST_F(DisplayPointerAndKeys, AnInboxRowHeldDownAsksBeforeItDeletesTheNotification) {
    showScreens();
    const auto asking = [&] {
        return desktop_test::findWidget(host_->alertDialog(), [](GtkWidget* w) {
                   return GTK_IS_LABEL(w) && g_strcmp0(gtk_label_get_text(GTK_LABEL(w)), "Delete Item") == 0;
               }) != nullptr;
    };
    struct Case {
        const char* answer;
        std::size_t left;  // notifications stored afterwards
    };
    for (const Case& c : {Case{"Cancel", 1}, Case{"Delete", 0}}) {
        SCOPED_TRACE(c.answer);
        showScreen(kInbox);
        GtkWidget* row = nullptr;
        ASSERT_TRUE(
            spinUntil([&] { return (row = control(app::notificationRowId(0))) && gtk_widget_get_width(row) > 1; }, 10));
        double x = 0, y = 0;
        ASSERT_TRUE(shownPoint(row, x, y));
        log_.clear();
        ASSERT_TRUE(desktop_test::pressAndHold(window_, x, y, asking)) << "held down, the row asks";
        settle();  // the release has come through
        EXPECT_EQ(log_, std::vector<std::string>{}) << "the release opened the row";
        GtkWidget* button = control(c.answer);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(shownPoint(button, x, y));
        ASSERT_TRUE(desktop_app::clickAt(GTK_WINDOW(gtk_widget_get_root(button)), x, y));
        EXPECT_TRUE(spinUntil([&] { return !asking(); }, 10));
        EXPECT_TRUE(spinUntil([&] { return inbox_->fetchNotifications().size() == c.left; }, 10));
        EXPECT_TRUE(spinUntil([&] { return (control(app::notificationRowId(0)) != nullptr) == (c.left > 0); }, 10));
    }
}

// Counts the pointer button releases the window has handled, seen before any
// control below it takes them: once the count is up, every controller has
// had the release.
class ReleaseCounter {
public:
    explicit ReleaseCounter(GtkWindow* window) : window_(GTK_WIDGET(window)) {
        controller_ = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
        g_signal_connect(controller_, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* e, int* count) {
                             if (gdk_event_get_event_type(e) == GDK_BUTTON_RELEASE) ++*count;
                             return FALSE;
                         }),
                         &count_);
        gtk_widget_add_controller(window_, controller_);
    }
    ~ReleaseCounter() { gtk_widget_remove_controller(window_, controller_); }
    ReleaseCounter(const ReleaseCounter&) = delete;
    ReleaseCounter& operator=(const ReleaseCounter&) = delete;
    int count() const { return count_; }

private:
    GtkWidget* window_;
    GtkEventController* controller_;
    int count_ = 0;
};

// A tap is a press and a release on the control: a press on one control
// dragged off it and released on another does nothing, neither where it
// began nor where it ended (a press on Cart released on Hours loads nothing),
// while a click on the same control still works.
TEST_F(DisplayPointerAndKeys, APressDraggedOffAControlAndReleasedElsewhereDoesNothing) {
    showScreens();
    struct Case {
        const char* screen;
        Screen shows;
        std::string pressed, released;   // the controls under the press and the release
        std::vector<std::string> click;  // the log after a click on the pressed one
    };
    const Case cases[] = {
        {"tab bar", kChrome, app::bottomNavTabId(0), app::bottomNavTabId(1), {"tab https://s.test/"}},
        {"menu bar slot", kChrome, app::secondaryItemId(0), app::secondaryItemId(1), {"menu One"}},
        {"expand button", kChrome, app::kExpandButtonId, app::secondaryItemId(2), {"menu expanded"}},
        {"floating button", kChrome, app::kFabId, app::menuCellId(2), {"fab https://s.test/fab"}},
        {"menu sheet cell", kChrome, app::menuCellId(1), app::menuCellId(0), {"sheet Two"}},
        {"bottom sheet cell", kSheet, app::menuCellId(3), app::menuCellId(2), {"sheet Four"}},
        {"pill button", kOffline, app::kRetryButtonId, app::kOfflineDownloadsButtonId, {"offline closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + ": " + c.pressed);
        showScreen(c.shows);
        GtkWidget *from = nullptr, *to = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                from = control(c.pressed);
                to = control(c.released);
                return from && to && gtk_widget_get_width(from) > 1 && gtk_widget_get_width(to) > 1;
            },
            30));
        double fromX = 0, fromY = 0, toX = 0, toY = 0;
        ASSERT_TRUE(shownPoint(from, fromX, fromY) && shownPoint(to, toX, toY)) << "covered whole";
        ReleaseCounter releases(window_);
        log_.clear();
        ASSERT_TRUE(desktop_app::pressAt(window_, fromX, fromY));
        ASSERT_TRUE(desktop_test::movePointer(window_, toX, toY));
        ASSERT_TRUE(desktop_app::releaseButton(window_));
        ASSERT_TRUE(spinUntil([&] { return releases.count() == 1; }, 10));
        drain();
        EXPECT_EQ(log_, std::vector<std::string>{}) << "dragged off and released elsewhere";

        log_.clear();
        ASSERT_TRUE(desktop_app::clickAt(window_, fromX, fromY));
        EXPECT_TRUE(spinUntil([&] { return releases.count() == 2 && log_.size() >= c.click.size(); }, 10));
        EXPECT_EQ(log_, c.click) << "a click";
    }
}

// The pill button is the platform's button with no style of its own, which
// dims its label while it is held: the label's pixels change while the press
// is on it (its fill stays), and are as before once the press is released or
// dragged off. A tab and a cell of the menu sheet, tapped views, show no
// press.
TEST_F(DisplayPointerAndKeys, APillsLabelDimsWhileItIsHeldAndOnlyThen) {
    showScreens();
    struct Case {
        const char* name;
        Screen shows;
        std::string id;
        bool dims;
    };
    const Case cases[] = {
        {"pill button", kOffline, app::kRetryButtonId, true},
        {"tab", kChrome, app::bottomNavTabId(1), false},
        {"menu sheet cell", kChrome, app::menuCellId(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showScreen(c.shows);
        GtkWidget* w = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (w = control(c.id)) && gtk_widget_get_width(w) > 1; }, 30));
        double x = 0, y = 0;
        ASSERT_TRUE(shownPoint(w, x, y));
        const auto box = desktop_test::screenBoxOf(w);
        ASSERT_TRUE(box);
        // The pointer rests on it first, so that its look under a resting
        // pointer is the look compared against.
        ASSERT_TRUE(desktop_test::movePointer(window_, x, y));
        ASSERT_TRUE(desktop_test::waitForPaint(w));
        const auto before = desktop_test::screenPixels(*box);
        ASSERT_FALSE(before.empty());
        // A pixel of the fill, just inside the left end's middle.
        const std::size_t fillAt = static_cast<std::size_t>(box->height / 2) * box->width + 6;
        const auto shown = [&] {
            desktop_test::waitForPaint(w, 1);
            return desktop_test::screenPixels(*box);
        };

        ASSERT_TRUE(desktop_app::pressAt(window_, x, y));
        if (c.dims) {
            std::vector<std::uint32_t> held;
            EXPECT_TRUE(spinUntil([&] { return (held = shown()) != before; }, 10)) << "the label dims while held";
            ASSERT_EQ(held.size(), before.size());
            EXPECT_EQ(held[fillAt], before[fillAt]) << "the fill stays";
        } else {
            ASSERT_TRUE(desktop_test::waitForPaint(w, 3));
            EXPECT_EQ(shown(), before) << "no pressed look";
        }
        ASSERT_TRUE(desktop_app::releaseButton(window_));
        EXPECT_TRUE(spinUntil([&] { return shown() == before; }, 10)) << "as before once released";
        if (!c.dims) continue;

        // Held, then dragged off: as before while the press is off it.
        ASSERT_TRUE(desktop_app::pressAt(window_, x, y));
        EXPECT_TRUE(spinUntil([&] { return shown() != before; }, 10)) << "the label dims while held";
        ASSERT_TRUE(desktop_test::movePointer(window_, x, y - box->height * 2));
        EXPECT_TRUE(spinUntil([&] { return shown() == before; }, 10)) << "as before once dragged off";
        ASSERT_TRUE(desktop_app::releaseButton(window_));
        ASSERT_TRUE(desktop_test::movePointer(window_, x, y));
        EXPECT_TRUE(spinUntil([&] { return shown() == before; }, 10));
    }
}

TEST_F(DisplayPointerAndKeys, TabReachesEveryControlInReadingOrderAndEnterAndSpaceUseIt) {
    showScreens();
    struct Case {
        const char* screen;
        Screen shows;
        std::vector<std::string> order;  // controls, in the order Tab reaches them
        guint key;                       // pressed on the last one
        std::vector<std::string> did;
    };
    const Case cases[] = {
        {"onboarding",
         kOnboarding,
         {app::kSkipButtonId, app::kPageDotId, app::kPageDotId, app::kActionButtonId},
         GDK_KEY_Return,
         {"left onboarding for https://a.test/"}},
        {"offline", kOffline, {app::kRetryButtonId, app::kOfflineDownloadsButtonId}, GDK_KEY_space, {"downloads"}},
        {"inbox and downloads header", kHeader, {app::kHeaderBackButtonId}, GDK_KEY_space, {"back"}},
        {"chat button", kChat, {app::kMurmelWidgetId}, GDK_KEY_Return, {"chat"}},
        {"offer card",
         kOfferCard,
         {app::kOfferCardDismissId, app::kOfferCardActionId},
         GDK_KEY_space,
         {"card closed", "load https://shop.example"}},
        {"inbox",
         kInbox,
         {app::kHeaderBackButtonId, app::notificationRowId(0)},
         GDK_KEY_Return,
         {"open https://s.test/news", "inbox closed"}},
        {"downloads",
         kDownloads,
         {app::kHeaderBackButtonId, app::kRowCardId, app::kRowDeleteId, app::kRowShareId},
         GDK_KEY_space,
         {"share report.pdf"}},
        {"bottom sheet",
         kSheet,
         {app::menuCellId(0), app::menuCellId(1), app::menuCellId(2), app::menuCellId(3)},
         GDK_KEY_Return,
         {"sheet Four"}},
        // Tab reaches the window's page, then (the engine's own) its link.
        {"new window",
         kNewWindow,
         {app::kNewWindowWebViewId, app::kNewWindowWebViewId},
         GDK_KEY_Return,
         {"window closed https://s.test/done"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        showScreen(c.shows);
        // Each control on screen and in place (a picture loads, a sheet slides in).
        for (const auto& id : c.order) {
            GtkWidget* w = nullptr;
            double x = 0, y = 0;
            ASSERT_TRUE(
                spinUntil([&] { return (w = control(id)) && gtk_widget_get_width(w) > 1 && pageLoaded(w); }, 30))
                << id;
            ASSERT_TRUE(shownPoint(w, x, y)) << id;
        }
        gtk_window_set_focus(window_, nullptr);  // as a screen that has just come in front
        std::size_t dots = 0;
        GtkWidget* last = nullptr;
        for (const auto& id : c.order) {
            GtkWidget* expected = control(id, id == app::kPageDotId ? dots++ : 0);
            ASSERT_NE(expected, nullptr) << id;
            ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
            EXPECT_TRUE(spinUntil(
                [&] {
                    // On the control itself, not on another inside it.
                    GtkWidget* f = gtk_window_get_focus(window_);
                    return f && (f == expected ||
                                 (!gtk_widget_get_focusable(expected) && gtk_widget_is_ancestor(f, expected)));
                },
                10))
                << id << ": the focus is on " << desktop_test::labelText(gtk_window_get_focus(window_)) << " ("
                << gtk_widget_get_name(gtk_window_get_focus(window_)) << ")";
            last = expected;
        }
        EXPECT_TRUE(gtk_window_get_focus_visible(window_)) << "the focus ring shows";
        log_.clear();
        GtkWidget* focus = gtk_window_get_focus(window_);
        ASSERT_TRUE(last && focus && (focus == last || gtk_widget_is_ancestor(focus, last)));
        ASSERT_TRUE(desktop_test::sendKey(window_, c.key));
        EXPECT_TRUE(spinUntil([&] { return log_.size() >= c.did.size(); }, 10));
        EXPECT_EQ(log_, c.did);
    }
}

struct SitePage {};

TEST_F(DisplayPointerAndKeys, KeysOnTheOnboardingNeverReachTheSiteDrawnBeneathIt) {
    // The site's links report to the server when followed.
    desktop_test::TempFolder folder;
    const fs::path report = folder / "requests.txt";
    fs::create_directories(folder / "site");
    desktop_test::writeFile(folder / "site" / "index.html",
                            "<body style='background:#20C040'><a href='/beacon/one'>One</a> "
                            "<a href='/beacon/two'>Two</a></body>");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site", {"--report-file", report.string()}));
    WebKitWebView* web = nullptr;
    bool loaded = false;
    options_.platformViews["WebView"] = [&](const ui::PlatformViewArgs&) {
        web = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                         }),
                         &loaded);
        webkit_web_view_load_uri(web, server.url("/index.html").c_str());
        return GTK_WIDGET(web);
    };
    auto& host = showScreens();
    host.drawBeneath(ui::PlatformViewArgs{"WebView", std::make_shared<SitePage>(), typeid(SitePage)});
    ASSERT_TRUE(spinUntil([&] { return loaded; }, 30));
    ASSERT_TRUE(desktop_test::waitForPaint(host.widget()));
    gtk_window_set_focus(window_, nullptr);  // as when the onboarding comes in front

    // Tab, Tab, Return, three times over: whatever they reach on the
    // onboarding, never a link of the site.
    for (int round = 0; round < 3; ++round) {
        for (guint key : {GDK_KEY_Tab, GDK_KEY_Tab, GDK_KEY_Return}) ASSERT_TRUE(desktop_test::sendKey(window_, key));
        settle();
    }
    // A page loaded afterwards reaches the server after any the keys sent.
    webkit_web_view_load_uri(web, server.url("/beacon/after").c_str());
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto lines = desktop_test::readLines(report);
            return std::find(lines.begin(), lines.end(), "GET /beacon/after") != lines.end();
        },
        30));
    EXPECT_EQ(desktop_test::readLines(report), std::vector<std::string>{"GET /beacon/after"});
    EXPECT_FALSE(gtk_widget_get_can_focus(GTK_WIDGET(web))) << "drawn beneath, it takes no focus";
}

TEST_F(DisplayGtkHost, AWebViewUnderASheetOrCoverLosesTheFocusAndTabNeverReachesIt) {
    auto model = std::make_shared<Model>();  // flag: a sheet; count 1: a cover
    GtkWidget* web = nullptr;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&web](const ui::PlatformViewArgs&) {
        web = webkit_web_view_new();
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<a href='#one'>One</a>", nullptr);
        return web;
    };
    auto page = std::make_shared<SitePage>();
    auto cover = [model] {
        return ui::Binding<bool>([model] { return model->count.get() == 1; }, [model](bool on) { model->count = on; });
    };
    show(ui::Node(Fn<91>([=](ui::Context& cx) {
             cx.observe(*model);
             return ui::PlatformView("WebView", page)
                 .sheet(ui::bind(model, &Model::flag), [] { return ui::Button([] {}, ui::Text("In the sheet")); })
                 .fullScreenCover(cover(), [] { return ui::Button([] {}, ui::Text("In the cover")); });
         })),
         {390, 844}, {}, options);
    ASSERT_NE(web, nullptr);
    struct Case {
        const char* name;
        bool sheet;
        int cover;
    };
    for (const Case& c : {Case{"a sheet", true, 0}, Case{"a cover", false, 1}}) {
        SCOPED_TRACE(c.name);
        model->flag = false;
        model->count = 0;
        settle();
        ASSERT_TRUE(gtk_widget_grab_focus(web)) << "in front, the page takes the keys";
        model->flag = c.sheet;
        model->count = c.cover;
        settle();
        ASSERT_TRUE(desktop_test::waitForPaint(host_->widget()));
        EXPECT_TRUE(spinUntil([&] { return !gtk_widget_has_focus(web); }, 10)) << "covered, it gives the focus up";
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
            EXPECT_TRUE(spinUntil([&] { return gtk_window_get_focus(window_) != nullptr; }, 10));
            EXPECT_FALSE(gtk_widget_has_focus(web)) << "Tab " << i + 1;
            EXPECT_EQ(desktop_test::labelText(gtk_window_get_focus(window_)),
                      c.sheet ? "In the sheet" : "In the cover");
        }
    }
}

// A screen opened from the keyboard takes it: a sheet or a cover over the
// control that opened it puts the focus on its own first control, and once
// it is closed (Escape) the focus is back on that control. The menu bar's
// "Show all menu items" opens the menu sheet over a page, as on the main
// screen: Escape gives the keyboard back to it, not to the page.
TEST_F(DisplayGtkHost, AScreenOpenedByTheKeyboardTakesItAndGivesItBackWhenItCloses) {
    auto model = std::make_shared<Model>();  // flag: a sheet; count 1: a cover; sheet: the menu sheet
    auto cover = [model] {
        return ui::Binding<bool>([model] { return model->count.get() == 1; }, [model](bool on) { model->count = on; });
    };
    core::SecondaryFooterMenu menu;
    menu.items.emplace();
    for (const char* label : {"One", "Two", "Three", "Four"})
        menu.items->push_back(core::SecondaryFooterMenuItem{label, {}, {}});
    GtkWidget* web = nullptr;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&web](const ui::PlatformViewArgs&) {
        web = webkit_web_view_new();
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<a href='#one'>One</a>", nullptr);
        return web;
    };
    auto page = std::make_shared<SitePage>();
    show(ui::Node(Fn<92>([=](ui::Context& cx) {
             cx.observe(*model);
             // The page on top, as on the main screen: the window's first control.
             ui::Node screen =
                 ui::VStack(ui::PlatformView("WebView", page),
                            ui::Button([model] { model->flag = true; }, ui::Text("Open the sheet")),
                            ui::Button([model] { model->count = 1; }, ui::Text("Open the cover")),
                            app::SecondaryBottomNavBar(
                                {.data = menu,
                                 .currentUrl = ui::Binding<std::optional<std::string>>::constant("https://s.test/"),
                                 .screenWidth = 390,
                                 .onExpandIconClick = [model] { model->sheet = true; }}))
                     .sheet(ui::bind(model, &Model::flag),
                            [] { return ui::VStack(ui::Button([] {}, ui::Text("First in the sheet")), ui::Spacer()); })
                     .fullScreenCover(cover(), [] {
                         return ui::VStack(ui::Spacer(), ui::HStack(ui::Text("First in the cover")).onTap([] {}));
                     });
             return app::bottomSheet(std::move(screen), ui::bind(model, &Model::sheet), {}, [menu] {
                 return ui::Node(app::SecBottomNavExpandedView(
                     {.screenHeight = 844, .screenWidth = 390, .data = menu, .onItemClick = [](const auto&) {}}));
             });
         })),
         {390, 844}, {}, options);
    // A control by its label, or a tapped view by its accessibility id.
    const auto find = [&](const std::string& name) -> GtkWidget* {
        if (GtkWidget* named = host_->widgetById(name)) return named;
        return desktop_test::findWidget(host_->widget(), [&](GtkWidget* w) {
            return (GTK_IS_BUTTON(w) || gtk_widget_has_css_class(w, "twk-focusable")) &&
                   desktop_test::labelText(w) == name;
        });
    };
    struct Case {
        const char* opener;
        std::string first;  // the control the keyboard goes to in front
    };
    const Case cases[] = {{"Open the sheet", "First in the sheet"},
                          {"Open the cover", "First in the cover"},
                          {app::kExpandButtonId, app::menuCellId(0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        GtkWidget* opener = find(c.opener);
        ASSERT_NE(opener, nullptr);
        ASSERT_TRUE(gtk_widget_grab_focus(opener));
        ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Return));
        EXPECT_TRUE(spinUntil(
            [&] {
                GtkWidget* focus = gtk_window_get_focus(window_);
                return focus && focus == find(c.first);
            },
            10))
            << "the keyboard is on " << desktop_test::labelText(gtk_window_get_focus(window_));
        ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Escape));
        EXPECT_TRUE(spinUntil([&] { return gtk_window_get_focus(window_) == opener; }, 10))
            << "the keyboard is on " << desktop_test::labelText(gtk_window_get_focus(window_))
            << (gtk_window_get_focus(window_) == web ? " (the page)" : "");
    }
}

// The text of what has the keyboard in `web`'s page ("" for the page itself).
std::string focusInPage(WebKitWebView* web) {
    // Held by the call until it answers, so that an answer after the wait
    // gave up never lands in this returned frame.
    using Text = std::shared_ptr<std::optional<std::string>>;
    const Text text = std::make_shared<std::optional<std::string>>();
    webkit_web_view_evaluate_javascript(
        web, "document.activeElement === document.body ? '' : document.activeElement.textContent", -1, nullptr, nullptr,
        nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Text> held(static_cast<Text*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            char* s = value ? jsc_value_to_string(value) : nullptr;
            **held = s ? s : "<no answer>";
            g_free(s);
            if (value) g_object_unref(value);
        },
        new Text(text));
    spinUntil([&] { return text->has_value(); }, 10);
    return text->value_or("<no answer>");
}

TEST_F(DisplayGtkHost, TabGoesIntoAPageInFrontThroughItsLinksAndOnPastItsEnd) {
    GtkWidget* web = nullptr;
    bool loaded = false;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&](const ui::PlatformViewArgs&) {
        web = webkit_web_view_new();
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                         }),
                         &loaded);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<a href='#one'>One</a> <a href='#two'>Two</a>", nullptr);
        return web;
    };
    show(ui::VStack(ui::Button([] {}, ui::Text("Before")), ui::PlatformView("WebView", std::make_shared<SitePage>()),
                    ui::Button([] {}, ui::Text("After"))),
         {390, 844}, {}, options);
    ASSERT_TRUE(spinUntil([&] { return loaded; }, 30));
    gtk_window_set_focus(window_, nullptr);
    struct Stop {
        const char* control;  // the window's focus: a button's label, or "page"
        const char* inPage;   // what has the keyboard in the page
    };
    const Stop stops[] = {{"Before", ""}, {"page", ""}, {"page", "One"}, {"page", "Two"}, {"After", ""}};
    int tab = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE("Tab " + std::to_string(++tab));
        ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
        const std::string control = stop.control;
        const auto reached = [&] {
            GtkWidget* f = gtk_window_get_focus(window_);
            return control == "page" ? f == web : f && GTK_IS_BUTTON(f) && desktop_test::labelText(f) == control;
        };
        EXPECT_TRUE(spinUntil(
            [&] { return reached() && (control != "page" || focusInPage(WEBKIT_WEB_VIEW(web)) == stop.inPage); }, 10))
            << "the focus is on " << G_OBJECT_TYPE_NAME(gtk_window_get_focus(window_)) << " "
            << desktop_test::labelText(gtk_window_get_focus(window_)) << ", in the page on '"
            << focusInPage(WEBKIT_WEB_VIEW(web)) << "'";
    }
}

// Shift+Tab from a page's first link leaves the page for the control just
// before it in reading order (the last one, for a page at the top) and walks
// back through every control: none is passed over.
TEST_F(DisplayGtkHost, ShiftTabFromAPagesFirstLinkWalksBackThroughEveryControl) {
    GtkWidget* web = nullptr;
    bool loaded = false;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&](const ui::PlatformViewArgs&) {
        web = webkit_web_view_new();
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                         }),
                         &loaded);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<a href='#one'>One</a> <a href='#two'>Two</a>", nullptr);
        return web;
    };
    // As the main screen: the page on top, a floating button, then a bar of three tabs.
    auto tab = [](const char* name) {
        return ui::Text(name).frame({.width = 130}).accessibility({.role = ui::AccessibilityRole::tab}).onTap([] {});
    };
    show(ui::VStack(ui::PlatformView("WebView", std::make_shared<SitePage>()), ui::Button([] {}, ui::Text("Floating")),
                    ui::HStack(tab("Home"), tab("Hours"), tab("Files"))),
         {390, 844}, {}, options);
    ASSERT_TRUE(spinUntil([&] { return loaded; }, 30));
    gtk_window_set_focus(window_, nullptr);
    const auto where = [&]() -> std::string {
        GtkWidget* f = gtk_window_get_focus(window_);
        if (!f) return "(none)";
        if (f == web) return "page '" + focusInPage(WEBKIT_WEB_VIEW(web)) + "'";
        return desktop_test::labelText(f);
    };
    // Into the page, onto its first link.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
    ASSERT_TRUE(spinUntil([&] { return where() == "page 'One'"; }, 10)) << where();
    std::vector<std::string> back;
    for (int i = 0; i < 6 && (back.empty() || back.back() != "Home"); ++i) {
        const std::string before = where();
        ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab, {GDK_KEY_Shift_L}));
        spinUntil([&] { return where() != before; }, 10);
        // Whatever the page's engine does with the key has come back to the
        // window once a script of the page has answered after it.
        focusInPage(WEBKIT_WEB_VIEW(web));
        settle();
        back.push_back(where());
    }
    // The page may keep the first Shift+Tab for itself (on its own document).
    if (!back.empty() && back.front().rfind("page", 0) == 0) back.erase(back.begin());
    EXPECT_EQ(back, (std::vector<std::string>{"Files", "Hours", "Home"}));
}

// The in-app browser's keyboard goes round its page and its Back, Forward
// and Close buttons both ways, as the main window's does: Tab past the page's
// last link reaches Back, Shift+Tab before its first link reaches Close, and
// no key leaves the window with nothing in focus.
TEST_F(DisplayGtkHost, TabGoesRoundTheInAppBrowsersPageAndButtonsBothWays) {
    show(ui::Node(ui::Text("Home")));
    desktop_test::TempFolder folder;
    fs::create_directories(folder / "site");
    for (const char* page : {"a", "b", "c"})
        desktop_test::writeFile(
            folder / "site" / (std::string(page) + ".html"),
            "<title>" + std::string(page) + "</title><a href='#one'>One</a> <a href='#two'>Two</a>");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    GtkPresenter presenter({.queue = platform::services().mainQueue,
                            .mainWindow = [this] { return window_; },
                            .keyboardOrder = host::keyboardInReadingOrder});
    presenter.presentInAppBrowser(PresentationHost::keyWindowTop, server.url("/a.html"), true);
    ASSERT_EQ(presenter.browserWindows().size(), 1u);
    GtkWindow* browser = presenter.browserWindows()[0];
    auto* web = WEBKIT_WEB_VIEW(
        desktop_test::findWidget(GTK_WIDGET(browser), [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); }));
    ASSERT_NE(web, nullptr);
    const auto at = [&](const char* page) {
        const char* uri = webkit_web_view_get_uri(web);
        return uri && g_str_has_suffix(uri, page) && !webkit_web_view_is_loading(web);
    };
    // Back and Forward both usable: at b, with a before it and c after it.
    ASSERT_TRUE(spinUntil([&] { return at("/a.html"); }, 30));
    for (const char* page : {"/b.html", "/c.html"}) {
        webkit_web_view_load_uri(web, server.url(page).c_str());
        ASSERT_TRUE(spinUntil([&] { return at(page); }, 30)) << page;
    }
    webkit_web_view_go_back(web);
    ASSERT_TRUE(spinUntil([&] { return at("/b.html") && webkit_web_view_can_go_forward(web); }, 30));
    ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(browser)));
    const auto where = [&]() -> std::string {
        GtkWidget* f = gtk_window_get_focus(browser);
        if (!f) return "(none)";
        if (f == GTK_WIDGET(web)) return "page '" + focusInPage(web) + "'";
        if (gtk_widget_is_ancestor(f, GTK_WIDGET(web))) return "(inside the page's view)";
        const std::string name = gtk_widget_get_name(f);
        for (const auto& [widget, button] : {std::pair{"twk-browser-back", "Back"},
                                             {"twk-browser-forward", "Forward"},
                                             {"twk-browser-close", "Close"}})
            if (name == widget) return button;
        return name;
    };
    // Each key moves the keyboard on (or the page keeps it on its own
    // document, as it may on entering it): where it is after each, for as
    // many stops as `count`.
    const auto walk = [&](guint key, std::vector<guint> modifiers, std::size_t count) {
        std::vector<std::string> stops;
        for (std::size_t i = 0; i < 2 * count && stops.size() < count; ++i) {
            const std::string before = where();
            if (!desktop_test::sendKey(browser, key, modifiers)) break;
            spinUntil([&] { return where() != before; }, 10);
            // Whatever the page's engine does with the key has come back to
            // the window once a script of the page has answered after it.
            focusInPage(web);
            settle();
            const std::string now = where();
            if (now != "page ''") stops.push_back(now);
        }
        return stops;
    };
    // From nothing in focus, then back from where Tab went round to.
    gtk_window_set_focus(browser, nullptr);
    struct Case {
        const char* keys;
        guint key;
        std::vector<guint> modifiers;
        std::vector<std::string> stops;  // a page's own document aside
    };
    const Case cases[] = {
        {"Tab", GDK_KEY_Tab, {}, {"Back", "Forward", "Close", "page 'One'", "page 'Two'", "Back"}},
        {"Shift+Tab", GDK_KEY_Tab, {GDK_KEY_Shift_L}, {"page 'Two'", "page 'One'", "Close", "Forward", "Back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(walk(c.key, c.modifiers, c.stops.size()), c.stops);
    }
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
