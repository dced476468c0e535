// The device owner's password asked in a GTK dialog. Run under xvfb-run;
// without a display every test here is skipped. DisplayPamPrompt drives the
// dialog from the real PAM library under pam_wrapper (its own ctest entry
// preloads it; elsewhere it is skipped).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/PointerClick.h"
#include "desktop/XInput.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/system/PamLocalAuthentication.h"
#include "platform/headless/Doubles.h"
#include "support/HeldAnswer.h"
#include "support/PamMatrixStack.h"

using namespace twk::platform;
using namespace twk::platform::desktop;
using twk::desktop_test::spinUntil;
using twk::test_support::HeldAnswer;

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
        if (GTK_IS_ENTRY(root) || GTK_IS_PASSWORD_ENTRY(root)) return root;
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* found = entry(c)) return found;
        return nullptr;
    }

    // Asks, then lets `act` answer on the dialog; the answer given.
    std::optional<std::string> ask(const std::function<void(GtkWindow*)>& act,
                                   const std::string& appName = "Notes App") {
        HeldAnswer<std::optional<std::string>> answer;
        PasswordQuestion question;
        question.appName = appName;
        question.reason = "Verify your Identity";
        question.prompt = "Password";
        question.user = "alice";
        question.notes = {kWrongPasswordNote};
        question.fallbackTitle = "Enter App Password";
        question.cancelTitle = "Cancel";
        presenterPasswordAsker(presenter)(question, answer.callback());
        GtkWindow* shown = dialog();
        EXPECT_NE(shown, nullptr);
        if (!shown) return std::nullopt;
        act(shown);
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
        return answer.get().value_or(std::nullopt);
    }

    // The dialog's title and message.
    static std::pair<std::string, std::string> texts(GtkWindow* shown) {
        gchar* text = nullptr;
        gchar* secondary = nullptr;
        g_object_get(shown, "text", &text, "secondary-text", &secondary, nullptr);
        std::pair<std::string, std::string> both{text ? text : "", secondary ? secondary : ""};
        g_free(text);
        g_free(secondary);
        return both;
    }

    GtkWindow* main = nullptr;
    std::shared_ptr<GtkPresenter> presenter;
};

