// The app's identity where it meets GLib: the application id rules, and the
// folders named by the app.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppIdentity.h"
#include "platform/desktop/system/BasicAdapters.h"

namespace twk {
namespace {

// The configuration's id is checked without GLib (the core sees no toolkit),
// so the check must refuse exactly what GApplication would refuse.
TEST(AppIdentityOnTheDesktop, ApplicationIdCheckAgreesWithGApplication) {
    // 2 + 253 = 255 characters, the longest id GApplication accepts. The list also holds this id
    // with one more "c", 256 characters, so both sides of the limit are compared.
    const std::string longest = "a." + std::string(253, 'b');
    for (const std::string& id : std::vector<std::string>{"org.example.App",
                                                          "a.b",
                                                          "org.example.my-app",
                                                          "org._private.App_2",
                                                          "A.B.C.D",
                                                          "org.example-.x",
                                                          "_._",
                                                          "-.-",
                                                          longest,
                                                          longest + "c",
                                                          "",
                                                          "app",
                                                          ".org.example",
                                                          "org.example.",
                                                          "org..example",
                                                          "org.example.1app",
                                                          "1org.example",
                                                          "org.exa mple",
                                                          "org.example/app",
                                                          "org.\xC3\xA9xample.app",
                                                          ":1.42",
                                                          "org.example.App\n"})
        EXPECT_EQ(core::isApplicationId(id), static_cast<bool>(g_application_id_is_valid(id.c_str())))
            << "\"" << id << "\"";
}

// The name given to setAppFolderName stays in force for later calls in the process, so the steps
// build on each other and their order matters. Expected paths start from GLib's own user folders,
// so the test follows the environment it runs in.
TEST(AppIdentityOnTheDesktop, FoldersAreNamedByTheApp) {
    namespace fs = std::filesystem;
    using namespace platform::desktop;
    // Checked before any name is set here: this is the folder name the app starts with.
    EXPECT_EQ(userConfigFolder(), fs::path(g_get_user_config_dir()) / "tarnwick");
    setAppFolderName("org.example.Shop");
    EXPECT_EQ(userConfigFolder(), fs::path(g_get_user_config_dir()) / "org.example.Shop");
    EXPECT_EQ(userDataFolder(), fs::path(g_get_user_data_dir()) / "org.example.Shop");
    EXPECT_EQ(userCacheFolder(), fs::path(g_get_user_cache_dir()) / "org.example.Shop");
    // None of these names a single folder directly below the base. Joined to it, "" and "." would
    // give the base itself, ".." its parent, "a/b" a nested folder, and "/etc", being absolute,
    // would replace the base altogether.
    for (const char* refused : {"", ".", "..", "a/b", "/etc"}) {
        setAppFolderName(refused);
        // A refused name leaves the last accepted one in force, rather than going back to the
        // starting name.
        EXPECT_EQ(userDataFolder(), fs::path(g_get_user_data_dir()) / "org.example.Shop") << refused;
    }
    // Puts the starting name back, which the first check needs if the test is repeated in the same
    // process.
    setAppFolderName("tarnwick");
    EXPECT_EQ(userCacheFolder(), fs::path(g_get_user_cache_dir()) / "tarnwick");
}

}  // namespace
}  // namespace twk
