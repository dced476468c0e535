/*
 * Decides whether the floating chat button belongs on a page, draws it, and makes a page open the
 * conversation. Drawing and page matching both read the widget's configuration through data(), a
 * copy kept from its first read, while the active flag is read from the shared configuration at
 * each call. A tap does not reach loadWidget from here: it runs the onClick handed in with the
 * arguments.
 */
#include "TarnwickScreens/Components/MurmelWidget.h"

#include "AppServices.h"
#include "core/TarnwickConfig.h"
#include "platform/Services.h"
#include "platform/values/Regex.h"

namespace twk::app {

namespace {

using core::MurmelWidgetPosition;

struct Spacers {
    bool top = false, left = false, right = false, bottom = false;
};

// A spacer takes the free room on its side and so pushes the icon to the opposite one. BOTTOM_LEFT
// has spacers at the top and right; LEFT_CENTER adds one at the bottom, which balances the top one
// and centres the icon vertically. Without a position there are no spacers.
Spacers spacersFor(const std::optional<MurmelWidgetPosition>& position) {
    if (!position) return {};
    switch (*position) {
        case MurmelWidgetPosition::BOTTOM_LEFT: return {true, false, true, false};
        case MurmelWidgetPosition::LEFT_CENTER: return {true, false, true, true};
        case MurmelWidgetPosition::BOTTOM_RIGHT: return {true, true, false, false};
        case MurmelWidgetPosition::RIGHT_CENTER: return {true, true, false, true};
        case MurmelWidgetPosition::TOP_LEFT: return {false, false, true, true};
        case MurmelWidgetPosition::TOP_RIGHT: return {false, true, false, true};
        case MurmelWidgetPosition::unlisted: break;  // equals no named position: placed as when missing
    }
    return {};
}

}  // namespace

std::string loadWidgetScript() {
    return std::string(11, ' ') + "window.webkit.messageHandlers.tarnwickInterface.postMessage({\n" +
           std::string(39, ' ') + "action:\"showConversation\"\n" + std::string(35, ' ') + "})";
}

std::string murmelIconName(const std::optional<std::string>& configured) {
    // The last piece between slashes; empty pieces do not count.
    std::string name;
    // Trailing slashes are skipped first: "icons/chat.png/" gives end 13, slash 5 and start 6,
    // hence "chat.png". Text that is empty or only slashes leaves the name empty, so the default
    // is used.
    if (configured) {
        const auto end = configured->find_last_not_of('/');
        if (end != std::string::npos) {
            const auto slash = configured->rfind('/', end);
            const auto start = slash == std::string::npos ? 0 : slash + 1;
            name = configured->substr(start, end + 1 - start);
        }
    }
    return name.empty() ? kDefaultMurmelIcon : name;
}

const std::optional<core::MurmelWidgetConf>& MurmelWidgetData::get() {
    // A configuration missing at this first read leaves the value empty for good, since the block
    // does not run again.
    std::call_once(once_, [this] {
        const auto& config = core::TarnwickConfig::sharedConfig;
        if (config && config->murmelData) value_ = config->murmelData->data;
    });
    return value_;
}

const std::optional<core::MurmelWidgetConf>& MurmelWidget::data() { return appServices().murmelWidgetData->get(); }

bool MurmelWidget::shouldShow(const std::optional<std::string>& url) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    // These checks come before data(), so asking about a page while the chat is off does not
    // trigger the one-time read.
    if (!config || !config->murmelData || !config->murmelData->active.value_or(false)) return false;
    if (!url) return false;
    const auto& widget = data();
    const std::string pattern =
        widget && widget->pageSetting && widget->pageSetting->regex ? *widget->pageSetting->regex : std::string(".*");
    std::string error;
    const auto regex = platform::Regex::compile(pattern, &error);
    if (!regex) {
        platform::log("Error creating regular expression: " + error);
        return false;
    }
    return regex->matches(*url);
}

void MurmelWidget::loadWidget(platform::WebViewPort& webView) { webView.evaluateJavaScript(loadWidgetScript()); }

ui::Node MurmelWidget::body(ui::Context& context) const {
    const auto& widget = data();
    if (!widget) return ui::Empty();
    // Starts as the name handed in; onAppear below replaces it with the configured icon's name.
    // While it is empty the stack holds no image, but the frame still gives it 65 by 65 points.
    auto fileName = context.state("fileName", args.fileName);
    const auto spacers = spacersFor(widget->iconPosition);
    const auto spacer = [](bool present) { return present ? ui::Spacer() : ui::Empty(); };

    auto icon = ui::ZStack(fileName.get().empty()
                               ? ui::Empty()
                               : ui::NamedImage(fileName.get()).resizable().aspectRatio(ui::ContentMode::fit))
                    .frame({.width = widgetSize, .height = widgetSize})
                    .clipShape(ui::Shape{})
                    .padding(ui::horizontalEdges, kPadding)
                    .padding(ui::Edge::bottom, kPadding)
                    .onTap(args.onClick ? args.onClick : [] {})
                    // Named for what it opens, not for its icon's file.
                    .accessibility({.label = "Chat"})
                    .accessibilityId(kMurmelWidgetId);
    return ui::VStack(spacer(spacers.top), ui::HStack(spacer(spacers.left), std::move(icon), spacer(spacers.right)),
                      spacer(spacers.bottom))
        .onAppear([fileName] {
            std::optional<std::string> configured;
            if (const auto& w = data()) configured = w->fileName;
            fileName.set(murmelIconName(configured));
        });
}

}  // namespace twk::app
