/*
 * Builds the inbox page around a view model that the caller's factory supplies. Each layout pass
 * reads the model's published list and gives either the empty state or a lazy list of rows. A
 * row's tap goes straight to the model and then, for a link, to the caller's handlers. A long
 * press only stores the entry and raises a flag in page state; the alert, attached outside the
 * geometry reader, does the deleting. No row is edited here: changes show once the model publishes
 * a new list.
 */
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"

#include "CommonUIComponents/CustomDivider.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "TarnwickScreens/NotificationScreen/Components/NotificationItemView.h"
#include "Utils/Colors.h"
#include "Utils/SafeAreaEdges.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

// Texts the page draws itself are localisation keys; without a translation
// the key shows.
std::string localized(const char* key) { return platform::services().bundle->localizedString(key); }

}  // namespace

// Counts from 0, so the first row is "notificationRow-0". The id follows the position, not the
// notification: after a delete, the row below takes over the deleted row's id.
std::string notificationRowId(std::size_t index) { return "notificationRow-" + std::to_string(index); }

NotificationScreen::NotificationScreen(Args a) : args(std::move(a)), ignoredEdges(getIgnoredEdges()) {}

ui::Node NoNotificationView::body(ui::Context&) const {
    return ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 10},
                      ui::NamedImage("no_notifications").resizable().frame({.width = 50, .height = 50}),
                      ui::Text(localized("No Notifications")).font({.size = 17, .weight = platform::FontWeight::bold}),
                      ui::Text(localized("We\u2019ll let you know when there will be something to update you."))
                          .font({.size = 17, .weight = platform::FontWeight::regular})
                          .foregroundColor(ui::withOpacity(ui::colors::gray, 0.5))
                          .multilineTextAlignment(ui::TextAlignment::center))
        .accessibilityId(kNoNotificationsId);
}

