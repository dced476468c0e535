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
// there is none or the application refuses it.
//   atspi-tree [--states] [--boxes] [--actions] [--do LINE] [--absent TEXT]...
//              APP_NAME EXPECTED_TEXT [SECONDS]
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> absent;
    const char* doOn = nullptr;
    while (argc > 1 && std::string(argv[1]).starts_with("--")) {
        const std::string option = argv[1];
        if (option == "--states") withStates = true;
        else if (option == "--boxes") withBoxes = true;
        else if (option == "--actions") withActions = true;
        else if (option == "--absent" && argc > 2) absent.emplace_back(argv[2]);
        else if (option == "--do" && argc > 2) doOn = argv[2];
        else break;
        const int used = option == "--absent" || option == "--do" ? 2 : 1;
        argc -= used;
        argv += used;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: atspi-tree [--states] [--boxes] [--actions] [--do LINE] [--absent TEXT]... "
                     "APP_NAME EXPECTED_TEXT [SECONDS]\n");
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
