// Adapters that need a display. Run under xvfb-run; without a display every
// test here is skipped.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "platform/desktop/system/ClipboardPasteboard.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"
#include "platform/desktop/system/DesktopReviewPrompt.h"
#include "platform/desktop/system/DesktopSystemServices.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/headless/DeviceDoubles.h"
#include "platform/headless/Doubles.h"
#include "ui/gtk/WidgetSnapshot.h"

using namespace twk::platform;
using namespace twk::platform::desktop;
using headless::MemoryPasteboard;
using headless::RecordingConsole;
using headless::RecordingSystemServices;
using twk::desktop_test::spinUntil;
using twk::desktop_test::waitForPaint;

namespace {

// The suites below inherit SetUp through their empty subclasses. A skip raised in SetUp keeps the
// test body from running, so the bodies can use GTK without checking for a display themselves.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: gtk_init_check opens the display and returns false on failure, where
        // gtk_init would end the process. The default display is asked for once that has
        // succeeded.
        if (!gtk_init_check() || !gdk_display_get_default()) GTEST_SKIP() << "no display (run under xvfb-run -a)";
    }
};
// One suite per adapter; every suite name starts with "Display".
class DisplayPresenter : public DisplayTest {};
class DisplayPasteboard : public DisplayTest {};
class DisplaySystemServices : public DisplayTest {};
class DisplayReviewPrompt : public DisplayTest {};

// The open top-level window whose widget name is `name`, or null.
GtkWindow* findWindow(const char* name) {
    // The list belongs to GTK and is not released here. It also holds windows that are not mapped,
    // so a match by name does not prove that the window is on screen.
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
        // g_list_model_get_item hands out a new reference. Giving it back at once leaves a
        // borrowed pointer, good for as long as the window stays open.
        g_object_unref(window);  // the list keeps it
        // With several windows of one name, the first in the list wins. A widget that was given no
        // name reports its type name, so a plain window compares as "GtkWindow".
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(window)), name) == 0) return window;
    }
    return nullptr;
}

