#include "platform/desktop/system/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <cstring>

#include "platform/MainQueue.h"
#include "platform/desktop/system/SerialWorker.h"
#include "platform/desktop/system/WipedText.h"

namespace twk::platform::desktop {

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {SecretServiceStore::kSchemaName,
                                       SECRET_SCHEMA_NONE,
                                       {{SecretServiceStore::kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

std::string take(GError*& error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

// The service with its collections loaded, or why there is none.
SecretService* connect(std::string& why) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!service) why = take(error, "no secret service");
    return service;
}

// The items of `key`, locked ones included (never unlocked here).
GList* itemsOf(SecretService* service, const std::string& key, std::string& why, bool& failed) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>(SecretServiceStore::kKeyAttribute),
                        const_cast<char*>(key.c_str()));
    GError* error = nullptr;
    GList* items = secret_service_search_sync(
        service, schema(), attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    g_hash_table_unref(attributes);
    failed = error != nullptr;
    if (failed) why = take(error, "search failed");
    return items;
}

// Whether the items of `key` may be changed now: the search worked and none
// of them is locked.
bool itemsOpen(SecretService* service, const std::string& key, std::string& why) {
    bool failed = false;
    GList* items = itemsOf(service, key, why, failed);
    bool locked = false;
    for (GList* i = items; i && !locked; i = i->next) locked = secret_item_get_locked(SECRET_ITEM(i->data));
    g_list_free_full(items, g_object_unref);
    if (locked) why = "the keyring is locked";
    return !failed && !locked;
}

// Whether the default collection can take a new item now.
bool defaultCollectionOpen(SecretService* service, std::string& why) {
    GError* error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (!collection) {
        why = take(error, "there is no default keyring");
        return false;
    }
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) why = "the keyring is locked";
    return !locked;
}

template <typename Answer>
void answerOnMain(MainQueue& queue, std::function<void(Answer)> completion, Answer answer) {
    queue.async([completion = std::move(completion), answer = std::move(answer)]() mutable {
        if (completion) completion(std::move(answer));
    });
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::shared_ptr<MainQueue> queue)
    : queue_(std::move(queue)), worker_(std::make_unique<SerialWorker>("twk-secrets")) {}

SecretServiceStore::~SecretServiceStore() = default;

void SecretServiceStore::store(const std::string& key, const std::string& secret,
                               std::function<void(SecretResult)> completion) {
    worker_->post([queue = queue_, key, secret = std::string(secret), completion = std::move(completion)]() mutable {
        SecretResult result;
        if (SecretService* service = connect(result.error)) {
            if (itemsOpen(service, key, result.error) && defaultCollectionOpen(service, result.error)) {
                GError* error = nullptr;
                result.ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, key.c_str(), secret.c_str(),
                                                       nullptr, &error, kKeyAttribute, key.c_str(), nullptr);
                if (!result.ok) result.error = take(error, "not stored");
            }
            g_object_unref(service);
        }
        wipe(secret);
        answerOnMain(*queue, std::move(completion), std::move(result));
    });
}

void SecretServiceStore::lookup(const std::string& key, std::function<void(SecretLookup)> completion) {
    worker_->post([queue = queue_, key, completion = std::move(completion)]() mutable {
        using S = SecretLookup::Status;
        SecretLookup result{.status = S::failed, .secret = {}, .error = {}};
        if (SecretService* service = connect(result.error)) {
            bool failed = false;
            GList* items = itemsOf(service, key, result.error, failed);
            if (!failed) result.status = S::notFound;
            for (GList* i = items; i && !failed; i = i->next) {
                auto* item = SECRET_ITEM(i->data);
                if (secret_item_get_locked(item)) {
                    result = {.status = S::locked, .secret = {}, .error = "the keyring is locked"};
                    continue;
                }
                SecretValue* value = secret_item_get_secret(item);
                if (!value) continue;
                const gchar* text = secret_value_get_text(value);
                if (text) {
                    result = {.status = S::found, .secret = text, .error = {}};
                    secret_value_unref(value);
                    break;
                }
                secret_value_unref(value);
            }
            g_list_free_full(items, g_object_unref);
            g_object_unref(service);
        }
        answerOnMain(*queue, std::move(completion), std::move(result));
    });
}

void SecretServiceStore::clear(const std::string& key, std::function<void(SecretResult)> completion) {
    worker_->post([queue = queue_, key, completion = std::move(completion)]() mutable {
        SecretResult result;
        if (SecretService* service = connect(result.error)) {
            if (itemsOpen(service, key, result.error)) {
                GError* error = nullptr;
                secret_password_clear_sync(schema(), nullptr, &error, kKeyAttribute, key.c_str(), nullptr);
                result.ok = error == nullptr;
                if (!result.ok) result.error = take(error, "not removed");
            }
            g_object_unref(service);
        }
        answerOnMain(*queue, std::move(completion), std::move(result));
    });
}

}  // namespace twk::platform::desktop
