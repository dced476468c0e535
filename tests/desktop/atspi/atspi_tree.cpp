// Prints what a screen reader sees of one application over AT-SPI: one line
// per accessible, indented by two blanks a level, its role name and its name
// separated by a tab, and "\tselected" after one read as selected, in tree
// order. With --states a line also says "\tfocused" and "\tdefault" for
// those states and, after "\tdescription: ", the description a reader speaks
// after the name, when there is one. The application is found by its name on
// the accessibility bus, waiting up to a limit for it to appear and to hold a
// line with the text given as the second argument.
//   atspi-tree [--states] APP_NAME EXPECTED_TEXT [SECONDS]
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool withStates = false;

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
        if (states && atspi_state_set_contains(states, ATSPI_STATE_IS_DEFAULT)) more += "\tdefault";
        gchar* description = atspi_accessible_get_description(node, &error);
        g_clear_error(&error);
        if (description && *description) more += std::string("\tdescription: ") + description;
        g_free(description);
    }
    if (states) g_object_unref(states);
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
    if (argc > 1 && std::string(argv[1]) == "--states") {
        withStates = true;
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: atspi-tree [--states] APP_NAME EXPECTED_TEXT [SECONDS]\n");
        return 2;
    }
    const double limit = argc > 3 ? std::atof(argv[3]) : 20;
    if (atspi_init() > 1) {
        std::fprintf(stderr, "atspi-tree: no accessibility bus\n");
        return 1;
    }
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limit * G_USEC_PER_SEC);
    std::string tree;
    // The application registers and fills its tree after it starts: ask
    // again until the expected text is there or the limit has passed.
    while (true) {
        tree = appTree(argv[1]);
        if (tree.find(argv[2]) != std::string::npos || g_get_monotonic_time() > deadline) break;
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
    return tree.find(argv[2]) != std::string::npos ? 0 : 1;
}