// Searches depth first, the root before its children, and stops at the first match. A `match` that
// returns false for everything walks the whole tree, which
// WrappedTextsBreakBetweenWordsAndAddNoCharacter uses to collect labels.
GtkWidget* findChild(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    if (match(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findChild(child, match)) return found;
    return nullptr;
}

// Null if the window has no widget of that name. The window itself is tested too, as the root of
// the search.
GtkWidget* findNamed(GtkWindow* window, const char* name) {
    return findChild(GTK_WIDGET(window), [name](GtkWidget* w) { return g_strcmp0(gtk_widget_get_name(w), name) == 0; });
}

// Reads a string property; another type would not fit the gchar pointer passed here. An unset
// property and an empty one both come back as "".
std::string property(gpointer object, const char* name) {
    gchar* value = nullptr;
    // For a string, g_object_get returns a fresh copy that the caller owns, hence the g_free once
    // the text has been copied out.
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

// A presenter over a real window, with recording doubles for its ports. The doubles are declared
// before the presenter because its options are built from them. The presenter keeps a lambda
// holding `this`, so a fixture must stay where it was constructed.
struct PresenterFixture {
    GtkWindow* main = GTK_WINDOW(gtk_window_new());
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<RecordingSystemServices> system = std::make_shared<RecordingSystemServices>();
    std::shared_ptr<RecordingConsole> console = std::make_shared<RecordingConsole>();
    // The mainWindow lambda reads `main` at the time of the call, so once the window is gone the
    // presenter is given null and not a stale pointer.
    GtkPresenter presenter{{.queue = std::make_shared<GLibMainQueue>(),
                            .console = console,
                            .mainWindow = [this] { return main; },
                            .pasteboard = pasteboard,
                            .system = system}};
    PresenterFixture() {
        gtk_window_set_default_size(main, 390, 844);
        // Sets `main` to null when the window goes away. A test may therefore destroy the window
        // itself, and the destructor then skips it.
        g_object_add_weak_pointer(G_OBJECT(main), reinterpret_cast<gpointer*>(&main));
        gtk_window_present(main);
    }
    // The body runs before the members are destroyed, so the presenter and its ports still exist
    // while the window is torn down.
    ~PresenterFixture() {
        if (main) gtk_window_destroy(main);
    }
};

}  // namespace

TEST_F(DisplayPresenter, AlertsAnswerExactlyOnceHoweverTheyClose) {
    PresenterFixture f;
    // What the handlers were called with, held by them too: a handler that
    // runs after the test has ended writes there.
    struct Calls {
        std::map<std::string, int> count;
        std::vector<std::string> texts;
    };
    // Each handler holds its own shared pointer to the calls, so the record outlives this function
    // if a handler is still queued.
    const auto calls = std::make_shared<Calls>();
    // The title doubles as the key of the count, so the titles used in this test have to differ.
    // The inner lambda copies `calls` and `title`, since it runs after this one has returned.
    auto action = [&](std::string title, AlertAction::Style style) {
        return AlertAction{title, style, [calls, title](const std::vector<std::string>& t) {
                               ++calls->count[title];
                               calls->texts = t;
                           }};
    };

    // A button: its own handler, with what was typed.
    Alert login;
    login.title = "Sign in";
    login.message = "example.com";
    // The third value marks a secret field: the second field's text is expected to be hidden
    // below, and the fields are found by position, as twk-alert-field-0 and twk-alert-field-1.
    login.textFields = {{"User", "", false}, {"Password", "", true}};
    login.actions = {action("Cancel", AlertAction::Style::cancel), action("Log In", AlertAction::Style::defaultStyle)};
    f.presenter.presentAlert(PresentationHost::mainWebView, login, true);
    GtkWindow* dialog = findWindow("twk-alert");
    ASSERT_NE(dialog, nullptr);
    // Transient for and modal together tie the dialog to the app's window: it stays above that
    // window and blocks input to it while open.
    EXPECT_EQ(gtk_window_get_transient_for(dialog), f.main);
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    EXPECT_EQ(property(dialog, "text"), "Sign in");
    EXPECT_EQ(property(dialog, "secondary-text"), "example.com");
    GtkWidget* user = findNamed(dialog, "twk-alert-field-0");
    GtkWidget* password = findNamed(dialog, "twk-alert-field-1");
    ASSERT_TRUE(user && password);
    // The visibility flag sits on the GtkText inside the entry, which the entry names as its
    // editable delegate.
    EXPECT_FALSE(gtk_text_get_visibility(GTK_TEXT(gtk_editable_get_delegate(GTK_EDITABLE(password)))));
    gtk_editable_set_text(GTK_EDITABLE(user), "ann");
    gtk_editable_set_text(GTK_EDITABLE(password), "pw");
    // The response is the action's index in `login.actions`: 0 is Cancel, 1 is Log In.
    gtk_dialog_response(GTK_DIALOG(dialog), 1);
    // Nothing has iterated the main loop since the response, so a queued handler cannot have run
    // yet. This check must come before the wait below, whose count["Log In"] inserts an entry with
    // 0 in the map.
    EXPECT_TRUE(calls->count.empty()) << "the handler runs on the main queue, after the dialog closed";
    ASSERT_TRUE(spinUntil([&] { return calls->count["Log In"] == 1; }));
    // The texts arrive in the order of the fields, user first.
    EXPECT_EQ(calls->texts, (std::vector<std::string>{"ann", "pw"}));
    EXPECT_EQ(findWindow("twk-alert"), nullptr);

    // Closing the window: the closing action (here the only, default-style one).
    Alert notice;
    notice.message = "Just so you know";
    // With no cancel-style action on offer, closing the window has to fall back on this one.
    notice.actions = {action("OK", AlertAction::Style::defaultStyle)};
    f.presenter.presentAlert(PresentationHost::keyWindowTop, notice, true);
    dialog = findWindow("twk-alert");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(property(dialog, "text"), "Just so you know") << "without a title the message is the main text";
    gtk_window_close(dialog);
    ASSERT_TRUE(spinUntil([&] { return calls->count["OK"] == 1; }));
    EXPECT_EQ(findWindow("twk-alert"), nullptr);

    // The parent going away: the cancel action.
    Alert confirm;
    confirm.title = "Delete?";
    // Delete comes first and Keep second, so the answer expected below shows that the cancel style
    // decides and not the position.
    confirm.actions = {action("Delete", AlertAction::Style::destructive), action("Keep", AlertAction::Style::cancel)};
    f.presenter.presentAlert(PresentationHost::mainWebView, confirm, true);
    ASSERT_NE(findWindow("twk-alert"), nullptr);
    // Destroying the window also clears `f.main` through the weak pointer, which is why the
    // presenter finds no host for the main web view afterwards.
    gtk_window_destroy(f.main);
    ASSERT_TRUE(spinUntil([&] { return calls->count["Keep"] == 1; }));
    EXPECT_FALSE(f.presenter.host(PresentationHost::mainWebView).has_value()) << "no window, no host";

    // The condition is never true, so this just runs the main loop for the given time. A handler
    // queued a second time would run here and raise its count to 2.
    spinUntil([] { return false; }, 0.3);
    // Comparing the whole map also shows that Cancel and Delete were not called. The waits above
    // add no stray zero entries, because they asked only for titles that did reach 1.
    EXPECT_EQ(calls->count, (std::map<std::string, int>{{"Log In", 1}, {"OK", 1}, {"Keep", 1}}));
}

TEST_F(DisplayPresenter, ShareSheetActsThroughThePorts) {
    PresenterFixture f;
    // One sheet with two items: the link brings a copy and an open button, the text a copy button.
    const ShareSheet sheet{{{ShareItem::Kind::url, "https://example.com/a"}, {ShareItem::Kind::text, "Look at this"}},
                           {}};
    // `done` looks at the port the button should have reached. The lambdas hold the fixture by
    // reference and are used only while it lives.
    struct Case {
        const char* button;
        std::function<bool()> done;
    };
    // The doubles are not reset between cases. Copy Text has to replace the link left by the first
    // case, and the last case, by comparing the whole list, shows that neither copy opened an
    // address.
    const std::vector<Case> cases{
        {"twk-share-copy-link", [&] { return f.pasteboard->text == "https://example.com/a"; }},
        {"twk-share-copy-text", [&] { return f.pasteboard->text == "Look at this"; }},
        {"twk-share-open-link",
         [&] { return f.system->openedUrls == std::vector<std::string>{"https://example.com/a"}; }},
    };
    for (const auto& c : cases) {
        // The sheet is presented anew for each button, since an action closes it.
        f.presenter.presentShareSheet(PresentationHost::mainWebView, sheet, true);
        GtkWindow* window = findWindow("twk-share-sheet");
        ASSERT_NE(window, nullptr) << c.button;
        EXPECT_EQ(gtk_window_get_transient_for(window), f.main);
        GtkWidget* button = findNamed(window, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        // Emitting the signal runs the button's handlers before it returns, so the effect and the
        // closing are checked without waiting.
        g_signal_emit_by_name(button, "clicked");
        EXPECT_TRUE(c.done()) << c.button;
        EXPECT_EQ(findWindow("twk-share-sheet"), nullptr) << "the sheet closes after an action";
    }

    // A file gets its own set of buttons: open and save, and no link to copy.
    f.presenter.presentShareSheet(PresentationHost::mainWebView, {{{ShareItem::Kind::file, "/tmp/report.pdf"}}, {}},
                                  true);
    GtkWindow* window = findWindow("twk-share-sheet");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(findNamed(window, "twk-share-open-file"), nullptr);
    EXPECT_NE(findNamed(window, "twk-share-save-file"), nullptr);
    EXPECT_EQ(findNamed(window, "twk-share-copy-link"), nullptr);
    g_signal_emit_by_name(findNamed(window, "twk-share-close"), "clicked");
    EXPECT_EQ(findWindow("twk-share-sheet"), nullptr);
}

// A share sheet asked for while an alert is up waits its turn, as one alert
// waits for another, and comes up once the one before has gone; a page that
// asks for one with every message gets a few waiting, the rest not shown.
TEST_F(DisplayPresenter, ShareSheetsWaitTheirTurnAndOnlyAFewWait) {
    PresenterFixture f;
    // The names of the windows on screen, in list order. Unlike findWindow it counts mapped
    // windows only, so a window that exists but is still waiting is left out.
    const auto shown = [] {
        std::vector<std::string> out;
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(window);
            if (gtk_widget_get_mapped(GTK_WIDGET(window))) out.push_back(gtk_widget_get_name(GTK_WIDGET(window)));
        }
        // A window without a name of its own reports "GtkWindow". The presenter's windows have
        // names, so they survive this.
        std::erase(out, "GtkWindow");  // the app's own window
        return out;
    };
    Alert alert;
    alert.message = "Saved";
    // A null handler is allowed: the alert closes and nothing is called.
    alert.actions = {{"OK", AlertAction::Style::defaultStyle, nullptr}};
    f.presenter.presentAlert(PresentationHost::mainWebView, alert, true);
    // Five are asked for while the alert is up. Items 0, 1 and 2 fill the three waiting places;
    // items 3 and 4 are turned away, which gives the two identical console lines expected below.
    for (int i = 0; i < 5; ++i)
        f.presenter.presentShareSheet(PresentationHost::mainWebView,
                                      {{{ShareItem::Kind::text, "item " + std::to_string(i)}}, {}}, true);
    EXPECT_EQ(shown(), std::vector<std::string>{"twk-alert"});
    EXPECT_EQ(f.console->lines(), std::vector<std::string>(2, "share: not shown, 3 share sheets wait their turn"));

    std::vector<std::string> seen;
    // The order in which the windows must come up: the alert, then the three sheets that were let
    // in.
    for (const char* name : {"twk-alert", "twk-share-sheet", "twk-share-sheet", "twk-share-sheet"}) {
        // Equality with a list of one name also requires that no second window is up beside it.
        ASSERT_TRUE(spinUntil([&] { return shown() == std::vector<std::string>{name}; })) << name;
        GtkWindow* window = findWindow(name);
        // (The first that shows a text: an alert without a title has an empty one first.)
        if (GtkWidget* label = findChild(
                GTK_WIDGET(window), [](GtkWidget* w) { return GTK_IS_LABEL(w) && *gtk_label_get_text(GTK_LABEL(w)); }))
            seen.push_back(gtk_label_get_text(GTK_LABEL(label)));
        // The key press is real input to the window, so the window has to be on screen before it
        // is sent.
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
        // `window` becomes null when this very window goes. Waiting for the name to vanish would
        // not do, because the next sheet has the same name and may come up at once.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        ASSERT_TRUE(twk::desktop_test::sendKey(window, GDK_KEY_Escape));
        ASSERT_TRUE(spinUntil([&] { return window == nullptr; })) << name << " stays";
    }
    EXPECT_TRUE(spinUntil([&] { return shown().empty(); }));
    // The collected texts prove the order, first asked first shown, and that items 3 and 4 did not
    // turn up later.
    EXPECT_EQ(seen, (std::vector<std::string>{"Saved", "item 0", "item 1", "item 2"}));
    EXPECT_FALSE(f.pasteboard->text.has_value()) << "Escape chose no action";
}

// One line a label draws: its characters, and how many glyphs it draws
// besides theirs (a hyphen put where a word is broken).
struct DrawnLine {
    std::string text;
    long addedGlyphs = 0;
};

// Reads the lines back from the label's own Pango layout, so the result is what was laid out at
// the current width. The label needs its size first, which is why the caller waits for the paint.
std::vector<DrawnLine> drawnLines(GtkLabel* label) {
    PangoLayout* layout = gtk_label_get_layout(label);
    const char* all = pango_layout_get_text(layout);
    std::vector<DrawnLine> out;
    // The read-only list and its lines belong to the layout and must not be freed or changed.
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto* line = static_cast<PangoLayoutLine*>(l->data);
        // start_index and length count bytes of the layout's UTF-8 text, so they can cut the
        // string directly.
        DrawnLine drawn{std::string(all + line->start_index, static_cast<std::size_t>(line->length))};
        // A run is a stretch of the line drawn with one font and one set of attributes. Glyphs and
        // characters are compared run by run.
        for (GSList* r = line->runs; r; r = r->next) {
            const auto* run = static_cast<PangoGlyphItem*>(r->data);
            long glyphs = 0;
            // PANGO_GLYPH_EMPTY stands for a character that draws nothing, so it is not counted as
            // a drawn glyph.
            for (int i = 0; i < run->glyphs->num_glyphs; ++i)
                if (run->glyphs->glyphs[i].glyph != PANGO_GLYPH_EMPTY) ++glyphs;
            // Five characters broken with a hyphen draw six glyphs, which adds 1. A ligature draws
            // fewer glyphs than characters, say one for two; the floor of 0 keeps that -1 from
            // hiding a hyphen in another run. The item's offset and length are bytes, which
            // g_utf8_strlen turns into characters.
            drawn.addedGlyphs += std::max(0L, glyphs - g_utf8_strlen(all + run->item->offset, run->item->length));
        }
        out.push_back(drawn);
    }
    return out;
}

