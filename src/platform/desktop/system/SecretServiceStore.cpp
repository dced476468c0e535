/*
 * Keeps, finds and removes text secrets through libsecret's blocking calls, made on a worker
 * thread. Each public method posts one task that connects afresh, does its work and hands a result
 * to the main queue through answerOnMain(). Store and clear first check that nothing they touch is
 * locked, while a lookup reads what it can and reports a lock as a status. Tasks hold their own
 * references to the queue and the schema and do not use the store object itself. Failures travel
 * as text in the result's error.
 */
#include "platform/desktop/system/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <cstring>

#include "platform/MainQueue.h"
#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/system/SerialWorker.h"
#include "platform/desktop/system/WipedText.h"

namespace twk::platform::desktop {

namespace {

// Moves the message out and frees the error. The fallback serves calls that fail without setting
// an error.
std::string take(GErrorPtr& error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    error.reset();
    return text;
}

// The service with its collections loaded, or why there is none.
GObjectPtr<SecretService> connect(std::string& why) {
    GErrorPtr error;
    auto service = GObjectPtr<SecretService>::adopt(
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, error.out()));
    if (!service) why = take(error, "no secret service");
    return service;
}

void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }
// A list of items, each one referenced.
using Items = GOwned<GList, freeItems>;

// The items of `key`, locked ones included (never unlocked here).
Items itemsOf(SecretService* service, const SecretSchema* schema, const std::string& key, std::string& why,
              bool& failed) {
    // The table is made without destroy functions and only borrows its strings, so `key` must
    // outlive the search; it does, because the search is synchronous.
    const auto attributes = GOwned<GHashTable, g_hash_table_unref>::adopt(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(SecretServiceStore::kKeyAttribute),
                        const_cast<char*>(key.c_str()));
    GErrorPtr error;
    // Without SECRET_SEARCH_ALL the search would return just one match, and a locked duplicate
    // could go unnoticed.
    auto items = Items::adopt(secret_service_search_sync(
        service, schema, attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, error.out()));
    // An empty GList is a null pointer, so the list alone cannot tell "no items" from a failed
    // search; the error decides.
    failed = static_cast<bool>(error);
    if (failed) why = take(error, "search failed");
    return items;
}

// Whether the items of `key` may be changed now: the search worked and none
// of them is locked.
bool itemsOpen(SecretService* service, const SecretSchema* schema, const std::string& key, std::string& why) {
    bool failed = false;
    const auto items = itemsOf(service, schema, key, why, failed);
    bool locked = false;
    // Stops at the first locked item. A key without items counts as open, so a first store can
    // pass and a clear has nothing in its way.
    for (GList* i = items.get(); i && !locked; i = i->next) locked = secret_item_get_locked(SECRET_ITEM(i->data));
    if (locked) why = "the keyring is locked";
    return !failed && !locked;
}

// Whether the default collection can take a new item now.
bool defaultCollectionOpen(SecretService* service, std::string& why) {
    GErrorPtr error;
    const auto collection = GObjectPtr<SecretCollection>::adopt(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    // The collection can also be null without an error, when no collection has the default alias;
    // the fallback text then explains it.
    if (!collection) {
        why = take(error, "there is no default keyring");
        return false;
    }
    const bool locked = secret_collection_get_locked(collection.get());
    if (locked) why = "the keyring is locked";
    return !locked;
}

template <typename Answer>
void answerOnMain(MainQueue& queue, std::function<void(Answer)> completion, Answer answer) {
    // The lambda is mutable so that the answer can be moved on to the completion instead of
    // copied. An empty completion is skipped.
    queue.async([completion = std::move(completion), answer = std::move(answer)]() mutable {
        if (completion) completion(std::move(answer));
    });
}

}  // namespace

