// The GTK host draws alerts, sheets, covers, pagers and toasts (on a real
// display, under xvfb-run; without one every test here skips).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/GtkHostFixture.h"
#include "desktop/XInput.h"
#include "ui/gtk/ToastOverlay.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

// ---- Presentations ----------------------------------------------------------------

TEST_F(DisplayGtkHost, AlertsAreMessageDialogsBoundToTheirFlag) {
    // The view body and the test share this model, so the test can drive the alert by writing a
    // field and then calling settle() before it looks at the widgets.
    auto model = std::make_shared<Model>();
    std::vector<std::string> log;
    auto& host = show(ui::Node(Fn<5>([model, &log](ui::Context& cx) {
        // Observing the model ties this body to it; a write from the test then leads to a rebuild.
        auto& m = cx.observe(*model);
        return ui::Text("Body")
            .alert(ui::bind(model, &Model::flag),
                   {.title = "Delete Item",
                    .message = "Are you sure?",
                    .buttons = {{.label = "Delete",
                                 .role = ui::AlertButton::Role::destructive,
                                 .action = [&log] { log.push_back("deleted"); }},
                                ui::AlertButton::cancel([&log] { log.push_back("cancelled"); })}})
            .onChange(m.count.get(), [](int) {});
    })));
    // The alert is declared from the first build, but its dialog is not made while the flag is
    // false.
    EXPECT_EQ(host.alertDialog(), nullptr);

    model->flag = true;
    settle();
    GtkWidget* dialog = host.alertDialog();
    // Asserted, since the property reads below need a real message dialog.
    ASSERT_TRUE(dialog && GTK_IS_MESSAGE_DIALOG(dialog));
    gchar* title = nullptr;
    gchar* message = nullptr;
    // g_object_get hands out newly allocated copies of string properties, which is why both are
    // released with g_free below. The title is expected in the dialog's primary text and the
    // message in its secondary text.
    g_object_get(dialog, "text", &title, "secondary-text", &message, nullptr);
    EXPECT_STREQ(title, "Delete Item");
    EXPECT_STREQ(message, "Are you sure?");
    g_free(title);
    g_free(message);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
    // The body reads count through onChange, so this write concerns it although the alert's own
    // flag stays true.
    model->count = 1;  // a rebuild while shown keeps the same dialog
    settle();
    EXPECT_EQ(host.alertDialog(), dialog);

    // The button is picked by its label. Its action runs and the binding writes false back to the
    // model; the log must hold one entry, so the cancel action did not run as well.
    ASSERT_TRUE(host.answerAlert("Delete"));
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"deleted"}));
    EXPECT_FALSE(model->flag.get()) << "a button closes the alert";
    EXPECT_EQ(host.alertDialog(), nullptr);

    model->flag = true;
    settle();
    // The dialog is destroyed on closing, so it is held through a Watch, whose widget field reads
    // null once the widget is gone; a plain pointer would dangle.
    Watch shown(host.alertDialog());
    ASSERT_NE(shown.widget, nullptr);
    gtk_dialog_response(GTK_DIALOG(shown.widget), GTK_RESPONSE_DELETE_EVENT);  // Escape
    settle();
    EXPECT_EQ(log.back(), "cancelled") << "closing it counts as the cancel button";
    EXPECT_FALSE(model->flag.get());

    model->flag = true;
    settle();
    Watch again(host.alertDialog());
    model->flag = false;  // the app takes it down itself
    settle();
    EXPECT_EQ(again.widget, nullptr);
    // The two entries are "deleted" and "cancelled" from the earlier rounds: lowering the flag
    // from the app's side runs neither button's action.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(DisplayGtkHost, SheetsAndCoversAreLayersOverTheScreen) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> log;
    auto& host =
        show(ui::Node(Fn<6>([model, &log](ui::Context& cx) {
                 cx.observe(*model);
                 // Both presentations hang on the same view but have separate flags, so the test
                 // can raise the cover and the sheet one after the other.
                 return ui::Text("Screen")
                     .accessibilityId("screen")
                     .sheet(ui::bind(model, &Model::sheet),
                            [] { return ui::ColorView(ui::colors::green).accessibilityId("sheet"); })
                     .fullScreenCover(ui::bind(model, &Model::flag),
                                      [] { return ui::Text("Cover").accessibilityId("cover"); },
                                      {.onDismiss = [&log] { log.push_back("dismissed"); }, .clearBackground = true});
             })),
             {390, 844}, {47, 0, 34, 0});
    EXPECT_EQ(host.widgetById("cover"), nullptr);
    model->flag = true;
    settle();
    GtkWidget* cover = host.widgetById("cover");
    ASSERT_NE(cover, nullptr);
    EXPECT_NE(gtk_widget_get_ancestor(cover, GTK_TYPE_OVERLAY), nullptr);
    // Over the screen: a pick in the middle lands in the cover's layer, not the screen.
    GtkWidget* picked = gtk_widget_pick(host.widget(), 10, 400, GTK_PICK_DEFAULT);
    // The second argument is the supposed ancestor: the check fails if the picked widget contains
    // the screen, as it would if the pick fell through the cover. The point x = 10 lies well left
    // of the centred text, so the layer itself is tried and not the label.
    EXPECT_FALSE(picked && gtk_widget_is_ancestor(byId("screen"), picked));
    const graphene_rect_t r = bounds(cover);
    // The safe area is 844 - 47 - 34 = 763 points high, so its centre is at 428.5. The window's
    // own centre, 422, is outside the tolerance of 2.
    EXPECT_NEAR(r.origin.y + r.size.height / 2, 47 + 763 / 2.0, 2) << "centred in the safe area";

    // The result tells whether there was something to dismiss: true here, and false below once the
    // cover has gone.
    ASSERT_TRUE(host.dismissPresentation());
    settle();
    EXPECT_EQ(host.widgetById("cover"), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"dismissed"}));
    EXPECT_FALSE(host.dismissPresentation());

    // A sheet: a panel from just under the top band to the window's bottom,
    // its content inside the bottom band; Escape pulls it down.
    model->sheet = true;
    settle();
    GtkWidget* sheet = host.widgetById("sheet");
    ASSERT_NE(sheet, nullptr);
    const graphene_rect_t s = bounds(sheet);
    // The colour view fills the sheet's content area, so its bounds show the area's edges: top 57,
    // bottom 810, and the full width, as the side insets are zero.
    EXPECT_NEAR(s.origin.y, 47 + 10, 1);
    EXPECT_NEAR(s.origin.y + s.size.height, 844 - 34, 1);
    EXPECT_NEAR(s.size.width, 390, 1);
    ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Escape));
    // The key press may be handled in a later turn of the main loop, so wait for the binding to
    // fall first and let the widgets follow after that.
    EXPECT_TRUE(spinUntil([&] { return !model->sheet.get(); }));
    settle();
    EXPECT_EQ(host.widgetById("sheet"), nullptr);
}

