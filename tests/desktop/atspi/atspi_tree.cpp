// Prints what a screen reader sees of one application over AT-SPI: one line
// per accessible, indented by two blanks a level, its role name and its name
// separated by a tab, and "\tselected" after one read as selected, in tree
// order. With --states a line also says "\tfocused", "\tfocusable" and
// "\tdefault" for those states and, after "\tdescription: ", the description
// a reader speaks after the name, when there is one. With --boxes it says
// where the object is in its window, after "\tbox: " (left, top, width and
// height in pixels). The application is found by its name on the
// accessibility bus, waiting up to a limit for it to appear and to hold a
// line with the text given as the second argument and none with a text given
// after --absent; past the limit it prints the tree as it is then and fails.
// With --actions a line also says, after "\tactions: ", the names of the
// actions the object offers (a reader's "activate", voice control and switch
// access run them), separated by ",". With --do LINE, once the tree is
// settled, it runs the first action of the first object read as LINE (its
// role and name, "push button\tOffers") as those tools do, and fails when
// there is none or the application refuses it. With --later as well, it
// keeps that object, prints "kept: LINE" and runs the kept object's action
// only once its standard input has ended, without looking for the object
// again: as a reader that read the window before something came over it.
//   atspi-tree [--states] [--boxes] [--actions] [--do LINE [--later]]
//              [--absent TEXT]... APP_NAME EXPECTED_TEXT [SECONDS]
// With --listen it is a listener of events instead, as any program on the
// accessibility bus can be: it prints "listening" once it has asked for every
// event of objects, documents, windows and focus, then one line per event
// received (see printEvent) until its standard input closes; then, as a
// program that met an object by its event reads on from there, it prints for
// each application that sent one the whole tree around the first object it
// sent one for, with the texts in it.
//   atspi-tree --listen
#include <atspi/atspi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool withStates = false;
bool withBoxes = false;
bool withActions = false;

// The names of the actions `node` offers, separated by ",".
std::string actionNames(AtspiAccessible* node) {
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    if (!action) return {};
    GError* error = nullptr;
    const int count = atspi_action_get_n_actions(action, &error);
    g_clear_error(&error);
    std::string names;
    for (int i = 0; i < count; ++i) {
        gchar* name = atspi_action_get_action_name(action, i, &error);
        g_clear_error(&error);
        if (!names.empty()) names += ",";
        names += name ? name : "";
        g_free(name);
    }
    g_object_unref(action);
    return names;
}

// The line of `node` alone: its role and name.
std::string roleAndName(AtspiAccessible* node) {
    GError* error = nullptr;
    gchar* role = atspi_accessible_get_role_name(node, &error);
    g_clear_error(&error);
    gchar* name = atspi_accessible_get_name(node, &error);
    g_clear_error(&error);
    std::string line = std::string(role ? role : "") + "\t" + (name ? name : "");
    g_free(role);
    g_free(name);
    return line;
}

// The first object at or under `node` read as `line` (role and name), or null;
// the caller unrefs it.
AtspiAccessible* findRead(AtspiAccessible* node, const std::string& line, int depth = 0) {
    if (!node || depth > 64) return nullptr;
    if (roleAndName(node) == line) return static_cast<AtspiAccessible*>(g_object_ref(node));
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        g_clear_error(&error);
        AtspiAccessible* found = findRead(child, line, depth + 1);
        if (child) g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

void walk(AtspiAccessible* node, std::string& out, int depth) {
    if (!node || depth > 64) return;
    GError* error = nullptr;
    gchar* role = atspi_accessible_get_role_name(node, &error);
    g_clear_error(&error);
    gchar* name = atspi_accessible_get_name(node, &error);
    g_clear_error(&error);
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool selected = states && atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
    std::string more;
    if (withStates) {
        if (states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED)) more += "\tfocused";
        if (states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE)) more += "\tfocusable";
        if (states && atspi_state_set_contains(states, ATSPI_STATE_IS_DEFAULT)) more += "\tdefault";
        gchar* description = atspi_accessible_get_description(node, &error);
        g_clear_error(&error);
        if (description && *description) more += std::string("\tdescription: ") + description;
        g_free(description);
    }
    if (states) g_object_unref(states);
    if (withActions) {
        const std::string names = actionNames(node);
        if (!names.empty()) more += "\tactions: " + names;
    }
    if (withBoxes) {
        if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, &error)) {
                more += "\tbox: " + std::to_string(box->x) + " " + std::to_string(box->y) + " " +
                        std::to_string(box->width) + " " + std::to_string(box->height);
                g_free(box);
            }
            g_clear_error(&error);
            g_object_unref(component);
        }
    }
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (role ? role : "") + "\t" + (name ? name : "") +
           (selected ? "\tselected" : "") + more + "\n";
    g_free(role);
    g_free(name);
    const int count = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        g_clear_error(&error);
        walk(child, out, depth + 1);
        if (child) g_object_unref(child);
    }
}

