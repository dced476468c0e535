// The example screen of docs/ui-runtime.md, driven as a user would.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/Ui.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::example {

struct Item {
    std::string id;
    std::string title;
    std::string link;
};

// Owns the list. Views that observe the store rebuild when items is assigned.
class ItemStore : public ui::ObservableObject {
public:
    ui::Published<std::vector<Item>> items{*this};
    void remove(const std::string& id) {
        // Edits a copy and assigns it back once, because the assignment is what notifies
        // observers. An id that matches nothing still assigns, and so still notifies.
        auto list = items.get();
        std::erase_if(list, [&](const Item& i) { return i.id == id; });
        items = std::move(list);
    }
};

struct ItemList : ui::View {
    struct Args {
        std::shared_ptr<ItemStore> store{};
        std::function<void(const std::string&)> onOpen{};
    };
    explicit ItemList(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override;
    Args args;
};

ui::Node ItemList::body(ui::Context& cx) const {
    // Subscribes the view, so that a removal rebuilds the list or switches to the empty text.
    auto& store = cx.observe(*args.store);
    auto showDeleteAlert = cx.state("showDeleteAlert", false);
    auto toDelete = cx.state<std::optional<std::string>>("toDelete", std::nullopt);
    const double width = cx.geometry().size.width;

    // The handlers run after this body has returned, so they capture copies of the id, the link
    // and the state handles, not references to item.
    auto row = [&](const Item& item) {
        return ui::Text(item.title)
            .frame({.width = width, .alignment = ui::Alignment::leading})
            .padding()
            .accessibilityId("row-" + item.id)
            .onTap([open = args.onOpen, link = item.link] { open(link); })
            .onLongPress({.action = [showDeleteAlert, toDelete, id = item.id] {
                // Both writes fall in one turn and share a rebuild. The id has to be remembered
                // here because one alert serves all rows.
                showDeleteAlert.set(true);
                toDelete.set(id);
            }});
    };
    // The alert hangs on the outer stack, not on a row, so it is there in both the list and the
    // empty form and does not go with the row it deletes.
    return ui::VStack({.spacing = 0}, ui::Text("Inbox").font({.size = 17, .weight = ui::FontWeight::bold}),
                      store.items->empty() ? ui::Text("No Notifications")
                                           : ui::ScrollView(ui::LazyVStack(
                                                 {.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                                                 ui::ForEach(
                                                     store.items.get(), [](const Item& i) { return i.id; }, row))))
        .alert(showDeleteAlert.binding(), {.title = "Delete Item",
                                           .message = "Are you sure you want to delete this item?",
                                           .buttons = {{.label = "Delete",
                                                        .role = ui::AlertButton::Role::destructive,
                                                        .action =
                                                            [store = args.store, toDelete] {
                                                                // Read when the button is tapped, so it is the id of
                                                                // the latest long press. The optional is empty until
                                                                // the first one.
                                                                if (toDelete.get()) store->remove(*toDelete.get());
                                                            }},
                                                       ui::AlertButton::cancel()}});
}

namespace {

TEST(DocumentedExample, ListOpensDeletesAfterConfirmationAndShowsTheEmptyState) {
    platform::headless::HeadlessPlatform p;
    auto store = std::make_shared<ItemStore>();
    store->items = {{"1", "First", "https://a.example/1"}, {"2", "Second", ""}};
    std::vector<std::string> opened;
    ui::HeadlessHost host(p, ItemList({.store = store, .onOpen = [&](const std::string& l) { opened.push_back(l); }}));

    host.tap(ui::byText("First"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://a.example/1"});
    // The row's frame takes the width offered to the view, which is 390 with the host's default
    // window.
    EXPECT_EQ(host.find(ui::byId("row-2")).modifier<ui::Frame>()->width, 390) << host.dump();

    host.longPress(ui::byId("row-2"));
    host.tapAlertButton("Cancel");
    EXPECT_EQ(store->items->size(), 2u);
    // The cancelled press left "2" in toDelete; this one replaces it with "1", so row-1 is the one
    // to go.
    host.longPress(ui::byId("row-1"));
    host.tapAlertButton("Delete");
    EXPECT_FALSE(host.exists(ui::byId("row-1")));
    host.longPress(ui::byId("row-2"));
    host.tapAlertButton("Delete");
    EXPECT_TRUE(host.exists(ui::byText("No Notifications")));
}

}  // namespace
}  // namespace twk::example
