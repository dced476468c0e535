// The secret store against gnome-keyring's Secret Service on a private session
// bus (tests/auth/with_keyring.sh), and against no service at all.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AuthTestSupport.h"
#include "platform/desktop/system/SecretServiceStore.h"
#include "support/HeldAnswer.h"

namespace fs = std::filesystem;
using namespace twk;
using platform::SecretLookup;
using platform::SecretResult;
using platform::desktop::SecretServiceStore;
using S = SecretLookup::Status;
using test_support::HeldAnswer;

namespace {

constexpr const char* kKey = "NIQKFZMI_ZLAFGEYFT_IUEWJY";
constexpr const char* kSecret = "page-secret-7f3a9c";

// The daemon may answer `--unlock` before it owns its bus name.
bool waitForSecretService() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    bool owned = false;
    for (int i = 0; i < 250 && !owned; ++i) {
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
            owned = has;
        }
        if (!owned) g_usleep(20000);
    }
    g_object_unref(bus);
    return owned;
}

class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = twk::testing::missingPackage("TWK_KEYRING_MISSING")) GTEST_SKIP() << why;
        if (!std::getenv("TWK_KEYRING_HOME")) GTEST_SKIP() << "no private keyring: run this test through ctest";
        ASSERT_TRUE(waitForSecretService()) << "gnome-keyring never owned org.freedesktop.secrets";
    }
    // Each call's answer is held by its callback: one that comes after its
    // wait gave up lands there, never in the frame of a call that returned.
    SecretResult store(const std::string& secret) {
        HeldAnswer<SecretResult> result;
        secrets->store(kKey, secret, [answer = result.callback(), queue = platform.queue](SecretResult r) {
            EXPECT_TRUE(queue->isMainThread());
            answer(r);
        });
        EXPECT_FALSE(result.has_value()) << "never answered inside the call";
        EXPECT_TRUE(twk::testing::runUntil(platform, [&] { return result.has_value(); }));
        return result.get().value_or(SecretResult{});
    }
    SecretLookup lookup() {
        HeldAnswer<SecretLookup> result;
        secrets->lookup(kKey, result.callback());
        EXPECT_TRUE(twk::testing::runUntil(platform, [&] { return result.has_value(); }));
        return result.get().value_or(SecretLookup{});
    }
    SecretResult clear() {
        HeldAnswer<SecretResult> result;
        secrets->clear(kKey, result.callback());
        EXPECT_TRUE(twk::testing::runUntil(platform, [&] { return result.has_value(); }));
        return result.get().value_or(SecretResult{});
    }

    platform::headless::HeadlessPlatform platform;
    std::shared_ptr<SecretServiceStore> secrets = std::make_shared<SecretServiceStore>(platform.queue);
};

TEST_F(SecretServiceStoreTest, StoresFindsReplacesAndClearsUnderTheKeyName) {
    EXPECT_EQ(lookup().status, S::notFound);
    EXPECT_TRUE(clear().ok) << "clearing nothing is fine";
    ASSERT_TRUE(store("first").ok);
    ASSERT_TRUE(store(kSecret).ok);
    const auto found = lookup();
    EXPECT_EQ(found.status, S::found);
    EXPECT_EQ(found.secret, kSecret);

    // One item, labelled with the key name and found by its attribute.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("key"), const_cast<char*>(kKey));
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    GList* items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    ASSERT_EQ(g_list_length(items), 1u);
    gchar* label = secret_item_get_label(SECRET_ITEM(items->data));
    EXPECT_STREQ(label, kKey);
    g_free(label);
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);

    // The keyring's files never hold the secret in the clear.
    for (const auto& entry : fs::recursive_directory_iterator(std::getenv("TWK_KEYRING_HOME"))) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find(kSecret), std::string::npos) << entry.path();
    }

    EXPECT_TRUE(clear().ok);
    EXPECT_EQ(lookup().status, S::notFound);
}

// Two apps keep the page's secret under the same key apart: each app's
// schema finds, replaces and clears its own item only.
TEST_F(SecretServiceStoreTest, AnotherAppsSecretUnderTheSameKeyIsNeitherFoundNorCleared) {
    ASSERT_TRUE(store("the default app's").ok);
    const auto defaultApp = secrets;
    secrets = std::make_shared<SecretServiceStore>(platform.queue, "org.example.Shop.Secret");
    EXPECT_EQ(lookup().status, S::notFound);
    ASSERT_TRUE(store("the shop's").ok);
    EXPECT_EQ(lookup().secret, "the shop's");
    EXPECT_TRUE(clear().ok);
    EXPECT_EQ(lookup().status, S::notFound);
    secrets = defaultApp;
    EXPECT_EQ(lookup().secret, "the default app's");
    EXPECT_TRUE(clear().ok);
    EXPECT_EQ(lookup().status, S::notFound);
}

// Last in this file: the keyring stays locked for the rest of the bus's life.
TEST_F(SecretServiceStoreTest, ALockedKeyringIsNotNothingStored) {
    ASSERT_TRUE(store(kSecret).ok);
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    GList* collections = secret_service_get_collections(service);
    ASSERT_NE(secret_service_lock_sync(service, collections, nullptr, nullptr, nullptr), -1);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);

    const auto locked = lookup();
    EXPECT_EQ(locked.status, S::locked);
    EXPECT_TRUE(locked.secret.empty());
    EXPECT_FALSE(store("replacement").ok);
    EXPECT_FALSE(clear().ok);
}

// No secret service on the bus (the ctest entry points the session bus at
// nothing): every call fails, on the main queue, quickly.
TEST(SecretServiceStoreWithoutService, EveryCallFails) {
    platform::headless::HeadlessPlatform platform;
    auto secrets = std::make_shared<SecretServiceStore>(platform.queue);
    std::optional<SecretResult> stored;
    std::optional<SecretLookup> found;
    secrets->store(kKey, kSecret, [&](SecretResult r) { stored = r; });
    secrets->lookup(kKey, [&](SecretLookup r) { found = r; });
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return stored && found; }));
    EXPECT_FALSE(stored->ok);
    EXPECT_FALSE(stored->error.empty());
    EXPECT_EQ(stored->error.find(kSecret), std::string::npos);
    EXPECT_EQ(found->status, S::failed);
}

}  // namespace