// The application on the bus named `appName`, or null; the caller unrefs it.
AtspiAccessible* findApp(const char* appName) {
    AtspiAccessible* found = nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (int i = 0; i < apps && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!app) continue;
        gchar* name = atspi_accessible_get_name(app, &error);
        g_clear_error(&error);
        if (name && std::string(name) == appName) found = static_cast<AtspiAccessible*>(g_object_ref(app));
        g_free(name);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

std::string appTree(const char* appName) {
    std::string out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!app) continue;
        gchar* name = atspi_accessible_get_name(app, &error);
        g_clear_error(&error);
        if (name && std::string(name) == appName) walk(app, out, 0);
        g_free(name);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return out;
}

// A text on one line, cut at a bound.
std::string oneLine(const char* text) {
    std::string out = text ? text : "";
    if (out.size() > 4000) out.resize(4000);
    for (char& c : out)
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    return out;
}

// The text an object holds through the Text interface, empty without one.
std::string textOf(AtspiAccessible* node) {
    AtspiText* text = atspi_accessible_get_text_iface(node);
    if (!text) return "";
    GError* error = nullptr;
    gchar* all = atspi_text_get_text(text, 0, -1, &error);
    g_clear_error(&error);
    std::string out = oneLine(all);
    g_free(all);
    g_object_unref(text);
    return out;
}

// The applications that sent an event, by their bus names, with the object
// of the first event of each, to read on from.
std::vector<std::pair<std::string, AtspiAccessible*>> senders;

// One line per event: "event", its type, the name of the application that
// sent it, the role and name of its object, the text it carries (a text
// change's inserted or deleted characters, a new name, a child added or
// removed as "role: name") and the text of its object, tab separated.
void printEvent(AtspiEvent* event, void*) {
    if (!event || !event->source) return;
    GError* error = nullptr;
    AtspiAccessible* app = atspi_accessible_get_application(event->source, &error);
    g_clear_error(&error);
    gchar* appName = app ? atspi_accessible_get_name(app, &error) : nullptr;
    g_clear_error(&error);
    gchar* role = atspi_accessible_get_role_name(event->source, &error);
    g_clear_error(&error);
    gchar* name = atspi_accessible_get_name(event->source, &error);
    g_clear_error(&error);
    std::string carried;
    if (G_VALUE_HOLDS_STRING(&event->any_data)) carried = oneLine(g_value_get_string(&event->any_data));
    if (G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE))
        if (auto* child = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data))) {
            gchar* childRole = atspi_accessible_get_role_name(child, &error);
            g_clear_error(&error);
            gchar* childName = atspi_accessible_get_name(child, &error);
            g_clear_error(&error);
            carried = std::string(childRole ? childRole : "") + ": " + oneLine(childName);
            g_free(childRole);
            g_free(childName);
        }
    std::printf("event\t%s\t%s\t%s\t%s\t%s\t%s\n", event->type ? event->type : "", oneLine(appName).c_str(),
                role ? role : "", oneLine(name).c_str(), carried.c_str(), textOf(event->source).c_str());
    std::fflush(stdout);
    const AtspiApplication* sender = ATSPI_OBJECT(event->source)->app;
    const char* bus = sender ? sender->bus_name : nullptr;
    if (bus && app && std::none_of(senders.begin(), senders.end(), [&](const auto& s) { return s.first == bus; }))
        senders.emplace_back(bus, static_cast<AtspiAccessible*>(g_object_ref(event->source)));
    g_free(appName);
    g_free(role);
    g_free(name);
    if (app) g_object_unref(app);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// A tree as walk prints it, each line with the text its object holds.
void walkWithTexts(AtspiAccessible* node, std::string& out, int depth) {
    if (!node || depth > 64) return;
    GError* error = nullptr;
    gchar* role = atspi_accessible_get_role_name(node, &error);
    g_clear_error(&error);
    gchar* name = atspi_accessible_get_name(node, &error);
    g_clear_error(&error);
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (role ? role : "") + "\t" + oneLine(name) + "\t" +
           textOf(node) + "\n";
    g_free(role);
    g_free(name);
    const int count = std::min(atspi_accessible_get_child_count(node, &error), 500);
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        g_clear_error(&error);
        walkWithTexts(child, out, depth + 1);
        if (child) g_object_unref(child);
    }
}