// A schema of one string attribute, the key; its name (stored with each item
// as "xdg:schema") keeps one app's secrets apart from another's.
struct SecretServiceStore::Schema {
    explicit Schema(std::string schemaName) : name(std::move(schemaName)) {
        // Points into this object's own `name`, which must therefore stay unchanged for as long as
        // the schema is used.
        value.name = name.c_str();
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {SecretServiceStore::kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The entry with a null name ends the attribute list.
        value.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
    // Not copyable, since a copy's `value.name` would still point at the text of the original.
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;
    std::string name;
    SecretSchema value{};
};

SecretServiceStore::SecretServiceStore(std::shared_ptr<MainQueue> queue, std::string schemaName)
    : queue_(std::move(queue)),
      schema_(std::make_shared<Schema>(std::move(schemaName))),
      worker_(std::make_unique<SerialWorker>("twk-secrets")) {}

// Defined here, where SerialWorker is a complete type, as the unique_ptr needs. Destruction waits
// for the running call and drops the queued ones, whose completions are then not called.
SecretServiceStore::~SecretServiceStore() = default;

void SecretServiceStore::store(const std::string& key, const std::string& secret,
                               std::function<void(SecretResult)> completion) {
    // The initialised capture makes the task's copy non-const, which a plain capture of the const
    // reference would not, so that it can be wiped below.
    worker_->post([queue = queue_, schema = schema_, key, secret = std::string(secret),
                   completion = std::move(completion)]() mutable {
        SecretResult result;
        if (const auto service = connect(result.error)) {
            // Both checks are needed: an existing item of this key may be locked, and a new one
            // goes to the default collection. If either fails, its reason is in `result.error` and
            // nothing is written.
            if (itemsOpen(service.get(), &schema->value, key, result.error) &&
                defaultCollectionOpen(service.get(), result.error)) {
                GErrorPtr error;
                // The key serves twice, as the label a person sees and as the attribute lookups
                // search by. The closing nullptr ends the variadic attribute list.
                result.ok =
                    secret_password_store_sync(&schema->value, SECRET_COLLECTION_DEFAULT, key.c_str(), secret.c_str(),
                                               nullptr, error.out(), kKeyAttribute, key.c_str(), nullptr);
                if (!result.ok) result.error = take(error, "not stored");
            }
        }
        // Outside the conditions, so the copy is wiped on failure as well.
        wipe(secret);
        answerOnMain(*queue, std::move(completion), std::move(result));
    });
}

void SecretServiceStore::lookup(const std::string& key, std::function<void(SecretLookup)> completion) {
    worker_->post([queue = queue_, schema = schema_, key, completion = std::move(completion)]() mutable {
        using S = SecretLookup::Status;
        // Starts as failed, so a missing service or a failed search needs no further step: the
        // reason is already in `error`.
        SecretLookup result{.status = S::failed, .secret = {}, .error = {}};
        if (const auto service = connect(result.error)) {
            bool failed = false;
            const auto items = itemsOf(service.get(), &schema->value, key, result.error, failed);
            if (!failed) result.status = S::notFound;
            for (GList* i = items.get(); i && !failed; i = i->next) {
                auto* item = SECRET_ITEM(i->data);
                if (secret_item_get_locked(item)) {
                    result = {.status = S::locked, .secret = {}, .error = "the keyring is locked"};
                    // Goes on past a locked item, since a later one may be readable. A locked item
                    // followed by an open one gives `found`; a locked one alone gives `locked`.
                    continue;
                }
                const auto value = GOwned<SecretValue, secret_value_unref>::adopt(secret_item_get_secret(item));
                // An item without a loaded value is passed over; if no other item counts, the
                // status stays `notFound`.
                if (!value) continue;
                // Null when the value is not text; such an item is passed over too.
                if (const gchar* text = secret_value_get_text(value.get())) {
                    result = {.status = S::found, .secret = text, .error = {}};
                    break;
                }
            }
        }
        answerOnMain(*queue, std::move(completion), std::move(result));
    });
}

void SecretServiceStore::clear(const std::string& key, std::function<void(SecretResult)> completion) {
    worker_->post([queue = queue_, schema = schema_, key, completion = std::move(completion)]() mutable {
        SecretResult result;
        if (const auto service = connect(result.error)) {
            if (itemsOpen(service.get(), &schema->value, key, result.error)) {
                GErrorPtr error;
                secret_password_clear_sync(&schema->value, nullptr, error.out(), kKeyAttribute, key.c_str(), nullptr);
                // Judged by the error and not by the call's return value, which is also false when
                // nothing matched. Clearing a key that has no item therefore succeeds.
                result.ok = !error;
                if (!result.ok) result.error = take(error, "not removed");
            }
        }
        answerOnMain(*queue, std::move(completion), std::move(result));
    });
}

}  // namespace twk::platform::desktop