TEST_F(DisplayPasswordDialog, ShowsTheTextsAnswersTheTypedPasswordAndEveryCloseIsACancel) {
    const auto typed = ask([](GtkWindow* shown) {
        EXPECT_EQ(texts(shown), std::make_pair(std::string("Notes App"),
                                               std::string("Verify your Identity\n\nEnter the login password of "
                                                           "alice.\n\n") +
                                                   kWrongPasswordNote))
            << "the app's name as title; the reason, whose password and why it is asked again as message";
        EXPECT_TRUE(hasButton(GTK_WIDGET(shown), "Enter App Password"));
        EXPECT_TRUE(hasButton(GTK_WIDGET(shown), "Cancel"));
        GtkWidget* field = entry(GTK_WIDGET(shown));
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(gtk_text_get_visibility(GTK_TEXT(gtk_editable_get_delegate(GTK_EDITABLE(field)))))
            << "the password is hidden";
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

// The app's name is the title of the prompt and of its failure notice, made
// ready as the prompt's text is: it cannot show itself in another order than
// written, add lines, or push the prompt's words out of view.
TEST_F(DisplayPasswordDialog, TheAppsNameInTheTitleIsIsolatedAsThePromptsTextIs) {
    const std::pair<std::string, std::string> cases[] = {
        {"Notes App", "Notes App"},
        {"Notes\xE2\x80\xAE"
         "ppa.exe",
         "Notesppa.exe"},                             // U+202E
        {"Two\nLines\r\xE2\x80\xA8", "Two Lines  "},  // breaks blanked
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xE2\x81\xA8\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xE2\x81\xA9"},  // isolated
        {std::string(400, 'N'), std::string(160, 'N') + "..."},
    };
    for (const auto& [name, title] : cases) {
        SCOPED_TRACE(::testing::PrintToString(name));
        ask(
            [&title](GtkWindow* shown) {
                EXPECT_EQ(texts(shown).first, title);
                gtk_dialog_response(GTK_DIALOG(shown), 0);
            },
            name);
        bool read = false;
        presenterPasswordFailureNotice(presenter, "OK")({.appName = name, .message = kWrongPasswordFailure},
                                                        [&] { read = true; });
        GtkWindow* shown = dialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(texts(shown).first, title);
        gtk_dialog_response(GTK_DIALOG(shown), 0);
        EXPECT_TRUE(spinUntil([&] { return read && !dialog(); }));
    }
}

// The failure is on screen until the user closes it, whichever way, and only
// then is it reported.
TEST_F(DisplayPasswordDialog, TheFailureIsShownUntilTheUserClosesIt) {
    const std::function<void(GtkWindow*)> closes[] = {
        [](GtkWindow* shown) {
            EXPECT_TRUE(hasButton(GTK_WIDGET(shown), "OK"));
            gtk_dialog_response(GTK_DIALOG(shown), 0);
        },
        [](GtkWindow* shown) { gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_DELETE_EVENT); },
        [](GtkWindow* shown) { gtk_window_close(shown); },
    };
    for (const auto& close : closes) {
        int read = 0;
        presenterPasswordFailureNotice(presenter, "OK")({.appName = "Notes App", .message = kWrongPasswordFailure},
                                                        [&] { ++read; });
        GtkWindow* shown = dialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(texts(shown), std::make_pair(std::string("Notes App"), std::string(kWrongPasswordFailure)));
        EXPECT_EQ(read, 0) << "read before it was closed";
        EXPECT_EQ(entry(GTK_WIDGET(shown)), nullptr) << "nothing to type";
        close(shown);
        EXPECT_TRUE(spinUntil([&] { return read == 1 && !dialog(); }));
    }
    // No window to show it on: read at once.
    gtk_window_destroy(main);
    int read = 0;
    presenterPasswordFailureNotice(presenter, "OK")({.appName = "Notes App", .message = "x"}, [&] { ++read; });
    EXPECT_EQ(read, 1);
}

// The lock's prompt never waits behind a page's dialog: it goes up over the
// page's alert at once, with the keyboard, and a page's confirm asked
// meanwhile waits behind it. Once the prompt is answered, the keyboard is
// back in the alert it covered; once that is answered, the confirm comes up
// with the keyboard. Each answer is a key pressed as a person presses it,
// into whatever window has the keyboard.
TEST_F(DisplayPasswordDialog, TheLocksPromptGoesUpOverAPagesDialogAndGivesTheKeyboardBack) {
    const auto shownAlerts = [] { return twk::desktop_test::windowsShownNamed("twk-alert"); };
    const auto painted = [&] {
        for (GtkWindow* shown : shownAlerts())
            if (!twk::desktop_test::waitForPaint(GTK_WIDGET(shown))) return false;
        return true;
    };
    // Held by the dialogs' handlers too: one that runs after the test has
    // ended writes there.
    const auto answers = std::make_shared<std::vector<std::string>>();
    const auto pageDialog = [&](const char* message, const char* answer) {
        Alert alert;
        alert.message = message;
        alert.actions.push_back({"OK", AlertAction::Style::defaultStyle,
                                 [answers, answer](const std::vector<std::string>&) { answers->push_back(answer); }});
        alert.actions.push_back({"Cancel", AlertAction::Style::cancel, nullptr});
        return alert;
    };
    presenter->presentAlert(PresentationHost::keyWindowTop, pageDialog("Welcome back!", "alert"), true);
    ASSERT_EQ(shownAlerts().size(), 1u);
    ASSERT_TRUE(painted());

    // The prompt's answer: none, or the password typed.
    HeldAnswer<std::optional<std::string>> typed;
    PasswordQuestion question;
    question.appName = "Notes App";
    question.prompt = "Password";
    question.fallbackTitle = "Enter App Password";
    question.cancelTitle = "Cancel";
    presenterPasswordAsker(GtkPresenter::atOnce(presenter))(question, typed.callback());
    ASSERT_EQ(shownAlerts().size(), 2u) << "the prompt waited behind the page's alert";
    presenter->presentAlert(PresentationHost::mainWebView, pageDialog("Keep me signed in?", "confirm"), true);
    EXPECT_EQ(shownAlerts().size(), 2u) << "the page's confirm came up over the prompt";
    ASSERT_TRUE(painted());

    ASSERT_TRUE(twk::desktop_test::typeOnScreen("pw7", GDK_KEY_Return));
    ASSERT_TRUE(spinUntil([&] { return typed.has_value(); })) << "the keys did not reach the prompt";
    EXPECT_EQ(typed.get().value_or(std::nullopt), "pw7");
    ASSERT_TRUE(spinUntil([&] { return shownAlerts().size() == 1; }));
    EXPECT_EQ(texts(shownAlerts()[0]).first, "Welcome back!");
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(shownAlerts()[0]); }))
        << "the keyboard is not back in the page's alert";

    ASSERT_TRUE(twk::desktop_test::typeOnScreen("", GDK_KEY_Return));
    ASSERT_TRUE(spinUntil([&] { return answers->size() == 1; })) << "Return did not reach the page's alert";
    ASSERT_TRUE(
        spinUntil([&] { return shownAlerts().size() == 1 && texts(shownAlerts()[0]).first != "Welcome back!"; }));
    EXPECT_EQ(texts(shownAlerts()[0]).first, "Keep me signed in?");
    ASSERT_TRUE(painted());
    ASSERT_TRUE(twk::desktop_test::typeOnScreen("", GDK_KEY_Return));
    ASSERT_TRUE(spinUntil([&] { return answers->size() == 2; }));
    EXPECT_EQ(*answers, (std::vector<std::string>{"alert", "confirm"}));
    EXPECT_TRUE(spinUntil([&] { return shownAlerts().empty(); }));
}