int listen() {
    if (atspi_init() > 1) {
        std::fprintf(stderr, "atspi-tree: no accessibility bus\n");
        return 1;
    }
    // Object events hold every text change, name change and child change;
    // the document's load and the windows and focus come apart.
    AtspiEventListener* listener = atspi_event_listener_new(printEvent, nullptr, nullptr);
    for (const char* kind : {"object:", "document:", "window:", "focus:"}) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener, kind, &error)) {
            std::fprintf(stderr, "atspi-tree: cannot listen to %s: %s\n", kind, error ? error->message : "");
            g_clear_error(&error);
            return 1;
        }
    }
    std::printf("listening\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(input, nullptr, nullptr);
    g_io_channel_set_buffered(input, FALSE);
    g_io_channel_set_flags(input, G_IO_FLAG_NONBLOCK, nullptr);
    g_io_add_watch(
        input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](GIOChannel* c, GIOCondition, gpointer data) -> gboolean {
            char buffer[256];
            gsize n = 0;
            const GIOStatus s = g_io_channel_read_chars(c, buffer, sizeof buffer, &n, nullptr);
            if (s == G_IO_STATUS_NORMAL || s == G_IO_STATUS_AGAIN) return TRUE;
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return FALSE;
        },
        loop);
    g_main_loop_run(loop);
    for (const char* kind : {"object:", "document:", "window:", "focus:"})
        atspi_event_listener_deregister(listener, kind, nullptr);
    // From each sender's object up to the top of its tree, and all of that
    // tree; then the object's own part, for a tree whose top does not hold it.
    for (auto& [bus, object] : senders) {
        AtspiAccessible* top = static_cast<AtspiAccessible*>(g_object_ref(object));
        for (int up = 0; up < 64; ++up) {
            AtspiAccessible* parent = atspi_accessible_get_parent(top, nullptr);
            if (!parent) break;
            g_object_unref(top);
            top = parent;
        }
        std::string tree;
        walkWithTexts(top, tree, 0);
        walkWithTexts(object, tree, 0);
        std::printf("tree\t%s\n%s", bus.c_str(), tree.c_str());
        g_object_unref(top);
        g_object_unref(object);
    }
    std::fflush(stdout);
    g_io_channel_unref(input);
    g_main_loop_unref(loop);
    g_object_unref(listener);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--listen") return listen();
    std::vector<std::string> absent;
    const char* doOn = nullptr;
    bool later = false;
    while (argc > 1 && std::string(argv[1]).starts_with("--")) {
        const std::string option = argv[1];
        if (option == "--states") withStates = true;
        else if (option == "--boxes") withBoxes = true;
        else if (option == "--actions") withActions = true;
        else if (option == "--absent" && argc > 2) absent.emplace_back(argv[2]);
        else if (option == "--do" && argc > 2) doOn = argv[2];
        else if (option == "--later") later = true;
        else break;
        const int used = option == "--absent" || option == "--do" ? 2 : 1;
        argc -= used;
        argv += used;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: atspi-tree [--states] [--boxes] [--actions] [--do LINE [--later]] "
                     "[--absent TEXT]... APP_NAME EXPECTED_TEXT [SECONDS]\n");
        return 2;
    }
    const double limit = argc > 3 ? std::atof(argv[3]) : 20;
    if (atspi_init() > 1) {
        std::fprintf(stderr, "atspi-tree: no accessibility bus\n");
        return 1;
    }
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limit * G_USEC_PER_SEC);
    std::string tree;
    // The application registers and fills its tree after it starts, and
    // changes it as its screens change: ask again until the expected text is
    // there and none of the absent ones, or the limit has passed.
    auto settled = [&] {
        return tree.find(argv[2]) != std::string::npos &&
               std::none_of(absent.begin(), absent.end(),
                            [&](const std::string& text) { return tree.find(text) != std::string::npos; });
    };
    while (true) {
        tree = appTree(argv[1]);
        if (settled() || g_get_monotonic_time() > deadline) break;
        g_usleep(50 * 1000);
    }
    if (tree.empty()) {
        // Say who is there, for the failure message.
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        std::fprintf(stderr, "atspi-tree: %s not among %d applications:", argv[1], apps);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            gchar* name = app ? atspi_accessible_get_name(app, nullptr) : nullptr;
            std::fprintf(stderr, " \"%s\"", name ? name : "");
            g_free(name);
            if (app) g_object_unref(app);
        }
        std::fprintf(stderr, "\n");
        g_object_unref(desktop);
    }
    std::fputs(tree.c_str(), stdout);
    if (!settled()) return 1;
    if (!doOn) return 0;
    // As a reader's "activate" does: the object's first action.
    AtspiAccessible* app = findApp(argv[1]);
    AtspiAccessible* target = app ? findRead(app, doOn) : nullptr;
    if (app) g_object_unref(app);
    if (target && later) {
        // Kept from the tree read before; acted on once told to.
        std::printf("kept: %s\n", doOn);
        std::fflush(stdout);
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
    }
    AtspiAction* action = target ? atspi_accessible_get_action_iface(target) : nullptr;
    if (target) g_object_unref(target);
    GError* error = nullptr;
    const bool done = action && atspi_action_do_action(action, 0, &error);
    std::string why;
    if (!target) why = " (not found)";
    else if (!action) why = " (no actions)";
    else if (error) why = std::string(" (") + error->message + ")";
    std::printf("%s: %s%s\n", done ? "done" : "not done", doOn, why.c_str());
    g_clear_error(&error);
    if (action) g_object_unref(action);
    return done ? 0 : 1;
}