// Every wrapping label of the presenter's windows, the share window's and an
// alert's, wraps between words, breaks a word wider than its line between
// letters, and draws no character that is not in its text: a file's name
// copied from the screen is the file's name.
TEST_F(DisplayPresenter, WrappedTextsBreakBetweenWordsAndAddNoCharacter) {
    PresenterFixture f;
    // Without a single space, so it can be wrapped only by breaking inside the word.
    const std::string file = "Statement_2025_Q4_Heron_Tea_Company_Limited_Registered_Office_Sealed.pdf";
    const std::string words =
        "Quarterly statement of the Heron Tea Company Limited, registered and sealed for its shareholders";
    Alert alert;
    alert.title = "";
    alert.message = "Your_statement_for_the_Heron_Tea_Company_Limited_Registered_Office_is_ready_to_download";
    alert.origin = "An embedded page at statementsoftheheronteacompanylimitedregisteredoffice.example asks";
    alert.actions = {{"OK", AlertAction::Style::defaultStyle, nullptr}};
    // `longest` must equal a label's full text, since that is how the label is recognised below.
    // For a file that is the name without its folder, for a link the whole address.
    struct Case {
        const char* name;
        std::function<void()> present;
        const char* window;
        std::string longest;  // the text that must wrap
        bool breaksAtSpaces;  // its words are narrower than a line
    };
    const Case cases[] = {
        {"a file to share",
         [&] {
             f.presenter.presentShareSheet(PresentationHost::mainWebView,
                                           {{{ShareItem::Kind::file, "/tmp/" + file}}, {}}, true);
         },
         "twk-share-sheet", file, false},
        {"a link to share",
         [&] {
             f.presenter.presentShareSheet(PresentationHost::mainWebView,
                                           {{{ShareItem::Kind::url, "https://example.com/statements/" + file}}, {}},
                                           true);
         },
         "twk-share-sheet", "https://example.com/statements/" + file, false},
        {"a text to share",
         [&] {
             f.presenter.presentShareSheet(PresentationHost::mainWebView, {{{ShareItem::Kind::text, words}}, {}}, true);
         },
         "twk-share-sheet", words, true},
        {"an alert's message and site", [&] { f.presenter.presentAlert(PresentationHost::mainWebView, alert, true); },
         "twk-alert", *alert.message, false},
    };
    // The cases share one presenter, and a window asked for while another is up waits. Each case
    // therefore ends by destroying its window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.present();
        GtkWindow* window = findWindow(c.window);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
        std::vector<GtkLabel*> labels;
        // A walk, not a search: the lambda returns false throughout, so no widget ends it, and the
        // null result is ignored. Labels that do not wrap or are not on screen are passed over.
        findChild(GTK_WIDGET(window), [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w) && gtk_label_get_wrap(GTK_LABEL(w)) && gtk_widget_get_mapped(w))
                labels.push_back(GTK_LABEL(w));
            return false;
        });
        // Stays false also when no label shows `longest`, so the check after the loop fails for a
        // missing text as well as for one that did not wrap.
        bool wrapped = false;
        for (GtkLabel* label : labels) {
            const std::string text = gtk_label_get_text(label);
            const auto lines = drawnLines(label);
            std::string joined;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                joined += lines[i].text;
                EXPECT_EQ(lines[i].addedGlyphs, 0) << "\"" << lines[i].text << "\" of \"" << text << "\"";
                // Pango leaves the space at which it breaks at the end of the line, as in
                // "Quarterly statement of the ". The last line is exempt, because the text ends
                // there without one.
                if (text == c.longest && c.breaksAtSpaces && i + 1 < lines.size()) {
                    EXPECT_TRUE(lines[i].text.ends_with(' ')) << "\"" << lines[i].text << "\" breaks inside a word";
                }
            }
            // The lines put together must give the text back, so nothing was cut off or replaced
            // by an ellipsis in the layout. This relies on texts without line breaks, which belong
            // to no line.
            EXPECT_EQ(joined, text);
            if (text == c.longest) wrapped = lines.size() > 1;
        }
        EXPECT_TRUE(wrapped) << "the text is long enough to wrap";
        // For a person to look at.
        const std::filesystem::path artifacts = TWK_DISPLAY_ARTIFACTS;
        std::filesystem::create_directories(artifacts);
        // Makes a file name of the case's name: "an alert's message and site" becomes
        // "wrapped-an-alerts-message-and-site.png". This `file` hides the outer one, which the
        // cases have already used.
        std::string file = std::string("wrapped-") + c.name + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        std::erase(file, '\'');
        EXPECT_TRUE(saveWidgetPng(GTK_WIDGET(window), (artifacts / file).string()));
        gtk_window_destroy(window);
        // An assertion that ends the test, because the next case would otherwise find this window
        // under the same name and measure it.
        ASSERT_EQ(findWindow(c.window), nullptr);
    }
}