// The prompt as the start-up unlock shows it, answered by the login stack:
// pam_matrix with a password file of the test's own.
class DisplayPamPrompt : public DisplayPasswordDialog {
protected:
    static constexpr const char* kService = "tarnwick-prompt-test";
    static constexpr const char* kPassword = "correct horse";

    static void SetUpTestSuite() {
        stack = std::make_unique<twk::test_support::PamMatrixStack>();
        if (stack->folder.empty()) return;
        stack->addService(kService, TWK_PAM_WRAPPER_MODULE_DIR);
        stack->addPassword(user(), kPassword, kService);
    }
    static void TearDownTestSuite() { stack.reset(); }
    void SetUp() override {
        const char* preload = std::getenv("LD_PRELOAD");
        if (!preload || std::string(preload).find("pam_wrapper") == std::string::npos)
            GTEST_SKIP() << "pam_wrapper is not preloaded: run through ctest (desktop_password_prompt)";
        ASSERT_TRUE(stack && !stack->folder.empty());
        DisplayPasswordDialog::SetUp();
    }
    static std::string user() { return getpwuid(geteuid())->pw_name; }

    // Starts an evaluation with the prompt and notice the app uses.
    void evaluate() {
        auto adapter = std::make_shared<PamLocalAuthentication>(
            PamLocalAuthentication::Options{.service = kService,
                                            .configFolders = {},
                                            .queue = std::make_shared<GLibMainQueue>(),
                                            .ask = presenterPasswordAsker(presenter),
                                            .tell = presenterPasswordFailureNotice(presenter, "OK"),
                                            .appName = "Notes App"});
        auto context = adapter->makeContext();
        context->setLocalizedFallbackTitle("Enter App Password");
        std::optional<PlatformError> error;
        ASSERT_TRUE(context->canEvaluatePolicy(kLAPolicyDeviceOwnerAuthentication, error));
        context->evaluatePolicy(kLAPolicyDeviceOwnerAuthentication, "Verify your Identity",
                                [deliver = answer.callback()](bool ok, std::optional<PlatformError> e) {
                                    deliver({ok, e});
                                });
    }
    // Waits for the next dialog, checks its message and answers with `typed`.
    void typeAtTheNextPrompt(const std::string& typed, const std::string& message) {
        ASSERT_TRUE(spinUntil([&] { return dialog() && entry(GTK_WIDGET(dialog())); })) << "no prompt";
        GtkWindow* shown = dialog();
        EXPECT_EQ(texts(shown), std::make_pair(std::string("Notes App"), message));
        gtk_editable_set_text(GTK_EDITABLE(entry(GTK_WIDGET(shown))), typed.c_str());
        gtk_dialog_response(GTK_DIALOG(shown), 1);
        ASSERT_TRUE(spinUntil([&] { return dialog() != shown; }));
    }
    bool answered() const { return answer.has_value(); }

    static inline std::unique_ptr<twk::test_support::PamMatrixStack> stack;
    // The evaluation's answer, held by its callback: one that comes after the
    // test has ended lands there.
    HeldAnswer<std::pair<bool, std::optional<PlatformError>>> answer;
};

TEST_F(DisplayPamPrompt, AWrongPasswordIsToldAndAskedAgainAndTheLastFailureIsShownBeforeItIsReported) {
    const std::string first = "Verify your Identity\n\n" + accountLine(user());
    const std::string again = first + "\n\n" + kWrongPasswordNote;

    evaluate();
    typeAtTheNextPrompt("battery staple", first);
    typeAtTheNextPrompt(kPassword, again);
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    EXPECT_EQ(answer.get()->first, true) << "the right password at the second try";
    EXPECT_EQ(dialog(), nullptr);

    answer = {};
    evaluate();
    typeAtTheNextPrompt("battery staple", first);
    typeAtTheNextPrompt("battery staple", again);
    typeAtTheNextPrompt("battery staple", again);
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; })) << "the failure is shown";
    GtkWindow* shown = dialog();
    EXPECT_EQ(texts(shown), std::make_pair(std::string("Notes App"), std::string(kWrongPasswordFailure)));
    EXPECT_EQ(entry(GTK_WIDGET(shown)), nullptr);
    EXPECT_FALSE(answered()) << "reported while the failure was on screen";
    gtk_dialog_response(GTK_DIALOG(shown), 0);
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    EXPECT_EQ(*answer.get(),
              std::make_pair(false, std::optional(PlatformError{kLAErrorDomain, LAErrorCode::authenticationFailed})));
}