ui::Node NotificationScreen::body(ui::Context& cx) const {
    // The args give these three only their starting values. The closures below change the state
    // handles and leave args as it was.
    auto showDeleteAlert = cx.state("showDeleteAlert", args.showDeleteAlert);
    auto entityToBeDeleted = cx.state("entityToBeDeleted", args.entityToBeDeleted);
    auto statusBarColor = cx.state("statusBarColor", args.statusBarColor);
    auto makeModel = args.viewModel;
    // The factory may be absent or return null; the page then runs without a model, shows the
    // empty state, and its delete action does nothing. The lambda holds makeModel by reference, so
    // it must not be kept beyond this call.
    auto viewModel = cx.stateObject<NotificationScreenViewModel>(
        "viewModel", [&makeModel] { return makeModel ? makeModel() : nullptr; });
    // Ties the page to the model's changes; without it a newly published list would not bring the
    // page up to date.
    if (viewModel) cx.observe(*viewModel);

    const auto onDismiss = args.onDismiss;
    const auto onItemClick = args.onNotificationItemClick;

    // Runs when the page is laid out: it keeps what it reads by value.
    auto screen = ui::GeometryReader([args = args, bgColor = bgColor, viewModel, onDismiss, onItemClick,
                                      showDeleteAlert, entityToBeDeleted,
                                      statusBarColor](const ui::Geometry& geometry) {
        // Static, so that the reference below has a lasting empty list to bind to when there is no
        // model.
        static const std::vector<NotificationEntity> kNone;
        const auto& entries = viewModel ? viewModel->notifications.get() : kNone;
        ui::Node content = ui::Empty();
        if (entries.empty()) {
            content = ui::VStack({.spacing = 0}, ui::Spacer(),
                                 ui::Node(NoNotificationView()).frame({.alignment = ui::Alignment::center}).padding(),
                                 ui::Spacer())
                          .id("empty");
        } else {
            // The lazy list is given positions rather than entries: three notifications give 0, 1,
            // 2. Each position is turned into an entry only when its row is made, and into an
            // identity by idOf below.
            std::vector<std::size_t> positions(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = i;
            const double width = geometry.size.width;
            // Rows are made only as the list shows them, after this closure
            // has returned: they read the list from the model.
            auto row = [width, viewModel, onDismiss, onItemClick, showDeleteAlert,
                        entityToBeDeleted](std::size_t index) mutable {
                // The model is not null here, as a null one leads to the empty branch above. This
                // list is read when the row is made and hides the outer one of the same name.
                const auto& entries = viewModel->notifications.get();
                const NotificationEntity& entry = entries[index];
                // The entry is captured as a copy, so a tap acts on the notification the row was
                // made from even if the list has been published again since. Marking it read comes
                // first and happens with or without a link. An absent or empty link stops there
                // and leaves the page open; otherwise the link is handed over before the page is
                // dismissed.
                auto tap = [viewModel, entry, onDismiss, onItemClick] {
                    viewModel->updateNotification(entry);
                    if (entry.deepLink && !entry.deepLink->empty()) {
                        if (onItemClick) onItemClick(*entry.deepLink);
                        if (onDismiss) onDismiss();
                    }
                };
                // Nothing is deleted yet. The alert reads the stored entry when its Delete button
                // is pressed, so both values have to be set here.
                auto press = [entry, showDeleteAlert, entityToBeDeleted]() mutable {
                    showDeleteAlert.set(true);
                    entityToBeDeleted.set(entry);
                };
                // Dividers stand between rows only: with three entries, index 2 gives 2 + 1 == 3
                // and has none, while rows 0 and 1 each have one.
                const bool last = index + 1 == entries.size();
                return ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                                  ui::Node(NotificationItemView({.notification = entry.toNotificationData(),
                                                                 .screenWidth = width,
                                                                 .onSingleTap = tap,
                                                                 .onLongPress = press,
                                                                 .accessibilityId = notificationRowId(index)})),
                                  last ? ui::Empty() : ui::Node(CustomDivider()));
            };
            // Rows keep their identity by the notification's id (the stored
            // row's key when it has none).
            auto idOf = [viewModel](std::size_t i) {
                // Identity must not depend on position, or a new notification at the top would
                // pass every row's identity on to its neighbour. An entry without an id and with
                // key 7 becomes "#7".
                const auto& e = viewModel->notifications.get()[i];
                return e.id ? *e.id : "#" + std::to_string(e.key);
            };
            content =
                ui::VStack({.spacing = 0},
                           ui::ScrollView({.axis = ui::Axis::vertical, .showsIndicators = true},
                                          ui::LazyVStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                                                         ui::LazyForEach(std::move(positions), idOf, row)))
                               .accessibilityId(kNotificationsListId),
                           ui::Spacer())
                    .id("list");
        }
        // The order is the drawing order: page colour at the back, then title bar and content,
        // then the status and notch bars on top. The status bar takes a binding, so it follows the
        // colour set in onAppear below.
        return ui::ZStack({.alignment = ui::Alignment::center},
                          ui::ColorView(colorFromHexString(bgColor, 1.0)).ignoresSafeArea(ui::allEdges),
                          ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 0},
                                     NotificationScreenHeader({.title = args.config.title,
                                                               .bgColor = args.config.titleBarBgColor,
                                                               .titleTextColor = args.config.titleBarContentColor,
                                                               .onIconClick = onDismiss,
                                                               .topInsets = geometry.safeAreaInsets.top}),
                                     std::move(content)),
                          StatusBarAndBottomNotch({.showStatusBar = !args.isStatusBarHidden,
                                                   .showBottomNotchBar = args.showBottomNotchBar,
                                                   .statusBarColor = statusBarColor.binding(),
                                                   .bottomNotchColor = bgColor}));
    });

    // The binding lets the alert lower the flag that the long press raised. The action asks for
    // the stored entry when pressed, not when the page is built, and deleteNotification ignores an
    // absent one.
    screen = std::move(screen).alert(showDeleteAlert.binding(),
                                     {.title = localized("Delete Item"),
                                      .message = localized("Are you sure you want to delete this item?"),
                                      .buttons = {{.label = localized("Delete"),
                                                   .role = ui::AlertButton::Role::destructive,
                                                   .action =
                                                       [viewModel, entityToBeDeleted] {
                                                           if (viewModel)
                                                               viewModel->deleteNotification(entityToBeDeleted.get());
                                                       }},
                                                  ui::AlertButton::cancel()}});
    if (args.showBottomNotchBar) screen = std::move(screen).padding(ui::Edge::bottom);
    // Copied out so that the appear handler owns the text. On appearing, the title bar's colour
    // replaces the starting status bar colour from args.
    const auto titleBarBgColor = args.config.titleBarBgColor;
    return std::move(screen)
        .ignoresSafeArea(ignoredEdges)
        .statusBarHidden(args.isStatusBarHidden)
        .navigationBarHidden(true)
        .onExitCommand(onDismiss)  // as the title bar's back icon
        .onAppear([statusBarColor, titleBarBgColor]() mutable { statusBarColor.set(titleBarBgColor); });
}

}  // namespace twk::app
