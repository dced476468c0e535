#include "platform/desktop/system/DefaultApplication.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/PrivateFolder.h"
#include "platform/desktop/GObjectPtr.h"

namespace twk::platform::desktop {

namespace {

// Runs in the started program's process before it starts: umask() is safe there.
void takeUserMask(gpointer mask) { ::umask(static_cast<mode_t>(GPOINTER_TO_UINT(mask))); }

// The variables launched programs get as the user had them.
std::map<std::string, std::optional<std::string>>& usersOwn() {
    static std::map<std::string, std::optional<std::string>> variables;
    return variables;
}

}  // namespace

void keepFromLaunchedPrograms(const std::string& name, std::optional<std::string> userValue) {
    usersOwn()[name] = std::move(userValue);
}

bool launchDefaultApplication(const char* uri, GAppLaunchContext* given, GError** error) {
    // The context carries the environment the program starts with, whichever
    // way GIO starts it; without one GIO gives it the app's own.
    GObjectPtr<GAppLaunchContext> own;
    GAppLaunchContext* context = given;
    if (!context && !usersOwn().empty()) {
        own = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
        context = own.get();
    }
    for (const auto& [name, value] : usersOwn()) {
        if (value) g_app_launch_context_setenv(context, name.c_str(), value->c_str());
        else g_app_launch_context_unsetenv(context, name.c_str());
    }
    GObjectPtr<GAppInfo> app;
    if (const auto scheme = GText::adopt(g_uri_parse_scheme(uri)); scheme && *scheme.get())
        app.reset(g_app_info_get_default_for_uri_scheme(scheme.get()));
    if (!app) {
        const auto file = GObjectPtr<GFile>::adopt(g_file_new_for_uri(uri));
        app.reset(g_file_query_default_handler(file.get(), nullptr, nullptr));
    }
    // None here: GIO's own call says why, or hands the address to the
    // sandbox's portal.
    if (!app || !G_IS_DESKTOP_APP_INFO(app.get())) return g_app_info_launch_default_for_uri(uri, context, error);
    GList uris{const_cast<char*>(uri), nullptr, nullptr};
    return g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(app.get()), &uris, context, G_SPAWN_SEARCH_PATH,
                                                     takeUserMask, GUINT_TO_POINTER(platform::userFileMask()), nullptr,
                                                     nullptr, error);
}

}  // namespace twk::platform::desktop