// The prompt's buttons answer the pointer and the keyboard as the user uses
// them: the password typed on the keyboard (or pasted), then a real click on
// a button, or Return in the field, or Tab to Cancel and Space.
TEST_F(DisplayPamPrompt, ThePromptsButtonsAnswerRealClicksAndKeys) {
    const auto button = [](GtkWindow* shown, const char* label) -> GtkWidget* {
        GtkWidget* found = nullptr;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            if (GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), label) == 0) found = w;
            for (GtkWidget* c = gtk_widget_get_first_child(w); c && !found; c = gtk_widget_get_next_sibling(c)) walk(c);
        };
        walk(GTK_WIDGET(shown));
        return found;
    };
    const auto type = [](GtkWindow* shown, const std::string& text) {
        for (char ch : text) ASSERT_TRUE(twk::desktop_test::sendKey(shown, static_cast<guint>(ch)));
    };
    struct Case {
        const char* how;
        std::string typed;
        std::function<void(GtkWindow*)> answer;
        bool ok;
        bool pasted = false;  // put on the clipboard and pasted with Ctrl+V, not typed
    };
    const Case cases[] = {
        {"a click on the button", kPassword,
         [&](GtkWindow* shown) { ASSERT_TRUE(twk::desktop_app::clickCentreOf(button(shown, "Enter App Password"))); },
         true},
        {"Return in the field", kPassword,
         [](GtkWindow* shown) { ASSERT_TRUE(twk::desktop_test::sendKey(shown, GDK_KEY_Return)); }, true},
        {"pasted, then Return", kPassword,
         [](GtkWindow* shown) { ASSERT_TRUE(twk::desktop_test::sendKey(shown, GDK_KEY_Return)); }, true, true},
        {"a click on Cancel", "",
         [&](GtkWindow* shown) { ASSERT_TRUE(twk::desktop_app::clickCentreOf(button(shown, "Cancel"))); }, false},
        {"Tab to Cancel and Space", "",
         [&](GtkWindow* shown) {
             GtkWidget* cancel = button(shown, "Cancel");
             for (int i = 0; i < 8 && gtk_window_get_focus(shown) != cancel; ++i) {
                 GtkWidget* before = gtk_window_get_focus(shown);
                 ASSERT_TRUE(twk::desktop_test::sendKey(shown, GDK_KEY_Tab));
                 spinUntil([&] { return gtk_window_get_focus(shown) != before; }, 5);
             }
             ASSERT_EQ(gtk_window_get_focus(shown), cancel) << "Tab reaches Cancel";
             ASSERT_TRUE(twk::desktop_test::sendKey(shown, GDK_KEY_space));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        answer = {};
        evaluate();
        ASSERT_TRUE(spinUntil([&] { return dialog() && entry(GTK_WIDGET(dialog())); })) << "no prompt";
        GtkWindow* shown = dialog();
        ASSERT_TRUE(twk::desktop_test::waitForPaint(GTK_WIDGET(shown)));
        // The user clicks into the field and types.
        ASSERT_TRUE(twk::desktop_app::clickCentreOf(entry(GTK_WIDGET(shown))));
        ASSERT_TRUE(spinUntil([&] {
            return gtk_widget_has_focus(gtk_window_get_focus(shown)) &&
                   gtk_widget_is_ancestor(gtk_window_get_focus(shown), entry(GTK_WIDGET(shown)));
        }));
        if (c.pasted) {
            gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(shown)), c.typed.c_str());
            ASSERT_TRUE(twk::desktop_test::sendKey(shown, GDK_KEY_v, {GDK_KEY_Control_L}));
        } else {
            type(shown, c.typed);
        }
        // The field's text, which screen readers read, holds a bullet for
        // each key and none of the password's letters.
        std::string bullets;
        for (std::size_t i = 0; i < c.typed.size(); ++i) bullets += "\u25CF";
        ASSERT_TRUE(spinUntil(
            [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry(GTK_WIDGET(shown))))) == bullets; }));
        c.answer(shown);
        ASSERT_TRUE(spinUntil([&] { return answered(); }));
        EXPECT_EQ(answer.get()->first, c.ok);
        EXPECT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
    }
}

}  // namespace
