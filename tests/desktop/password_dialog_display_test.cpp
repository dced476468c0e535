// The device owner's password asked in a GTK dialog. Run under xvfb-run;
// without a display every test here is skipped.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/system/PamLocalAuthentication.h"
#include "platform/headless/Doubles.h"

using namespace twk::platform;
using namespace twk::platform::desktop;
using twk::desktop_test::spinUntil;

namespace {

class DisplayPasswordDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check() || !gdk_display_get_default()) GTEST_SKIP() << "no display (run under xvfb-run -a)";
        main = GTK_WINDOW(gtk_window_new());
        g_object_add_weak_pointer(G_OBJECT(main), reinterpret_cast<gpointer*>(&main));
        gtk_window_present(main);
        presenter = std::make_shared<GtkPresenter>(
            GtkPresenter::Options{.queue = std::make_shared<GLibMainQueue>(),
                                  .console = std::make_shared<headless::RecordingConsole>(),
                                  .mainWindow = [this] { return main; }});
    }
    void TearDown() override {
        if (main) gtk_window_destroy(main);
    }

    GtkWindow* dialog() const {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(window);
            if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(window)), "twk-alert") == 0) return window;
        }
        return nullptr;
    }
    static bool hasButton(GtkWidget* root, const char* label) {
        if (GTK_IS_BUTTON(root) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(root)), label) == 0) return true;
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
            if (hasButton(c, label)) return true;
        return false;
    }
    static GtkWidget* entry(GtkWidget* root) {
        if (GTK_IS_ENTRY(root)) return root;
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* found = entry(c)) return found;
        return nullptr;
    }

    // Asks, then lets `act` answer on the dialog; the answer given.
    std::optional<std::string> ask(const std::function<void(GtkWindow*)>& act) {
        bool answered = false;
        std::optional<std::string> answer;
        PasswordQuestion question;
        question.reason = "Verify your Identity";
        question.prompt = "Password";
        question.fallbackTitle = "Enter App Password";
        question.cancelTitle = "Cancel";
        presenterPasswordAsker(presenter)(question, [&](std::optional<std::string> a) {
            answered = true;
            answer = std::move(a);
        });
        GtkWindow* shown = dialog();
        EXPECT_NE(shown, nullptr);
        if (!shown) return std::nullopt;
        act(shown);
        EXPECT_TRUE(spinUntil([&] { return answered; }));
        return answer;
    }

    GtkWindow* main = nullptr;
    std::shared_ptr<GtkPresenter> presenter;
};

TEST_F(DisplayPasswordDialog, ShowsTheTextsAnswersTheTypedPasswordAndEveryCloseIsACancel) {
    const auto typed = ask([](GtkWindow* shown) {
        gchar* text = nullptr;
        g_object_get(shown, "text", &text, nullptr);
        EXPECT_STREQ(text, "Verify your Identity");
        g_free(text);
        EXPECT_TRUE(hasButton(GTK_WIDGET(shown), "Enter App Password"));
        EXPECT_TRUE(hasButton(GTK_WIDGET(shown), "Cancel"));
        GtkWidget* field = entry(GTK_WIDGET(shown));
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(field))) << "the password is hidden";
        gtk_editable_set_text(GTK_EDITABLE(field), "correct horse");
        gtk_dialog_response(GTK_DIALOG(shown), 1);
    });
    EXPECT_EQ(typed, "correct horse");

    EXPECT_EQ(ask([](GtkWindow* shown) { gtk_dialog_response(GTK_DIALOG(shown), 0); }), std::nullopt) << "Cancel";
    EXPECT_EQ(ask([](GtkWindow* shown) { gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_DELETE_EVENT); }),
              std::nullopt)
        << "Escape";
    EXPECT_EQ(ask([](GtkWindow* shown) { gtk_window_close(shown); }), std::nullopt) << "window closed";

    // No window to ask on: a cancel, at once.
    gtk_window_destroy(main);
    std::optional<std::optional<std::string>> answer;
    presenterPasswordAsker(presenter)(PasswordQuestion{}, [&](std::optional<std::string> a) { answer = a; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
}

}  // namespace