// The share window is no wider than the app's window, however long what it
// shares: its text wraps inside it, every line in view.
TEST_F(DisplayPresenter, TheShareWindowIsNoWiderThanTheAppWindowAndItsTextWrapsInside) {
    PresenterFixture f;
    // A widget has no width until it has been laid out, so the app's window is waited for before
    // it is measured.
    ASSERT_TRUE(waitForPaint(GTK_WIDGET(f.main)));
    const int appWidth = gtk_widget_get_width(GTK_WIDGET(f.main));
    // The fixture asks for 390 as a default size, which a window manager may change. The cases
    // below mean something only at this width, so another one stops the test here.
    ASSERT_EQ(appWidth, 390);
    const std::string name = "Statement_2025_Q4_Heron_Tea_Company_Limited_Registered_Office_Sealed.pdf";
    struct Case {
        const char* name;
        ShareItem item;
    };
    const Case cases[] = {
        {"a long file name", {ShareItem::Kind::file, "/tmp/" + name}},
        {"a long link", {ShareItem::Kind::url, "https://example.com/statements/2025/" + name + "?download=1"}},
        {"a long text",
         {ShareItem::Kind::text,
          "Quarterly statement of the Heron Tea Company Limited, registered and sealed for its shareholders"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.presenter.presentShareSheet(PresentationHost::mainWebView, {{c.item}, {}}, true);
        GtkWindow* window = findWindow("twk-share-sheet");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
        const int width = gtk_widget_get_width(GTK_WIDGET(window));
        EXPECT_LE(width, appWidth) << "the share window is wider than the app's";
        // The first wrapping label on screen, in tree order, is taken as the one with the shared
        // text; the line count below confirms that it wrapped.
        GtkWidget* label = findChild(GTK_WIDGET(window), [](GtkWidget* w) {
            return GTK_IS_LABEL(w) && gtk_label_get_wrap(GTK_LABEL(w)) && gtk_widget_get_mapped(w);
        });
        ASSERT_NE(label, nullptr);
        int x = 0, y = 0;
        // Where the layout starts inside the label. Line positions are relative to the layout, so
        // this has to be added to them.
        gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
        EXPECT_GT(pango_layout_get_line_count(layout), 1) << "the text is long enough to wrap";
        for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
            auto* line = static_cast<PangoLayoutLine*>(l->data);
            PangoRectangle logical{};
            // The logical rectangle, not the ink, in pixels. Its x holds the line's shift within
            // the layout, as for centred text.
            pango_layout_line_get_pixel_extents(line, nullptr, &logical);
            double left = 0, top = 0, right = 0, bottom = 0;
            // Moves both ends of the line into the window's coordinates, where they can be held
            // against 0 and the window's width. Only the horizontal place is compared, so the
            // layout's own y serves for each line.
            ASSERT_TRUE(gtk_widget_translate_coordinates(label, GTK_WIDGET(window), x + logical.x, y, &left, &top));
            ASSERT_TRUE(gtk_widget_translate_coordinates(label, GTK_WIDGET(window), x + logical.x + logical.width, y,
                                                         &right, &bottom));
            const std::string text(pango_layout_get_text(layout) + line->start_index,
                                   static_cast<std::size_t>(line->length));
            EXPECT_GE(left, 0) << "\"" << text << "\"";
            EXPECT_LE(right, width) << "\"" << text << "\" runs out of the window";
        }
        gtk_window_destroy(window);
        ASSERT_EQ(findWindow("twk-share-sheet"), nullptr);
    }
}

// A loopback HTTP server on the main context, which the waits of the tests
// iterate: "/two" is titled "Second Page", any other path "First Page".
class LoopbackPages {
public:
    // Starts the server and works out its address. If listening fails, base_ stays empty, so a
    // test checks listening() before it asks for a url.
    LoopbackPages() {
        // The null path makes this the handler for all paths. It gets no user data, so the lambda
        // captures nothing and can be passed as a plain C function pointer.
        soup_server_add_handler(
            server_, nullptr,
            +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
                const std::string title = g_strcmp0(path, "/two") == 0 ? "Second Page" : "First Page";
                const std::string body = "<html><head><title>" + title + "</title></head><body>page</body></html>";
                soup_server_message_set_status(message, 200, nullptr);
                // The body is a local string that is gone when the handler returns, so the message
                // has to take a copy.
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
            },
            nullptr, nullptr);
        // Port 0 lets the system pick a free one, so test runs side by side do not collide. The
        // port is read back from the server's own list of addresses.
        listening_ = soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        if (!listening_) return;
        GSList* uris = soup_server_get_uris(server_);
        base_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
        // The caller owns both the list and its addresses, so both are freed, after the port has
        // been read.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~LoopbackPages() { g_object_unref(server_); }
    // The class owns one reference to the server; a copy would release it twice.
    LoopbackPages(const LoopbackPages&) = delete;
    LoopbackPages& operator=(const LoopbackPages&) = delete;

    bool listening() const { return listening_; }
    // The path is appended as it is: "/two" needs its slash, and "" gives the bare address.
    std::string url(const std::string& path) const { return base_ + path; }

private:
    SoupServer* server_ = soup_server_new(nullptr, nullptr);
    bool listening_ = false;
    std::string base_;
};

// The windows the app opens of its own (the share window, the in-app
// browser, a file's preview, a page's alert and the password prompt) close on
// Escape and on Ctrl+W, as the app's window ends the screen in front on them,
// by real key presses, wherever their focus is, a page or a field in them
// included. The keys run none of the share window's actions; an alert so
// closed runs its closing action, as when its window is closed.
TEST_F(DisplayPresenter, TheAppsOwnWindowsCloseOnEscapeAndCtrlW) {
    PresenterFixture f;
    LoopbackPages pages;
    ASSERT_TRUE(pages.listening());
    twk::desktop_test::TempFolder temp;
    const std::filesystem::path notes = temp / "notes.txt";
    ASSERT_TRUE(g_file_set_contents(notes.c_str(), "Preview me", -1, nullptr));
    // The preview is a port of its own, apart from the presenter, so it gets its own way to the
    // parent window. The lambda reads `f.main` when called.
    DesktopDocumentPreview preview([&] { return f.main; });
    // Returns a function that presents the item later, when its case runs. The item is copied into
    // it, because the parameter is gone by then.
    auto share = [&](ShareItem item) {
        return [&f, item] {
            f.presenter.presentShareSheet(PresentationHost::mainWebView, {{item}, {}}, true);
            return findWindow("twk-share-sheet");
        };
    };
    auto browse = [&] {
        f.presenter.presentInAppBrowser(PresentationHost::keyWindowTop, pages.url("/"), true);
        // The newest browser window is the last in the list; null when the presenter opened none.
        return f.presenter.browserWindows().empty() ? nullptr : f.presenter.browserWindows().back();
    };
    auto previewNotes = [&] {
        preview.present(notes, true);
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
            g_object_unref(window);  // the list keeps it
            // This window is looked up by its title, the file's name.
            if (g_strcmp0(gtk_window_get_title(window), "notes.txt") == 0) return window;
        }
        return static_cast<GtkWindow*>(nullptr);
    };
    // The alerts' actions that ran, held by them too: one that runs after the
    // test has ended writes there.
    const auto answers = std::make_shared<std::vector<std::string>>();
    // Also returns a function for later. The flag is copied, while the fixture is held by
    // reference and outlives the cases.
    auto ask = [&](bool withPassword) {
        return [answers, &f, withPassword] {
            auto action = [answers](std::string title, AlertAction::Style style) {
                return AlertAction{title, style, [answers, title](const auto&) { answers->push_back(title); }};
            };
            Alert alert;
            alert.title = withPassword ? "Notes App" : "Leave this page?";
            if (withPassword) alert.textFields = {{"Password", "", true}};
            // Cancel is the closing action, so both keys must answer with it and not with OK.
            alert.actions = {action("Cancel", AlertAction::Style::cancel),
                             action("OK", AlertAction::Style::defaultStyle)};
            f.presenter.presentAlert(PresentationHost::keyWindowTop, alert, true);
            return findWindow("twk-alert");
        };
    };
    constexpr const char* kPage = "the page";  // the window's web view
    // One window, one place for the focus and one key press. An empty `answered` means that no
    // alert action may run.
    struct Case {
        const char* name;
        std::function<GtkWindow*()> present;
        const char* focus;  // the widget given the focus first; null: the window's own choice
        guint key;
        std::vector<guint> modifiers;
        std::vector<std::string> answered{};  // an alert's closing action
    };
    const Case cases[] = {
        {"Escape on a file's share window",
         share({ShareItem::Kind::file, "/tmp/report.pdf"}),
         nullptr,
         GDK_KEY_Escape,
         {}},
        {"Ctrl+W on a file's share window",
         share({ShareItem::Kind::file, "/tmp/report.pdf"}),
         nullptr,
         GDK_KEY_w,
         {GDK_KEY_Control_L}},
        {"Escape with the focus on Copy Link",
         share({ShareItem::Kind::url, "https://example.com/a"}),
         "twk-share-copy-link",
         GDK_KEY_Escape,
         {}},
        {"Ctrl+W with the focus on Copy Text",
         share({ShareItem::Kind::text, "Look at this"}),
         "twk-share-copy-text",
         GDK_KEY_w,
         {GDK_KEY_Control_L}},
        {"Escape with the focus on Close",
         share({ShareItem::Kind::text, "Look at this"}),
         "twk-share-close",
         GDK_KEY_Escape,
         {}},
        {"Escape on the in-app browser", browse, nullptr, GDK_KEY_Escape, {}},
        {"Ctrl+W with the focus in the in-app browser's page", browse, kPage, GDK_KEY_w, {GDK_KEY_Control_L}},
        {"Escape with the focus on the in-app browser's Close", browse, "twk-browser-close", GDK_KEY_Escape, {}},
        {"Escape on a file's preview", previewNotes, nullptr, GDK_KEY_Escape, {}},
        {"Ctrl+W with the focus in a file's preview", previewNotes, kPage, GDK_KEY_w, {GDK_KEY_Control_L}},
        {"Ctrl+W on a page's alert", ask(false), nullptr, GDK_KEY_w, {GDK_KEY_Control_L}, {"Cancel"}},
        {"Ctrl+W with the focus in a password prompt's field",
         ask(true),
         "twk-alert-field-0",
         GDK_KEY_w,
         {GDK_KEY_Control_L},
         {"Cancel"}},
        {"Escape with the focus in a password prompt's field",
         ask(true),
         "twk-alert-field-0",
         GDK_KEY_Escape,
         {},
         {"Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers->clear();
        GtkWindow* window = c.present();
        ASSERT_NE(window, nullptr);
        // The wait below watches this pointer: it turns null when the window is gone, whatever its
        // name or title.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        ASSERT_TRUE(waitForPaint(GTK_WIDGET(window)));
        if (c.focus) {
            // Compares pointers, not characters, so a case that means the web view has to use
            // kPage itself and not an equal string.
            GtkWidget* focus = c.focus == kPage
                                   ? findChild(GTK_WIDGET(window), [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); })
                                   : findNamed(window, c.focus);
            ASSERT_NE(focus, nullptr);
            // Returns false if the widget cannot take the focus. Stopping there keeps a case from
            // passing with the focus somewhere else.
            ASSERT_TRUE(gtk_widget_grab_focus(focus));
        }
        ASSERT_TRUE(twk::desktop_test::sendKey(window, c.key, c.modifiers));
        EXPECT_TRUE(spinUntil([&] { return window == nullptr; })) << "the window is still open";
        if (window) {
            // A window that ignored the key is removed by hand, so that the next case does not
            // find it. The weak pointer goes first, as it refers to a variable of this loop and
            // the window may outlive that.
            g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
            gtk_window_destroy(window);
        }
        EXPECT_TRUE(f.presenter.browserWindows().empty());
        // The answer comes through the main queue, after the window has closed, so it may need
        // more turns of the loop.
        if (!c.answered.empty()) {
            EXPECT_TRUE(spinUntil([&] { return !answers->empty(); }));
        }
        // The exact list: the closing action once, or nothing for the windows that are not alerts.
        EXPECT_EQ(*answers, c.answered);
        EXPECT_FALSE(f.pasteboard->text.has_value()) << "nothing was copied";
        EXPECT_TRUE(f.system->openedUrls.empty()) << "nothing was opened";
    }
    EXPECT_NE(f.main, nullptr) << "the app's window stays";
}

TEST_F(DisplayPresenter, InAppBrowserNavigatesShowsTheTitleAndCloses) {
    LoopbackPages pages;
    ASSERT_TRUE(pages.listening());
    const std::string base = pages.url("");
    {
        // The inner scope ends the fixture and its windows while the server is still running.
        PresenterFixture f;
        f.presenter.presentInAppBrowser(PresentationHost::keyWindowTop, base + "/", true);
        ASSERT_EQ(f.presenter.browserWindows().size(), 1u);
        GtkWindow* browser = f.presenter.browserWindows()[0];
        EXPECT_EQ(gtk_window_get_transient_for(browser), f.main);
        // Looks the label up and reads it anew at each call, so it can be polled while the page
        // loads.
        auto title = [&] {
            return std::string(gtk_label_get_text(GTK_LABEL(findNamed(browser, "twk-browser-title"))));
        };
        auto sensitive = [&](const char* name) { return gtk_widget_get_sensitive(findNamed(browser, name)) != 0; };
        ASSERT_TRUE(spinUntil([&] { return title() == "First Page"; })) << title();
        // The first page has nothing before it in the history.
        EXPECT_FALSE(sensitive("twk-browser-back"));

        auto* web = WEBKIT_WEB_VIEW(findChild(GTK_WIDGET(browser), [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); }));
        ASSERT_NE(web, nullptr);
        // Loads through the web view, as a followed link would, and so adds an entry to the
        // history that Back can use.
        webkit_web_view_load_uri(web, (base + "/two").c_str());
        // Waits for both together, because the title and the history reach the window's widgets
        // through separate notifications and may arrive in either order.
        ASSERT_TRUE(spinUntil([&] { return title() == "Second Page" && sensitive("twk-browser-back"); })) << title();
        g_signal_emit_by_name(findNamed(browser, "twk-browser-back"), "clicked");
        ASSERT_TRUE(spinUntil([&] { return title() == "First Page" && sensitive("twk-browser-forward"); })) << title();

        // The browser is the top of the key window while it is open.
        Alert over;
        over.title = "Over the browser";
        over.actions = {{"OK", AlertAction::Style::defaultStyle, nullptr}};
        f.presenter.presentAlert(PresentationHost::keyWindowTop, over, true);
        ASSERT_NE(findWindow("twk-alert"), nullptr);
        EXPECT_EQ(gtk_window_get_transient_for(findWindow("twk-alert")), browser);
        // Response 0 is the alert's one action, which has no handler. The dialog is gone when the
        // call returns.
        gtk_dialog_response(GTK_DIALOG(findWindow("twk-alert")), 0);
        EXPECT_EQ(findWindow("twk-alert"), nullptr);
        g_signal_emit_by_name(findNamed(browser, "twk-browser-close"), "clicked");
        EXPECT_TRUE(f.presenter.browserWindows().empty());
        EXPECT_EQ(findWindow("twk-in-app-browser"), nullptr);

        // An address that is not a web page's is refused: no window opens and one line goes to the
        // console. Since the total is 1, nothing earlier in this test wrote a line.
        f.presenter.presentInAppBrowser(PresentationHost::keyWindowTop, "file:///etc/passwd", true);
        EXPECT_TRUE(f.presenter.browserWindows().empty());
        EXPECT_EQ(f.console->lines().size(), 1u);
    }
}