TEST_F(DisplayGtkHost, PagerShowsTheSelectedPageAndSwipesChangeTheSelection) {
    auto& host = show(ui::Node(Fn<7>([](ui::Context& cx) {
        // Starting at 20, the middle page, shows that the selection is matched by tag; a pager
        // that simply opened its first page would show 10.
        auto page = cx.state("page", 20);
        return ui::VStack(ui::Text("Page " + std::to_string(page.get())).accessibilityId("current"),
                          ui::Pager({.selection = page.binding(), .showsIndexDots = true},
                                    ui::ForEach(
                                        std::vector<int>{10, 20, 30}, [](int i) { return i; },
                                        [](int i) { return ui::Text("Content " + std::to_string(i)).tag(i); }))
                              .accessibilityId("pager"));
    })));
    GtkWidget* pager = host.contentFor(identityOf(host, ui::NodeKind::pager));
    ASSERT_NE(pager, nullptr);
    // The pager's content widget is a container whose first child is the stack of pages.
    GtkWidget* stack = gtk_widget_get_first_child(pager);
    ASSERT_TRUE(GTK_IS_STACK(stack));
    EXPECT_EQ(labelText(gtk_stack_get_visible_child(GTK_STACK(stack))), "Content 20") << "the page tagged 20";

    auto* swipe = controllerOf(stack, GTK_TYPE_GESTURE_SWIPE);
    ASSERT_NE(swipe, nullptr);
    // The signal carries the horizontal and vertical velocity. Emitting it runs the connected
    // handler directly, with no pointer needed.
    g_signal_emit_by_name(swipe, "swipe", -800.0, 10.0);  // towards the left: the next page
    settle();
    EXPECT_EQ(labelText(byId("current")), "Page 30");
    EXPECT_EQ(labelText(gtk_stack_get_visible_child(GTK_STACK(stack))), "Content 30");
    g_signal_emit_by_name(swipe, "swipe", -800.0, 0.0);  // no page after the last
    g_signal_emit_by_name(swipe, "swipe", 20.0, 600.0);  // mostly vertical: not a page swipe
    settle();
    EXPECT_EQ(labelText(byId("current")), "Page 30");
    // Two swipes to the right go from 30 to 20 to 10. Settling after each lets the second start
    // from the page the first one selected.
    for (int i = 0; i < 2; ++i) {
        g_signal_emit_by_name(swipe, "swipe", 800.0, 0.0);
        settle();
    }
    EXPECT_EQ(labelText(byId("current")), "Page 10");
}

// ---- Toasts ---------------------------------------------------------------------------

TEST_F(DisplayGtkHost, ToastIsADarkBoxFortyPointsAboveTheBottom) {
    auto& host = show(ui::ColorView(ui::colors::white), {390, 844}, {47, 0, 34, 0});
    // A toast without text measures the insets, a baseline for the one with a message.
    GtkWidget* empty = addToast(host.layers(), "");
    GtkWidget* toast = addToast(host.layers(), "File Downloaded in App Directory");
    EXPECT_TRUE(isToast(toast));
    EXPECT_EQ(gtk_widget_get_opacity(toast), 0) << "the caller fades it in";
    settle();
    // Bounds are read after settling, once the new toasts have been laid out.
    const graphene_rect_t e = bounds(empty);
    EXPECT_EQ(e.size.width, 30) << "an empty message: the insets alone";
    EXPECT_EQ(e.size.height, 30);
    const graphene_rect_t t = bounds(toast);
    // Measured from the window's edge the bottom is at 804; from the safe area it would be 844 -
    // 34 - 40 = 770.
    EXPECT_NEAR(t.origin.y + t.size.height, 844 - 40, 0.5) << "the window's edge, not the safe area";
    EXPECT_NEAR(t.origin.x + t.size.width / 2, 195, 1);
    EXPECT_GT(t.size.width, 30);
    // The insets take 30 points of the height, which leaves less than 30 for the text.
    EXPECT_LT(t.size.height, 60) << "one line";

    gtk_widget_set_opacity(toast, 1);
    // Set up before the removal, since the plain pointer may not be used after it.
    Watch gone(toast);
    removeToast(empty);
    removeToast(toast);
    settle();
    EXPECT_EQ(gone.widget, nullptr) << "a removed toast is destroyed";
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