TEST_F(DisplayPasteboard, ReadsItsOwnTextAtOnceAndAnotherApplicationsAfterTheChange) {
    ClipboardPasteboard pasteboard;
    // The two escapes are the UTF-8 bytes of one accented letter, so the text has more bytes than
    // characters. It is read back with no turn of the main loop between.
    pasteboard.setString("h\xC3\xA9llo");
    EXPECT_EQ(pasteboard.string(), "h\xC3\xA9llo");
    pasteboard.setString("");
    EXPECT_EQ(pasteboard.string(), "") << "an empty text is not absent";

    // Another application: a second connection to the same display owns the clipboard.
    GdkDisplay* other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(other, nullptr);
    GdkClipboard* theirs = gdk_display_get_clipboard(other);
    gdk_clipboard_set_text(theirs, "from elsewhere");
    // Both ends of the transfer live in this thread, so the loop has to run for the text to
    // arrive. Asking for `reading()` to be false as well makes sure no read is pending when the
    // next step starts.
    ASSERT_TRUE(spinUntil([&] { return pasteboard.string() == "from elsewhere" && !pasteboard.reading(); }))
        << pasteboard.string().value_or("<absent>");

    // Only an image on offer: no text.
    guchar pixels[4] = {255, 0, 0, 255};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* image = gdk_memory_texture_new(1, 1, GDK_MEMORY_R8G8B8A8, bytes, 4);
    gdk_clipboard_set_texture(theirs, image);
    // The earlier text must turn absent, not empty and not stay as it was.
    ASSERT_TRUE(spinUntil([&] { return !pasteboard.string().has_value() && !pasteboard.reading(); }))
        << pasteboard.string().value_or("<absent>");
    // The clipboard holds its own reference to the image, so this one can go after the read.
    g_object_unref(image);
    g_bytes_unref(bytes);

    pasteboard.setString("mine again");
    EXPECT_EQ(pasteboard.string(), "mine again");
    // Gives a read begun for the other application's content time to finish, so that the check
    // after it can catch an overwrite.
    spinUntil([] { return false; }, 0.3);
    EXPECT_EQ(pasteboard.string(), "mine again") << "a late read of the old content does not overwrite";
    gdk_display_close(other);
}

TEST_F(DisplaySystemServices, KeepScreenOnFollowsTheFlag) {
    // Non-unique, so the application claims no name on the session bus and a second run at the
    // same time does not become its remote.
    GtkApplication* app = gtk_application_new("org.example.twkdesktoptests", G_APPLICATION_NON_UNIQUE);
    // Registering runs the application's startup, which GTK requires before windows are added to
    // it.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_present(GTK_WINDOW(window));
    auto console = std::make_shared<RecordingConsole>();
    {
        // The scope destroys the services before the application that their lambda returns.
        DesktopSystemServices system({.console = console, .application = [app] { return app; }});
        system.setIdleTimerDisabled(true);
        // The flag reads true whether or not the inhibitor was granted; the cookie is what tells
        // the two apart.
        EXPECT_TRUE(system.isIdleTimerDisabled());
        // A session manager takes the inhibitor; without one (a bare X server) it is refused and said so.
        EXPECT_TRUE(system.inhibitCookie() != 0 || console->lines().size() == 1u);
        // Setting the flag twice must not count twice: a single false has to clear it and bring
        // the cookie back to 0.
        system.setIdleTimerDisabled(true);
        system.setIdleTimerDisabled(false);
        EXPECT_FALSE(system.isIdleTimerDisabled());
        EXPECT_EQ(system.inhibitCookie(), 0u);
    }
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(app);
}

TEST_F(DisplayReviewPrompt, ScenesFollowTheApplicationsWindows) {
    GtkApplication* app = gtk_application_new("org.example.twkdesktopscenes", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
    auto console = std::make_shared<RecordingConsole>();
    // The application is registered but has no window yet, so the list of scenes starts out empty.
    DesktopReviewPrompt review({.console = console, .application = [app] { return app; }});
    EXPECT_TRUE(review.connectedScenes().empty());

    GtkWidget* main = gtk_application_window_new(app);
    gtk_window_present(GTK_WINDOW(main));
    // Created but not presented, so it belongs to the application without being on screen.
    GtkWidget* hidden = gtk_application_window_new(app);
    gtk_application_add_window(app, GTK_WINDOW(hidden));
    // Kept in a variable because the two pointers below point into it.
    const auto scenes = review.connectedScenes();
    ASSERT_EQ(scenes.size(), 2u);
    const Scene* mainScene = nullptr;
    const Scene* hiddenScene = nullptr;
    for (const auto& scene : scenes) {
        EXPECT_TRUE(scene.isWindowScene);
        // A scene is named after its window's id, so id 1 gives "window-1". The line below picks
        // which pointer to set; if both scenes matched, or neither, one pointer would stay null
        // and the assertion after the loop would stop the test.
        const auto id = "window-" + std::to_string(gtk_application_window_get_id(GTK_APPLICATION_WINDOW(main)));
        (scene.identifier == id ? mainScene : hiddenScene) = &scene;
    }
    ASSERT_TRUE(mainScene && hiddenScene);
    EXPECT_EQ(hiddenScene->activationState, Scene::ActivationState::background);
    EXPECT_EQ(mainScene->activationState, Scene::ActivationState::foregroundActive)
        << "a hidden window added later does not take the foreground";

    // The request leaves one console line naming the scene it was made for.
    review.requestReview(*mainScene);
    ASSERT_EQ(console->lines().size(), 1u);
    EXPECT_NE(console->lines()[0].find(mainScene->identifier), std::string::npos);
    // The windows go before the test gives up its reference to their application.
    gtk_window_destroy(GTK_WINDOW(hidden));
    gtk_window_destroy(GTK_WINDOW(main));
    g_object_unref(app);
}
